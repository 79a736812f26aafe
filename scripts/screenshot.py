#!/usr/bin/env python3
"""Starts linedraw.exe on the current X screen under Wine, presses its button
with the keyboard (the button has the focus when the window opens), and saves
a PNG of the window with the line.

    screenshot.py WINE_LOADER EXE OUT.png
"""
import subprocess
import sys
import time


def grab():
    """The X screen as (width, height, RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    header, pos = [], 0
    while len(header) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        header.append(data[pos:end])
        pos = end
    w, h = int(header[1]), int(header[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]


def changed_box(a, b):
    """Bounding box (left, top, right, bottom) of the pixels that differ."""
    w, h, pa = a
    _, _, pb = b
    rows = [y for y in range(h) if pa[3 * w * y:3 * w * (y + 1)] != pb[3 * w * y:3 * w * (y + 1)]]
    if not rows:
        return None
    cols = [x for x in range(w) if any(pa[3 * (w * y + x):3 * (w * y + x) + 3] !=
                                       pb[3 * (w * y + x):3 * (w * y + x) + 3] for y in rows)]
    return min(cols), rows[0], max(cols) + 1, rows[-1] + 1


def wait_until_still(after, timeout=30.0):
    """Waits for the screen to change from `after` and then hold still."""
    deadline = time.monotonic() + timeout
    last = grab()
    while time.monotonic() < deadline and last[2] == after[2]:
        time.sleep(0.2)
        last = grab()
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = grab()
        if now[2] == last[2]:
            return now
        last = now
    raise SystemExit("screenshot: the screen did not settle in time")


def main():
    loader, exe, out = sys.argv[1:4]
    # Wine brings up its desktop first; the window shows on top of it.
    empty = grab()
    program = subprocess.Popen([loader, exe])
    try:
        shown = wait_until_still(empty)
        box = changed_box(empty, shown)
        # Wine misses keys while the pointer rests outside its windows, and
        # a key whose press and release come at once.
        if box:
            subprocess.run(["xdotool", "mousemove", str(box[0] + 40), str(box[1] + 60)], check=True)
            time.sleep(0.3)
        subprocess.run(["xdotool", "keydown", "space"], check=True)
        time.sleep(0.15)
        subprocess.run(["xdotool", "keyup", "space"], check=True)
        wait_until_still(shown, timeout=10.0)
        crop = f"{box[2] - box[0]}x{box[3] - box[1]}+{box[0]}+{box[1]}" if box else None
        cmd = ["import", "-window", "root"] + (["-crop", crop] if crop else []) + [out]
        subprocess.run(cmd, check=True)
        print(out)
    finally:
        program.kill()


if __name__ == "__main__":
    main()
