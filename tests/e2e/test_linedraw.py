#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""End-to-end tests of linedraw.exe on a real Win32 implementation.

Run inside wine-sandbox.sh, which provides a private X screen and Wine prefix:

    wine-sandbox.sh -- python3 test_linedraw.py --exe linedraw.exe --probe e2e_probe.exe \
        [--formtool formtool --form unit1.form] [GROUP | -k NAME]

(BadForm and ClickError need the form tool and the readable description; the
others don't.)

Input is real X input (xdotool); results are read from screenshots of the X
screen, where the Wine virtual desktop makes Win32 screen coordinates equal to
screenshot pixels, and from the probe program, which reads window state
through the Windows API under the same Wine.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pe as pelib  # noqa: E402
import screen  # noqa: E402
from form import (BUTTON, CLICK_ERROR_TEXT, FORM_CLIENT, FORM_OUTER_TOPLEFT,  # noqa: E402
                  MISSING_FORM_TEXT, FormTool)
import session  # noqa: E402
from session import ScreenSession  # noqa: E402
from screen import describe  # noqa: E402
from PIL import Image, ImageChops  # noqa: E402
from xping import Pinger  # noqa: E402
from Xlib import X, error as xerror  # noqa: E402
from Xlib.display import Display  # noqa: E402

ARGS = None
FORMS = None  # the form tool and the readable description, from the command line

SOAK_PRESSES = 5000
SOAK_CHUNK = 500  # presses between two looks at the program's memory
SOAK_WARMUP = 50
SOAK_MEMORY_SLACK = 1 << 20  # bytes
# The probe gives up on a press the program has not taken within 10 s
# (probe.cpp, pressButton): that, not the time a chunk takes, is what stops
# a hung program. A chunk takes about 2.5 s a 64-bit build, 16 s a 32-bit
# one under emulation, and several times that on a busy machine; the wait
# for the probe is only for a probe that hangs itself.
SOAK_PRESS_LIMIT = 10.0
SOAK_CHUNK_TIMEOUT = SOAK_CHUNK * SOAK_PRESS_LIMIT

# How far, per channel, the caption's icon may be from the icon composited
# here over the caption's colour: alpha blending may round a unit or two
# differently from Pillow (Wine 8 matches it exactly).
ICON_TOLERANCE = 2

TIMEOUT = 15.0
# The bound on a wait for Wine (a probe's answer, a window to show, the
# program to end), set in main: TIMEOUT, four times that with a 32-bit
# loader, which runs under emulation where the kernel runs no 32-bit code
# (scripts/setup-i386.sh), each Wine process starting several times slower
# than natively, and slower still on a busy machine. A bound only delays a
# failure: a test that passes takes no longer.
WINE_TIMEOUT = TIMEOUT
EMULATED_TIMEOUT_FACTOR = 4

OK, CANCEL = 1, 2  # the message box's button ids


def run(cmd, timeout=None, **kw):
    return session.run(cmd, timeout or WINE_TIMEOUT, **kw)


# Wine's own errors, for the program and the probe, so that a Wine process
# that fails says why: the sandbox turns off all of Wine's messages.
WINE_ERRORS_ENV = {**os.environ, "WINEDEBUG": "-all,err+all"}


def probe(*args, timeout=None):
    out = run([ARGS.wine, ARGS.probe, *args], timeout=timeout, env=WINE_ERRORS_ENV).stdout
    return json.loads(out)


def screenshot():
    """The whole X screen, an RGB image."""
    return screen.grab()


def rgb_of_colorref(c):
    return (c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)


HOLDER = None
PINGER = None  # the tests' own connection to the X screen, for pings


def x_window_of(pid, name, parent=None):
    """The X window of process `pid` whose WM_NAME is `name` (Wine names
    each window's X window after it, in the virtual desktop too, and sets
    its _NET_WM_PID), or None. The process is asked for, since the window of
    a program just killed can still be on the X screen for a moment."""
    parent = parent or PINGER.root
    try:
        children = parent.query_tree().children
    except xerror.XError:  # gone meanwhile
        return None
    for win in children:
        try:
            if win.get_wm_name() == name:
                owner = win.get_full_property(PINGER.atom("_NET_WM_PID"), X.AnyPropertyType)
                if owner and list(owner.value) == [pid]:
                    return win
        except xerror.XError:
            continue
        found = x_window_of(pid, name, win)
        if found:
            return found
    return None


def setUpModule():
    """Keeps Wine's virtual desktop up for the whole run (see probe hold)."""
    global HOLDER, PINGER
    PINGER = Pinger(Display())
    HOLDER = subprocess.Popen([ARGS.wine, ARGS.probe, "hold"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    line = HOLDER.stdout.readline()
    if "holding" not in line:
        tearDownModule()
        raise RuntimeError(f"the probe could not hold the desktop: {line!r}")


def tearDownModule():
    if PINGER:
        PINGER.d.close()
    if HOLDER and HOLDER.poll() is None:
        HOLDER.kill()
    if HOLDER:
        HOLDER.wait(timeout=WINE_TIMEOUT)


class LinedrawSession(ScreenSession, unittest.TestCase):
    """Each test starts its own program and kills every Wine process of the
    prefix when it ends, whatever happened."""

    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.1
    exe = None

    def setUp(self):
        self.proc = None
        self.tmp = tempfile.mkdtemp(prefix="linedraw-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.kill_wine)

    def kill_wine(self):
        # Killing the program's Wine process ends the Windows process with
        # it. The prefix's own services (wineserver, the desktop) stay for the
        # next test: a program started while the server restarts can hang.
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait(timeout=WINE_TIMEOUT)
        self.proc = None
        self.poll("the program's windows to go", lambda: not self.windows()["windows"])

    def start(self, exe=None):
        self.stderr_path = os.path.join(self.tmp, f"stderr-{time.monotonic_ns()}")
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([ARGS.wine, exe or ARGS.exe], stdout=subprocess.DEVNULL,
                                         stderr=err, env=WINE_ERRORS_ENV)

    def ended_detail(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f"; its standard error (Wine's errors included): {f.read()!r}"

    def windows(self):
        return self.look("windows")

    def look(self, *args):
        """The probe's answer to a request that changes nothing the tests
        see (a look, a wait), asked many times a test. Wine has now and
        then failed to start the probe under load: the process ended with
        status 1 and printed nothing. That status is Wine's own: the
        probe's listing always returns 0, and a fault in the probe's code
        ends it with Wine's exception status (5 for an access violation,
        3 for an abort), so the probe's code had not run. The failures came
        on machines whose kernel ran no 32-bit code, where Wine's 32-bit
        loader runs through qemu-user (scripts/setup-i386.sh); on a machine
        that runs it natively, 549 listings while 93 programs were started
        and killed, and five runs of BadForm, saw none. So a failed request
        is asked once more before the test fails; the first failure is told
        on standard error, with Wine's errors."""
        try:
            return probe(*args)
        except AssertionError as first:
            print(f"probe {' '.join(args)}, asked again: {first}", file=sys.stderr)
            time.sleep(self.POLL_INTERVAL)
            return probe(*args)

    def form(self):
        """The one window titled Form1, once it is shown."""
        def find():
            state = self.windows()
            forms = [w for w in state["windows"] if w["title"] == "Form1"]
            return (state, forms) if forms else None
        found = self.poll("the window", find)
        self.assertTrue(found, "no window titled Form1 appeared")
        state, forms = found
        self.assertEqual(len(forms), 1, "exactly one window titled Form1")
        self.btnface = rgb_of_colorref(state["btnface"])
        return forms[0]

    def handled(self):
        """Returns once the program has handled every input sent to it so
        far and what it drew for it is on the X screen; a look before then
        may find it half-way on a busy machine (the button still pushed
        after a click, a line not yet there). Wine's X11 driver reads the
        program's X events when its thread waits for a message, answering a
        ping in turn with them: after the first answer the input they carry
        is in the thread's queue. The probe then sees the queue drained: a
        window is given WM_PAINT only when no input waits. The thread puts
        what it drew on the X screen before it waits again, and only then
        answers the second ping."""
        if self.proc.poll() is not None:
            self.fail(f"the program ended with {self.proc.returncode} before it had handled "
                      f"the input{self.ended_detail()}")
        form = x_window_of(self.proc.pid, "Form1")
        self.assertTrue(form, f"the program's window Form1 is on the X screen{self.ended_detail()}")
        self.assertTrue(PINGER.ping(form, WINE_TIMEOUT),
                        f"the program answers a ping{self.ended_detail()}")
        self.look("handled", "Form1")
        self.assertTrue(PINGER.ping(form, WINE_TIMEOUT),
                        f"the program answers a ping after painting{self.ended_detail()}")

    def settled_screen(self):
        """A screenshot of the screen once the program has handled what was
        sent to it and the screen has stopped changing. (Not while the window
        is minimised: it has nothing to paint then.)"""
        if self.proc and self.proc.poll() is None:
            self.handled()
        return super().settled_screen()

    def start_form(self):
        """Starts the program; its window as listed once the program has
        handled its start. The first listing can come while the program is
        still in ShowWindow, the window visible but not yet active, its
        button not yet focused."""
        self.start()
        form = self.form()
        self.origin = tuple(form["client_origin"])
        # Let the first paint settle before anything is compared with it.
        self.settled_screen()
        return self.form()

    def exe_with(self, variant, patch):
        """A copy of the program, its image as `patch` returns it; same file
        name, so that the message box caption is the same title."""
        folder = os.path.join(self.tmp, variant)
        os.mkdir(folder)
        exe = os.path.join(folder, os.path.basename(ARGS.exe))
        with open(ARGS.exe, "rb") as f:
            image = patch(f.read())
        with open(exe, "wb") as f:
            f.write(image)
        return exe

    # -- message boxes ---------------------------------------------------------

    def message_boxes(self):
        """(every top-level window, the message boxes among them)."""
        tops = self.windows()["windows"]
        return tops, [w for w in tops if w["class"] == "#32770"]

    def message_box(self):
        """(every top-level window, the one message box) once a box is up."""
        def box():
            tops, boxes = self.message_boxes()
            return (tops, boxes) if boxes else None
        found = self.poll("the message box", box)
        self.assertTrue(found, "no message box appeared")
        tops, boxes = found
        self.assertEqual(len(boxes), 1, "exactly one message box")
        return tops, boxes[0]

    def check_box(self, msgbox, text):
        """The program's error box: its title, the text, OK and Cancel."""
        self.assertEqual(msgbox["title"], "linedraw")
        texts = [c["text"] for c in msgbox["children"] if c["class"].lower() == "static"]
        self.assertIn(text, texts)
        buttons = self.box_buttons(msgbox)
        self.assertEqual(sorted(buttons), [OK, CANCEL], "OK and Cancel only")
        self.assertEqual(buttons[OK]["text"].replace("&", ""), "OK")
        self.assertEqual(buttons[CANCEL]["text"].replace("&", ""), "Cancel")

    @staticmethod
    def box_buttons(msgbox):
        return {c["id"]: c for c in msgbox["children"] if c["class"].lower() == "button"
                and c["visible"]}

    def answer(self, msgbox, answer_id):
        """Clicks OK or Cancel on a box."""
        x, y, w, h = self.box_buttons(msgbox)[answer_id]["rect"]
        ox, oy = msgbox["client_origin"]
        self.click_at(ox + x + w // 2, oy + y + h // 2)

    # -- input ---------------------------------------------------------------

    def click_at(self, x, y):
        # Wine misses a click whose press and release come at once.
        run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.15)
        run(["xdotool", "mousedown", "1"])
        time.sleep(0.15)
        run(["xdotool", "mouseup", "1"])

    def hover_button(self):
        run(["xdotool", "mousemove", *map(str, self.button_centre())])

    def press(self, how):
        if how == "mouse":
            self.click_at(*self.button_centre())
        else:
            run(["xdotool", "key", "--delay", "150", how])


class Window(LinedrawSession):
    def test_geometry_captions_and_focus(self):
        form = self.start_form()
        self.assertEqual(tuple(form["outer"][:2]), FORM_OUTER_TOPLEFT, "outer corner")
        self.assertEqual(tuple(form["client"][2:]), FORM_CLIENT, "client size")
        style = int(form["style"], 16)
        for bit, name in [(0x00C00000, "caption"), (0x00080000, "system menu"),
                          (0x00040000, "sizeable frame"), (0x00020000, "minimise box"),
                          (0x00010000, "maximise box")]:
            self.assertTrue(style & bit, f"the window has a {name}")

        # The drawing area is windowless: the button is the only child.
        self.assertEqual(len(form["children"]), 1, form["children"])
        button = form["children"][0]
        self.assertEqual(button["class"].lower(), "button")
        self.assertEqual(button["text"], "Button1")
        self.assertEqual(tuple(button["rect"]), BUTTON)
        bstyle = int(button["style"], 16)
        self.assertEqual(bstyle & 0xF, 0, "a plain push button, not the default one")
        self.assertTrue(bstyle & 0x00010000, "the button is a tab stop")
        self.assertEqual(form["focus"], button["hwnd"], "the button has the focus")
        self.assertEqual(form["active"], form["hwnd"], "the window is active")

    def test_client_area_is_button_face_before_a_press(self):
        self.start_form()
        shot = screenshot()
        bx, by, bw, bh = BUTTON
        wrong = set()
        for y in range(FORM_CLIENT[1]):
            for x in range(FORM_CLIENT[0]):
                if bx <= x < bx + bw and by <= y < by + bh:
                    continue
                if shot.getpixel(self.screen_of_client(x, y)) != self.btnface:
                    wrong.add((x, y))
        self.assertFalse(wrong, f"client pixels other than button face: {describe(wrong)}")


    def test_caption_shows_the_program_icon(self):
        """The small icon in the caption is the program's 16 x 16 image over
        the caption's colour, not Wine's default icon. (A probe cannot read
        another process's window icon under Wine: this is what a person sees.)"""
        form = self.start_form()
        icon = pelib.icon_images(pelib.load(ARGS.exe))[16]
        shot = self.settled_screen()
        left, top, width, _ = form["outer"]
        client_top = self.origin[1]
        band = shot.crop((left, top, left + width, client_top))
        caption = Counter(band.getdata()).most_common(1)[0][0]
        expected = Image.alpha_composite(Image.new("RGBA", icon.size, caption + (255,)),
                                         icon).convert("RGB")
        # Where the window system puts the icon is its own business: the best
        # match at the caption's left end, which must be a match.
        best = None
        for y in range(top, client_top - 15):
            for x in range(left, left + 40):
                worst = max(hi for _, hi in ImageChops.difference(
                    shot.crop((x, y, x + 16, y + 16)), expected).getextrema())
                if best is None or worst < best[0]:
                    best = (worst, x, y)
        worst, x, y = best
        self.assertLessEqual(
            worst, ICON_TOLERANCE,
            f"no 16 x 16 block at the caption's left end is the program's icon over the caption "
            f"colour {caption}: the closest, at ({x}, {y}), is {worst} off in some channel")

    def test_close_button_shows_its_cross(self):
        """The caption's close button shows Wine's cross, drawn from its
        Marlett font, not the letter "r" that stands for it where the font
        is missing. The cross is the rightmost black glyph in the caption, at least
        5 pixels each way, square, and the same when mirrored left to right
        and top to bottom; a letter is not all of these."""
        form = self.start_form()
        shot = self.settled_screen()
        left, top, width, _ = form["outer"]
        band = (left + width - 40, top, left + width, self.origin[1])
        ink = {(x, y) for y in range(band[1], band[3]) for x in range(band[0], band[2])
               if shot.getpixel((x, y)) == (0, 0, 0)}
        self.assertTrue(ink, "black ink at the caption's right end")
        # The rightmost glyph: the columns of ink from the right edge back to
        # the first column without any.
        columns = sorted({x for x, _ in ink}, reverse=True)
        glyph_left = columns[0]
        while glyph_left - 1 in columns:
            glyph_left -= 1
        glyph = {(x, y) for x, y in ink if x >= glyph_left}
        x0, x1 = min(x for x, _ in glyph), max(x for x, _ in glyph)
        y0, y1 = min(y for _, y in glyph), max(y for _, y in glyph)
        picture = "\n".join("".join("#" if (x, y) in glyph else "." for x in range(x0, x1 + 1))
                             for y in range(y0, y1 + 1))
        self.assertGreaterEqual(min(x1 - x0, y1 - y0) + 1, 5, f"a glyph, not a dot:\n{picture}")
        self.assertLessEqual(abs((x1 - x0) - (y1 - y0)), 1, f"a square glyph:\n{picture}")
        self.assertEqual({(x0 + x1 - x, y) for x, y in glyph}, glyph,
                         f"the same mirrored left to right:\n{picture}")
        self.assertEqual({(x, y0 + y1 - y) for x, y in glyph}, glyph,
                         f"the same mirrored top to bottom:\n{picture}")


class Press(LinedrawSession):
    def check_press(self, how):
        self.start_form()
        self.hover_button()
        before = self.settled_screen()
        line = self.line_on_screen()
        self.assertEqual(len(line), 301)
        for p in line:
            self.assertEqual(before.getpixel(p), self.btnface, f"pixel {p} is button face before")
        self.press(how)
        after = self.expect_change(before, line, f"first press by {how}")
        for p in line:
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        self.press(how)
        again = self.settled_screen()
        self.assertEqual(screen.diff(again, after), set(), f"a second press by {how} changes nothing")

    def test_mouse(self):
        self.check_press("mouse")

    def test_space(self):
        self.check_press("space")

    def test_enter(self):
        self.check_press("Return")


    def test_escape_does_nothing(self):
        """The button is not the cancel button: Escape neither presses it nor
        closes the window."""
        self.start_form()
        self.hover_button()
        clean = self.settled_screen()
        line = self.line_on_screen()
        self.press("space")
        drawn = self.expect_change(clean, line, "press before Escape")
        self.check_escape(drawn, "after a press")
        # Again on a wiped area, where a press would show.
        probe("invalidate", "Form1")
        self.expect_change(clean, set(), "repaint after InvalidateRect with erase")
        self.check_escape(clean, "on a wiped area")

    def check_escape(self, before, what):
        self.press("Escape")
        self.handled()
        self.assertIsNone(self.proc.poll(), f"Escape {what} ended the program")
        changed = screen.diff(self.settled_screen(), before)
        self.assertFalse(changed, f"Escape {what} changed {describe(changed)}")
        self.assertTrue(self.form(), "the window is still there")


class Keys(LinedrawSession):
    """The button's keys, each sequence on a fresh program: which step makes
    a press (the line appears; it is wiped at once, so each press shows), the
    button's look at the end, and then the keyboard still working: Space
    presses once and leaves the button raised.

    Space presses on its release, Enter on its press, each once however long
    the key is held. A release of Space while Alt is down is no release: the
    button stays pressed (and keeps the mouse) until the next Space. A button
    that loses the focus while Space is down lets go of it: raised, and the
    release presses nothing."""

    RAISED, PRESSED = "raised", "pressed"
    # How long a step is watched for presses: held keys are watched for
    # longer than the X server's auto-repeat delay (660 ms), so that they
    # repeat meanwhile.
    STEP = 1.0
    HELD = 2.0

    # (sequence, [(step, the presses it makes)], the look after it, X auto-repeat)
    SEQUENCES = [
        ("Space", [("space down", 0), ("space up", 1)], RAISED, True),
        ("Space held", [("space down", 0), ("hold", 0), ("space up", 1)], RAISED, True),
        # Without auto-repeat: Space repeated while Alt is down would be
        # Alt+Space, the window menu's key, which is another sequence.
        ("Space across Alt", [("space down", 0), ("alt down", 0), ("space up", 0), ("alt up", 0)],
         PRESSED, False),
        ("Space across a focus change",
         [("space down", 0), ("focus away", 0), ("space up", 0), ("focus back", 0)], RAISED, True),
        ("Enter held", [("Return down", 1), ("hold", 0), ("Return up", 0)], RAISED, True),
    ]

    def test_key_sequences(self):
        for name, steps, look, repeat in self.SEQUENCES:
            with self.subTest(name):
                self.held, self.front = set(), None
                try:
                    self.check_sequence(steps, look, repeat)
                finally:
                    # Whatever happened, the next sequence starts with every
                    # key up, auto-repeat on and no other window.
                    for key in self.held:
                        run(["xdotool", "keyup", key])
                    if not repeat:
                        self.auto_repeat(True)
                    if self.front:
                        self.front.kill()
                        self.front.wait(timeout=WINE_TIMEOUT)
                    self.kill_wine()

    def check_sequence(self, steps, look, repeat):
        self.start_form()
        self.hover_button()
        self.clean = self.settled_screen()
        self.line = self.line_on_screen()
        bx, by = self.screen_of_client(*BUTTON[:2])
        self.button_box = (bx, by, bx + BUTTON[2], by + BUTTON[3])
        looks = {self.RAISED: self.clean.crop(self.button_box)}
        if not repeat:
            self.auto_repeat(False)
        for step, presses in steps:
            self.step(step, looks)
            seen = self.presses(presses, self.HELD if step == "hold" else self.STEP)
            self.assertEqual(seen, presses, f"presses made by {step}")

        self.hover_button()
        shot = self.settled_screen()
        self.assertTrue(screen.same(shot.crop(self.button_box), looks[look]),
                        f"the button looks {look} at the end")
        form = self.form()
        self.assertEqual(form["active"], form["hwnd"], "the window is active")
        button = form["children"][0]["hwnd"]
        self.assertEqual(form["focus"], button, "the button has the focus")
        self.assertFalse(form["menu_mode"], "no menu is open")
        # A pressed button keeps the mouse until it is let go.
        self.assertEqual(form["capture"], button if look == self.PRESSED else "0x0",
                         "the mouse is captured by the button only while it is pressed")

        self.press("space")
        self.assertEqual(self.presses(1, self.STEP), 1, "Space afterwards presses once")
        shot = self.settled_screen()
        self.assertTrue(screen.same(shot.crop(self.button_box), looks[self.RAISED]),
                        "the button is raised after Space")

    def step(self, step, looks):
        if step == "hold":
            return
        if step == "focus away":
            self.front = subprocess.Popen([ARGS.wine, ARGS.probe, "front"], stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, text=True, env=WINE_ERRORS_ENV)
            line = self.front.stdout.readline()
            self.assertIn("front", line, "the probe's window came up")
            def away():
                form = self.form()
                return form["active"] != form["hwnd"]
            self.assertTrue(self.poll("another window active", away), "the window is still active")
            return
        if step == "focus back":
            self.front.kill()
            self.front.wait(timeout=WINE_TIMEOUT)
            self.front = None
            # A click on the window, away from the button and the drawing area.
            self.click_at(*self.screen_of_client(BUTTON[0] // 2, BUTTON[1] + BUTTON[3] // 2))
            self.hover_button()

            def back():
                form = self.form()
                return (form["active"] == form["hwnd"]
                        and form["focus"] == form["children"][0]["hwnd"])
            self.assertTrue(self.poll("the window active again", back),
                            "a click on the window makes it active with the focus on the button")
            return
        key, way = step.split()
        run(["xdotool", f"key{way}", key])
        if way == "down":
            self.held.add(key)
        else:
            self.held.discard(key)
        if step == "space down":
            # The pushed look, to compare the look at the end with.
            self.assertTrue(self.poll("the pushed look", lambda: not screen.same(
                screen.grab().crop(self.button_box), looks[self.RAISED])),
                "Space down pushes the button")
            looks[self.PRESSED] = self.settled_screen().crop(self.button_box)

    def presses(self, expected, seconds):
        """The presses seen in `seconds`, or until `expected` of them: each
        time the whole line shows, it is counted and wiped."""
        # The watch starts once the step's keys are handled, so that what
        # they make shows within it.
        self.handled()
        seen = 0
        deadline = time.monotonic() + seconds
        wait_for_more = time.monotonic() + TIMEOUT
        while True:
            if self.drawn(screen.grab()):
                seen += 1
                self.wipe()
                continue
            now = time.monotonic()
            if now > deadline and (seen >= expected or now > wait_for_more):
                return seen
            time.sleep(self.POLL_INTERVAL)

    def drawn(self, shot):
        return all(shot.getpixel(p) == (0, 0, 0) for p in self.line)

    def wipe(self):
        probe("invalidate", "Form1")
        wiped = self.poll("the line wiped", lambda: not any(
            screen.grab().getpixel(p) == (0, 0, 0) for p in self.line), timeout=5.0)
        self.assertTrue(wiped, "the line is drawn again as soon as it is wiped")

    @staticmethod
    def auto_repeat(on):
        display = Display()
        try:
            display.change_keyboard_control(
                auto_repeat_mode=X.AutoRepeatModeOn if on else X.AutoRepeatModeOff)
            display.sync()
        finally:
            display.close()


class Repaint(LinedrawSession):
    def draw(self, before, expected, what):
        self.press("mouse")
        return self.expect_change(before, expected, what)

    def test_invalidate_and_minimise_wipe_the_line(self):
        self.start_form()
        self.hover_button()
        clean = self.settled_screen()
        line = self.line_on_screen()
        self.draw(clean, line, "first press")

        probe("invalidate", "Form1")
        self.expect_change(clean, set(), "repaint after InvalidateRect with erase")
        self.draw(clean, line, "press after the repaint")

        probe("minimize", "Form1")
        self.poll("minimised", lambda: self.form()["iconic"])
        probe("restore", "Form1")
        self.poll("restored", lambda: not self.form()["iconic"])
        self.hover_button()
        restored = self.settled_screen()
        self.assertEqual(screen.diff(restored, clean) & line, set(),
                         "minimise and restore wipe the line")
        self.assertEqual(self.form()["focus"], self.form()["children"][0]["hwnd"],
                         "the button has the focus again")
        self.draw(restored, line, "press after minimise and restore")

    def test_resize_after_a_press_wipes_the_whole_line(self):
        """Shrinking the window well inside the line's extent and giving it its
        old size back repaints the whole client area: the line is gone, not
        only the part that was out of sight."""
        form = self.start_form()
        self.hover_button()
        clean = self.settled_screen()
        line = self.line_on_screen()
        self.draw(clean, line, "press before the resize")

        ow, oh = form["outer"][2], form["outer"][3]
        cw, ch = 200, 150  # the line leaves the area at client column 200
        probe("resize", "Form1", str(ow - FORM_CLIENT[0] + cw), str(oh - FORM_CLIENT[1] + ch))
        self.poll("shrunk", lambda: tuple(self.form()["client"][2:]) == (cw, ch))
        probe("resize", "Form1", str(ow), str(oh))
        self.poll("its old size", lambda: tuple(self.form()["client"][2:]) == FORM_CLIENT)
        self.hover_button()
        after = self.settled_screen()
        left = screen.diff(after, clean)
        self.assertFalse(left, f"after the resize the screen differs from the clean window "
                               f"in {describe(left)}; of those on the line: {describe(left & line)}")
        self.draw(after, line, "press after the resize")

    def test_shrunk_window_hides_that_part_of_the_line(self):
        form = self.start_form()
        # Client 200 x 150: the area is cut at client column 200 and row 150.
        ow, oh = form["outer"][2], form["outer"][3]
        cw, ch = 200, 150
        probe("resize", "Form1", str(ow - FORM_CLIENT[0] + cw), str(oh - FORM_CLIENT[1] + ch))
        self.poll("resized", lambda: tuple(self.form()["client"][2:]) == (cw, ch))
        self.origin = tuple(self.form()["client_origin"])
        # The pointer rests inside the window: parked in the screen's corner
        # of a fresh X screen, it made Wine miss the key press.
        run(["xdotool", "mousemove", *map(str, self.screen_of_client(cw - 5, 5))])
        before = self.settled_screen()
        # Keyboard press: the button is out of sight but still has the focus.
        self.assertEqual(self.form()["focus"], self.form()["children"][0]["hwnd"])
        self.expect_press_in_shrunk_window(before, cw, ch)


class Close(LinedrawSession):
    def test_closing_the_window_ends_with_status_0(self):
        ways = {
            "system menu Close": lambda: probe("close", "Form1"),
            "Alt+F4": lambda: run(["xdotool", "key", "--delay", "150", "alt+F4"]),
        }
        for way, close in ways.items():
            with self.subTest(way):
                self.start_form()
                self.hover_button()
                close()
                self.assertEqual(self.wait_exit(), 0, way)
                self.kill_wine()


class StartupError(LinedrawSession):
    """A program that cannot load its window: it must show the reason in a
    message box and end with status 217 whichever button closes the box."""

    def check_error_box(self, exe, text, answer_id):
        self.start(exe)
        tops, msgbox = self.message_box()
        # Also no crash dialog: the box is the only window on the desktop.
        self.assertEqual([(w["title"], w["pid"]) for w in tops],
                         [("linedraw", msgbox["pid"])], "the message box is the only window")
        self.check_box(msgbox, text)
        self.answer(msgbox, answer_id)
        self.assertEqual(self.wait_exit(), 217, f"exit status{self.ended_detail()}")


class MissingForm(StartupError):
    def stripped_exe(self):
        return self.exe_with("missing", lambda image: pelib.rename_rcdata(image, "TFORM1", "XFORM1"))

    def test_ok_exits_217(self):
        self.check_error_box(self.stripped_exe(), MISSING_FORM_TEXT, 1)

    def test_cancel_exits_217(self):
        self.check_error_box(self.stripped_exe(), MISSING_FORM_TEXT, 2)


class BadForm(StartupError):
    """Descriptions that exist but cannot be read or loaded. Each is built
    from the real one: the embedded bytes patched, or the readable text edited
    and compiled by the form tool, then written over the copy's resource."""

    # How each description's box is answered.
    ANSWERS = {"truncated": (OK, CANCEL), "wrong signature": (CANCEL,),
               "unknown property": (OK,), "unknown class": (CANCEL,)}

    def test_message_box_and_exit_217(self):
        self.assertTrue(ARGS.formtool and ARGS.form, "BadForm needs --formtool and --form")
        stream = pelib.rcdata(ARGS.exe, "TFORM1")
        self.assertEqual(stream[:4], b"TPF0")
        self.assertEqual(FORMS.compile(FORMS.text()), stream,
                         "the form tool makes the embedded stream from the readable text")
        for name, make, text in FORMS.bad_descriptions(stream):
            answers = self.ANSWERS[name]
            bad = make(stream)
            self.assertNotEqual(bad, stream, name)
            exe = self.exe_with(name.replace(" ", "-"),
                                lambda image: pelib.replace_rcdata(image, "TFORM1", bad))
            for answer in answers:
                with self.subTest(name, answer="OK" if answer == OK else "Cancel"):
                    try:
                        self.check_error_box(exe, text, answer)
                    finally:
                        self.kill_wine()


class ClickError(LinedrawSession):
    """A description without the drawing area: the window comes up, and each
    press fails in the click handler. Each failure shows one box; OK gives the
    window back as it was, with the keyboard working at once; Cancel ends the
    program with 217. (On the 32-bit build this is also an exception thrown in
    a click and unwound through the toolchain's unwinder.)"""

    def exe_without_paintbox(self):
        self.assertTrue(ARGS.formtool and ARGS.form, "ClickError needs --formtool and --form")
        stream = FORMS.without_object("PaintBox1")
        self.assertNotIn(b"PaintBox1", stream)
        return self.exe_with("no-paintbox",
                             lambda image: pelib.replace_rcdata(image, "TFORM1", stream))

    def press_and_answer(self, how, answer_id):
        """One press that fails: exactly one box, with the text; answered."""
        self.press(how)
        _, msgbox = self.message_box()
        self.check_box(msgbox, CLICK_ERROR_TEXT)
        self.assertEqual(msgbox["pid"], self.form_window["pid"], "the program's own box")
        # One box per press, not one now and another behind it: a second
        # one would be up once the program has handled the press.
        self.handled()
        self.assertEqual(len(self.message_boxes()[1]), 1, f"one box for one press by {how}")
        self.answer(msgbox, answer_id)

    def test_each_press_one_box_and_the_window_back(self):
        self.exe = self.exe_without_paintbox()
        self.start(self.exe)
        self.form_window = self.form()
        self.origin = tuple(self.form_window["client_origin"])
        button = self.form_window["children"][0]["hwnd"]
        self.hover_button()
        clean = self.settled_screen()

        for n, how in enumerate(("Return", "mouse", "Return", "space", "Return"), 1):
            with self.subTest(press=n, how=how):
                self.press_and_answer(how, OK)

                def given_back():
                    tops, boxes = self.message_boxes()
                    forms = [w for w in tops if w["title"] == "Form1"]
                    return (not boxes and len(forms) == 1 and forms[0]["active"] == forms[0]["hwnd"]
                            and forms[0]["focus"] == button)
                if not self.poll("the window back after OK", given_back, timeout=5.0):
                    state = [(w["title"], w["active"], w["focus"]) for w in self.windows()["windows"]]
                    self.fail(f"after OK on the box of press {n} ({how}) the window is not active "
                              f"with the focus on the button ({button}): {state}")
                # Back where it was: the pointer too, so the screen can be
                # compared with the one before the first press.
                self.hover_button()
                now = self.settled_screen()
                changed = screen.diff(now, clean)
                self.assertFalse(changed, f"the window changed: {describe(changed)}")

        self.press_and_answer("Return", CANCEL)
        self.assertEqual(self.wait_exit(), 217, "Cancel ends the program with 217")


def vm_rss(pid):
    """The resident memory of a process, in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for process {pid}")


class Soak(LinedrawSession):
    def program_pid(self):
        # The Wine loader becomes the Windows process: same Linux process,
        # command line rewritten to the program's. (Looking it up by name
        # could find another sandbox's copy of the program.)
        with open(f"/proc/{self.proc.pid}/cmdline", "rb") as f:
            cmdline = f.read()
        self.assertIn(os.path.basename(ARGS.exe).encode(), cmdline)
        return self.proc.pid

    def press_many(self, n):
        """n presses by the probe; the time they took. Each press is counted
        once the program has handled it (see probe press)."""
        result = probe("press", "Form1", str(n), timeout=SOAK_CHUNK_TIMEOUT)
        self.assertEqual(result["clicks"], n, f"presses handled: {result}")
        return result["seconds"]

    def test_presses_in_a_row_keep_memory_and_line(self):
        self.start_form()
        self.hover_button()
        clean = self.settled_screen()
        line = self.line_on_screen()
        pid = self.program_pid()

        # One-time allocations (first paint of a line, caches) come first.
        self.press_many(SOAK_WARMUP)
        before = vm_rss(pid)
        # In chunks, so that a leak fails the test as soon as it shows rather
        # than after all the presses (a DC leak also makes each press slower).
        seconds, done, peak = 0.0, 0, before
        while done < SOAK_PRESSES:
            seconds += self.press_many(SOAK_CHUNK)
            done += SOAK_CHUNK
            self.assertIsNone(self.proc.poll(), "the program is still running")
            now = vm_rss(pid)
            peak = max(peak, now)
            self.assertLessEqual(now - before, SOAK_MEMORY_SLACK,
                                 f"resident memory grew from {before // 1024} KiB to "
                                 f"{now // 1024} KiB after {done} presses")
        after = vm_rss(pid)
        print(f"\nsoak: {done} presses in {seconds:.1f} s "
              f"({1000 * seconds / done:.2f} ms each); resident memory "
              f"{before // 1024} KiB before, {after // 1024} KiB after, "
              f"{peak // 1024} KiB at most", file=sys.stderr)
        self.assertLessEqual(after - before, SOAK_MEMORY_SLACK)
        self.expect_change(clean, line, "the line after the soak")

        # One more, by the keyboard, on a wiped area.
        probe("invalidate", "Form1")
        self.expect_change(clean, set(), "repaint after InvalidateRect with erase")
        self.press("space")
        after_press = self.expect_change(clean, line, "a press after the soak")
        for p in line:
            self.assertEqual(after_press.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        self.assertIsNone(self.proc.poll(), "the program is still running")


def main():
    global ARGS, FORMS, WINE_TIMEOUT
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--formtool", help="the form tool, for the BadForm group")
    parser.add_argument("--form", help="the readable description, for the BadForm group")
    parser.add_argument("--wine", default=os.environ.get("E2E_WINE", "wine"))
    ARGS, rest = parser.parse_known_args()
    with open(shutil.which(ARGS.wine) or ARGS.wine, "rb") as f:
        if f.read(5) == b"\x7fELF\x01":
            WINE_TIMEOUT = TIMEOUT * EMULATED_TIMEOUT_FACTOR
    LinedrawSession.TIMEOUT = WINE_TIMEOUT
    FORMS = FormTool(ARGS.formtool, ARGS.form, TIMEOUT)
    for tool in ("xdotool",):
        if not shutil.which(tool):
            sys.exit(f"test_linedraw: {tool} is not installed")
    machine = pelib.machine_name(pelib.load(ARGS.exe))
    print(f"test_linedraw: {ARGS.exe} ({machine}) under {ARGS.wine} "
          f"on {os.environ.get('DISPLAY')}", flush=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
