#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The README's run command as a user with a desktop meets it, on a fresh
home folder: `scripts/run.sh` with DISPLAY set shows the window, Space
draws the line, and closing the window ends the command with status 0.

Run inside fresh-desktop.sh, which gives a fresh HOME and a private X
screen without a window manager:

    fresh-desktop.sh -- python3 test_run.py --repo SOURCE_TREE --probe e2e_probe.exe

run.sh builds the product if it is not up to date: run from the win32
build that ctest tests, it finds the executable up to date. The window's
facts come from the probe, run in the prefix that run.sh made under the
fresh home; the pixels from screenshots of the X screen, whose coordinates
are the Windows screen's here (no virtual desktop, no window manager).
"""
import argparse
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import session  # noqa: E402
from form import FORM_CLIENT  # noqa: E402
from session import ScreenSession  # noqa: E402

ARGS = None
WINE = "/usr/lib/wine/wine"
TIMEOUT = 30.0
# Making a new prefix is the slow part of a first run: Wine's 32-bit side
# under emulation on a busy machine takes minutes.
FIRST_WINDOW_TIMEOUT = 400.0


class RunCommand(ScreenSession, unittest.TestCase):
    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.5

    def setUp(self):
        self.prefix = os.path.join(os.environ["HOME"], ".local", "share", "linedraw", "wine-win32")
        self.log = os.path.join(os.environ["HOME"], "run.log")
        self.proc = None
        self.addCleanup(self.stop)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=TIMEOUT)

    def ended_detail(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f"; what it printed: {f.read()!r}"

    def probe(self, *args):
        env = {**os.environ, "WINEPREFIX": self.prefix, "WINEARCH": "win32",
               "WINEDEBUG": "-all,err+all"}
        return json.loads(session.run([WINE, ARGS.probe, *args], TIMEOUT, env=env).stdout)

    def form(self):
        forms = [w for w in self.probe("windows")["windows"] if w["title"] == "Form1"]
        self.assertEqual(len(forms), 1, "one window titled Form1")
        return forms[0]

    def shown(self):
        """Form1 mapped on the X screen: what the user sees, asked of the X
        server, so that nothing runs in the prefix while run.sh makes it."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Form1$"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               timeout=TIMEOUT)
        return found.stdout.split()

    def test_fresh_home_window_press_and_close(self):
        self.assertFalse(os.path.exists(os.path.join(os.environ["HOME"], ".local")),
                         "a fresh home: no ~/.local yet")
        # Wine's own errors, which run.sh passes on, so that a failure says why.
        env = {**{k: v for k, v in os.environ.items() if not k.startswith("WINE")},
               "WINEDEBUG": "-all,err+all"}
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen([os.path.join(ARGS.repo, "scripts", "run.sh")],
                                         cwd=ARGS.repo, env=env, stdout=log, stderr=log)
        self.assertTrue(self.poll("the window on the screen", self.shown,
                                  timeout=FIRST_WINDOW_TIMEOUT), "Form1 was never shown")
        form = self.form()
        self.assertEqual(tuple(form["client"][2:]), FORM_CLIENT, "client size")
        self.assertEqual(form["focus"], form["children"][0]["hwnd"], "the button has the focus")
        self.origin = tuple(form["client_origin"])

        # The pointer over the button, as a user's: Wine takes the keyboard
        # only into the window under it when no window manager gives focus.
        session.run(["xdotool", "mousemove", *map(str, self.button_centre())], TIMEOUT)
        before = self.settled_screen()
        line = self.line_on_screen()
        self.assertEqual(len(line), 301)
        session.run(["xdotool", "key", "--delay", "150", "space"], TIMEOUT)
        after = self.expect_change(before, line, "Space")
        for p in line:
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")

        session.run(["xdotool", "key", "--delay", "150", "alt+F4"], TIMEOUT)
        self.assertEqual(self.wait_exit(), 0, f"run.sh's exit status{self.ended_detail()}")
        self.assertFalse(self.shown(), "the window is gone")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True, help="the source tree whose scripts/run.sh runs")
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    check = subprocess.run([os.path.join(ARGS.repo, "scripts", "setup-i386.sh"), "--check"])
    if check.returncode:
        print("test_run: CANNOT RUN: this machine runs no 32-bit programs, so run.sh would run "
              "the 64-bit build; the run command's display test was NOT run", file=sys.stderr)
        sys.exit(77)
    print(f"test_run: {ARGS.repo}/scripts/run.sh with HOME={os.environ['HOME']} "
          f"on {os.environ.get('DISPLAY')}", flush=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
