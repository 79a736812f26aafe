#!/usr/bin/env python3
"""Starts linedraw.exe on the current X screen under Wine, presses its button
with the keyboard (the button has the focus when the window opens), and saves
a PNG of the window with the line.

    screenshot.py WINE_LOADER EXE OUT.png
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import screen  # noqa: E402


def wait_until_still(after, timeout=30.0):
    """Waits for the screen to change from `after` and then hold still."""
    deadline = time.monotonic() + timeout
    last = screen.grab()
    while time.monotonic() < deadline and screen.same(last, after):
        time.sleep(0.2)
        last = screen.grab()
    try:
        return screen.settled(timeout=max(deadline - time.monotonic(), 0.5), interval=0.5)
    except screen.NotSettled:
        raise SystemExit("screenshot: the screen did not settle in time")


def main():
    loader, exe, out = sys.argv[1:4]
    # Wine brings up its desktop first; the window shows on top of it.
    empty = screen.grab()
    program = subprocess.Popen([loader, exe])
    try:
        shown = wait_until_still(empty)
        box = screen.changed_box(empty, shown)
        # Wine misses keys while the pointer rests outside its windows, and
        # a key whose press and release come at once.
        if box:
            subprocess.run(["xdotool", "mousemove", str(box[0] + 40), str(box[1] + 60)], check=True)
            time.sleep(0.3)
        subprocess.run(["xdotool", "keydown", "space"], check=True)
        time.sleep(0.15)
        subprocess.run(["xdotool", "keyup", "space"], check=True)
        pressed = wait_until_still(shown, timeout=10.0)
        (pressed.crop(box) if box else pressed).save(out)
        print(out)
    finally:
        program.kill()


if __name__ == "__main__":
    main()
