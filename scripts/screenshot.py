#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Starts linedraw.exe on the current X screen under Wine, presses its button
with the keyboard (the button has the focus when the window opens), and saves
a PNG of the window with the line.

    screenshot.py WINE_LOADER PROBE EXE OUT.png

PROBE is the Win32 probe of the end-to-end tests (e2e_probe.exe): it tells
when the window "Form1" is there and where, through the Windows API. The
screen alone cannot tell that: Wine's desktop appears first, and on a busy
machine the window comes seconds later.
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import screen  # noqa: E402
from form import AREA, BUTTON, LINE  # noqa: E402

# Generous: a 32-bit Wine under emulation on a loaded machine is slow, and
# nothing here waits longer than it has to.
WINDOW_TIMEOUT = 120.0
LINE_TIMEOUT = 30.0
POLL_INTERVAL = 0.2
BLACK = (0, 0, 0)


def fail(message):
    raise SystemExit(f"screenshot: {message}")


class Session:
    def __init__(self, loader, probe, exe):
        self.loader, self.probe = loader, probe
        # Wine's own errors only, should the program or the probe fail.
        self.env = {**os.environ, "WINEDEBUG": "-all,err+all"}
        self.program = subprocess.Popen([loader, exe], env=self.env)

    def check_running(self, what):
        if self.program.poll() is not None:
            fail(f"the program ended with status {self.program.returncode} before {what}")

    def form(self):
        """Form1 as the probe describes it, or None while it is not shown."""
        done = subprocess.run([self.loader, self.probe, "windows"], stdout=subprocess.PIPE,
                              text=True, timeout=60, env=self.env)
        if done.returncode:
            fail(f"the probe ended with status {done.returncode}")
        forms = [w for w in json.loads(done.stdout)["windows"] if w["title"] == "Form1"]
        return forms[0] if forms else None

    def wait(self, what, fn, timeout):
        deadline = time.monotonic() + timeout
        while True:
            value = fn()
            if value:
                return value
            self.check_running(what)
            if time.monotonic() > deadline:
                fail(f"no {what} after {timeout:g} s")
            time.sleep(POLL_INTERVAL)


def press_space():
    # Wine misses a key whose press and release come at once.
    subprocess.run(["xdotool", "keydown", "space"], check=True)
    time.sleep(0.15)
    subprocess.run(["xdotool", "keyup", "space"], check=True)


def main():
    loader, probe, exe, out = sys.argv[1:5]
    session = Session(loader, probe, exe)
    try:
        form = session.wait("window titled Form1", session.form, WINDOW_TIMEOUT)
        # Under the sandbox's virtual desktop, Windows screen coordinates are
        # the X screen's pixels.
        ox, oy = form["client_origin"]
        left, top, width, height = form["outer"]
        line = [(ox + AREA[0] + x, oy + AREA[1] + y) for x, y in LINE]
        # Wine misses keys while the pointer rests outside its windows.
        subprocess.run(["xdotool", "mousemove", str(ox + BUTTON[0] + BUTTON[2] // 2),
                        str(oy + BUTTON[1] + BUTTON[3] // 2)], check=True)
        try:
            screen.settled(timeout=LINE_TIMEOUT)
        except screen.NotSettled:
            fail("the window did not settle")
        session.check_running("the press")
        press_space()

        def drawn():
            shot = screen.grab()
            return shot if all(shot.getpixel(p) == BLACK for p in line) else None
        session.wait(f"line of {len(line)} black pixels", drawn, LINE_TIMEOUT)
        try:
            shot = screen.settled(timeout=LINE_TIMEOUT)
        except screen.NotSettled:
            fail("the window did not settle after the press")
        if not all(shot.getpixel(p) == BLACK for p in line):
            fail("the line went away again")
        shot.crop((left, top, left + width, top + height)).save(out)
        print(out)
    finally:
        session.program.kill()
        session.program.wait()


if __name__ == "__main__":
    main()
