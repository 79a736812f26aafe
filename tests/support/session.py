# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What a test of the end-to-end suites (tests/e2e, tests/x11, tests/web) does
with the program it started, the same way under Wine, natively and in a
browser: wait for it
to end, poll for a state, find the window's parts on the screen, and expect
exactly a given change of the screen.

A mixin for unittest.TestCase. The suite's session sets `proc` (the
program's process, or anything with its poll(), wait(timeout) and
returncode, or None), `origin` (the client area's top left corner on
the screen, once the window is up), TIMEOUT and POLL_INTERVAL."""
import os
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402
from form import AREA, BUTTON, LINE  # noqa: E402


def run(cmd, timeout, **kw):
    """Runs a helper command with a deadline, so that nothing a test runs can
    hang it; a failure names the command and shows what it printed."""
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout, **kw)
    if done.returncode:
        raise AssertionError(f"{shlex.join(map(str, cmd))} ended with status {done.returncode}\n"
                             f"its output: {done.stdout.strip()!r}\n"
                             f"its errors: {done.stderr.strip()!r}")
    return done


class ScreenSession:
    TIMEOUT = None        # seconds any one wait may take
    POLL_INTERVAL = None  # seconds between two looks while polling

    def ended_detail(self):
        """More to say when the program ended while something was awaited."""
        return ""

    def wait_exit(self):
        try:
            return self.proc.wait(timeout=self.TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")

    def poll(self, what, fn, timeout=None):
        """fn() until it returns something true; the last value on timeout."""
        deadline = time.monotonic() + (self.TIMEOUT if timeout is None else timeout)
        while True:
            value = fn()
            if value or time.monotonic() > deadline:
                return value
            if self.proc and self.proc.poll() is not None:
                self.fail(f"the program ended with {self.proc.returncode} while waiting for "
                          f"{what}{self.ended_detail()}")
            time.sleep(self.POLL_INTERVAL)

    def grab(self):
        """A screenshot of what the program is shown on: the X screen, unless
        the suite's session looks elsewhere (a browser's viewport)."""
        return screen.grab()

    def settled_screen(self):
        """A screenshot taken once two in a row agree."""
        return screen.settled(self.grab, timeout=self.TIMEOUT)

    def screen_of_client(self, x, y):
        return (self.origin[0] + x, self.origin[1] + y)

    def line_on_screen(self, visible=lambda x, y: True):
        return {self.screen_of_client(AREA[0] + x, AREA[1] + y) for x, y in LINE
                if visible(AREA[0] + x, AREA[1] + y)}

    def button_centre(self):
        return self.screen_of_client(BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)

    def expect_change(self, before, expected, what):
        """Polls until the screen differs from `before` in exactly `expected`;
        then checks it stays that way."""
        last = set()

        def check():
            nonlocal last
            last = screen.diff(before, self.grab())
            return last == expected
        if not self.poll(what, check):
            self.fail(f"{what}: expected {screen.describe(expected)}\n"
                      f"changed: {screen.describe(last)}\n"
                      f"missing: {screen.describe(expected - last)}\n"
                      f"extra: {screen.describe(last - expected)}")
        after = self.settled_screen()
        self.assertEqual(screen.diff(before, after), expected, f"{what}: the screen changed again")
        return after

    def expect_press_in_shrunk_window(self, before, client_width, client_height):
        """Space (the button is out of sight but keeps the focus) in a window
        whose client area is cut down: only the part of the line inside it
        shows, though all of it is drawn."""
        self.press("space")
        visible = self.line_on_screen(lambda x, y: x < client_width and y < client_height)
        self.assertTrue(0 < len(visible) < 301, len(visible))
        self.expect_change(before, visible, "press in the shrunk window")
