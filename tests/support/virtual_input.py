# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The Wayland suite's mouse and keyboard: the virtual_input helper
(tests/wayland/virtual_input.c), one for the whole run, so that the seat
has a pointer and a keyboard from before the program starts to after it
ends, with one keymap throughout.

Every call returns once the compositor has handled the input (the helper
answers after a round trip), so it has gone to the program by then."""
import subprocess

TIMEOUT = 20.0


class VirtualInput:
    def __init__(self, helper):
        self.proc = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        ready = self.proc.stdout.readline().strip()
        if ready != "ready":
            self.proc.kill()
            raise AssertionError(f"the virtual input helper did not start ({ready!r})")
        self.extent = None  # the layout's logical size, for absolute moves
        self.held = set()

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(f"virtual input {line!r}: {answer or 'the helper ended'}")

    def move(self, x, y):
        """The pointer to the middle of pixel (x, y): the compositor takes
        a fraction of the layout and multiplies it back, which at a pixel's
        edge may round to the pixel before."""
        w, h = self.extent
        self._send(f"move {2 * x + 1} {2 * y + 1} {2 * w} {2 * h}")

    def mousedown(self):
        self._send("down")
        self.held.add("mouse")

    def mouseup(self):
        self._send("up")
        self.held.discard("mouse")

    def click_at(self, x, y):
        self.move(x, y)
        self.mousedown()
        self.mouseup()

    def keydown(self, name):
        self._send(f"keydown {name}")
        self.held.add(name)

    def keyup(self, name):
        self._send(f"keyup {name}")
        self.held.discard(name)

    def key(self, combo):
        """Presses and releases a key, modifiers first, as "alt+F4"."""
        names = [{"alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L"}.get(n, n)
                 for n in combo.split("+")]
        for name in names:
            self.keydown(name)
        for name in reversed(names):
            self.keyup(name)

    def release_all(self):
        """Lets go of whatever a failed test left held."""
        for name in sorted(self.held):
            if name == "mouse":
                self.mouseup()
            else:
                self.keyup(name)
