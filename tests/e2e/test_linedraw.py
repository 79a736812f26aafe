#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""End-to-end tests of linedraw.exe on a real Win32 implementation: the
behaviours every screen shares (tests/behaviour/behaviours.py) with this
suite's session as their driver, and what only Windows has (the window's
styles, the caption's icon and close button, a soak of presses).

Run inside wine-sandbox.sh, which provides a private X screen and Wine prefix:

    wine-sandbox.sh -- python3 test_linedraw.py --exe linedraw.exe --probe e2e_probe.exe \
        [--formtool formtool --form unit1.form] [GROUP | -k NAME]

(StartupError and ClickError need the form tool and the readable
description; the others don't.)

Input is real X input (xdotool); results are read from screenshots of the X
screen, where the Wine virtual desktop makes Win32 screen coordinates equal to
screenshot pixels, and from the probe program, which reads window state
through the Windows API under the same Wine.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
import behaviours  # noqa: E402
import pe as pelib  # noqa: E402
from driver import Driver  # noqa: E402
from form import BUTTON, FORM_CLIENT, FORM_OUTER_TOPLEFT, FormTool  # noqa: E402
import session  # noqa: E402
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


def rgb_of_colorref(c):
    return (c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)


HOLDER = None
PINGER = None  # the tests' own connection to the X screen, for pings


def x_windows_titled(name, parent=None):
    """The X windows whose WM_NAME is `name`: Wine names each window's X
    window after it, in the virtual desktop too. Found by the title alone,
    not by the process that was started: Wine 10's loader starts the program
    in a process of its own, whose id is the window's _NET_WM_PID."""
    parent = parent or PINGER.root
    try:
        children = parent.query_tree().children
    except xerror.XError:  # gone meanwhile
        return []
    found = []
    for win in children:
        try:
            if win.get_wm_name() == name:
                found.append(win)
        except xerror.XError:
            continue
        found += x_windows_titled(name, win)
    return found


# A line of Wine's own on standard error: its debug channels'
# ("0024:err:module:..."), which WINE_ERRORS_ENV turns on for err.
WINE_LINE = re.compile(r"^[0-9a-f]{4,8}:(err|fixme|warn|trace):")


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


class LinedrawSession(behaviours.Checks, Driver, unittest.TestCase):
    """The behaviours' driver under Wine. Each test starts its own program
    and kills every Wine process of the prefix when it ends, whatever
    happened."""

    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.1
    LACKS = {
        "test_button_looks_like_a_push_button":
            "the button is the system's own control, in the visual style the program's "
            "manifest asks for (Common Controls 6): Wine's theme draws it flat, white with "
            "a blue edge, not raised with light and shadow",
    }
    # Wine draws the captions without font smoothing here: crisp glyphs.
    smooth_text = False
    CLOSE_WAYS = {
        "system menu Close": "the window menu's Close, as the probe posts it",
        "alt+F4": "Alt+F4 on the window",
    }
    front = None  # the probe's window that takes the keyboard (take_keyboard)

    def setUp(self):
        self.proc = None
        self.stderr_path = None
        self.keys_down, self.mouse_is_down = set(), False
        self.tmp = tempfile.mkdtemp(prefix="linedraw-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.stop)

    @property
    def forms(self):
        """The form tool and the readable description."""
        self.assertTrue(ARGS.formtool and ARGS.form, "this group needs --formtool and --form")
        return FORMS

    # -- the program -----------------------------------------------------------

    def description(self):
        return pelib.rcdata(ARGS.exe, "TFORM1")

    def program_with(self, variant, stream):
        """A copy of the program with `stream` written over its description,
        or its description renamed away when None; same file name, so that
        the message box's caption is the same title."""
        if stream is None:
            return self.exe_with(variant, lambda image: pelib.rename_rcdata(image, "TFORM1", "XFORM1"))
        return self.exe_with(variant, lambda image: pelib.replace_rcdata(image, "TFORM1", stream))

    def exe_with(self, variant, patch):
        """A copy of the program, its image as `patch` returns it."""
        folder = os.path.join(self.tmp, variant)
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, os.path.basename(ARGS.exe))
        with open(ARGS.exe, "rb") as f:
            image = patch(f.read())
        with open(exe, "wb") as f:
            f.write(image)
        return exe

    def start(self, exe=None, env=None):
        self.stderr_path = os.path.join(self.tmp, f"stderr-{time.monotonic_ns()}")
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([ARGS.wine, exe or ARGS.exe], stdout=subprocess.DEVNULL,
                                         stderr=err, env={**WINE_ERRORS_ENV, **(env or {})})

    def start_form(self, exe=None, env=None):
        """Starts the program; the screen once the program has handled its
        start. The first listing can come while the program is still in
        ShowWindow, the window visible but not yet active, its button not
        yet focused. The pointer rests on the button: parked in the screen's
        corner of a fresh X screen, it made Wine miss key presses."""
        self.start(exe, env)
        self.origin = tuple(self.form()["client_origin"])
        self.hover_button()
        # The first paint settled before anything is compared with it.
        self.settled_screen()
        self.assertTrue(self.poll("the window active", self.has_keyboard), "Form1 is active")
        return self.settled_screen()

    def ended_detail(self):
        if not self.stderr_path:
            return ""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f"; its standard error (Wine's errors included): {f.read()!r}"

    def stderr(self):
        """What the program wrote on standard error: Wine's own lines, its
        errors turned on for every run, left out."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return "".join(line for line in f if not WINE_LINE.match(line))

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
        forms = x_windows_titled("Form1")
        self.assertEqual(len(forms), 1,
                         f"one X window Form1 on the X screen{self.ended_detail()}")
        self.assertTrue(PINGER.ping(forms[0], WINE_TIMEOUT),
                        f"the program answers a ping{self.ended_detail()}")
        self.look("handled", "Form1")
        self.assertTrue(PINGER.ping(forms[0], WINE_TIMEOUT),
                        f"the program answers a ping after painting{self.ended_detail()}")

    def settled_screen(self):
        """A screenshot of the screen once the program has handled what was
        sent to it and the screen has stopped changing. (Not while the window
        is minimised: it has nothing to paint then.)"""
        if self.proc and self.proc.poll() is None:
            self.handled()
        return super().settled_screen()

    def stop(self):
        """Killing the program's Wine process ends the Windows process with
        it. The prefix's own services (wineserver, the desktop) stay for the
        next test: a program started while the server restarts can hang.
        Done once its windows are gone, from the X screen too, so that the
        next program's window is the only one of its title there."""
        self.end_front()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait(timeout=WINE_TIMEOUT)
        self.proc = None
        # A test that failed half-way leaves no key or button held down for
        # the next: the X server would repeat the key into its program.
        for key in list(self.keys_down):
            self.key_up(key)
        if self.mouse_is_down:
            self.mouse_up()
        self.assertTrue(self.poll("the program's windows to go", lambda: not self.windows()["windows"]
                                  and not x_windows_titled("Form1")), "the program's windows went")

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
        and killed, and five runs of the start-up errors, saw none. So a
        failed request is asked once more before the test fails; the first
        failure is told on standard error, with Wine's errors."""
        try:
            return probe(*args)
        except AssertionError as first:
            print(f"probe {' '.join(args)}, asked again: {first}", file=sys.stderr)
            time.sleep(self.POLL_INTERVAL)
            return probe(*args)

    def form(self):
        """The one window titled Form1, once it is shown. The background's
        colour is the system's button face, as the probe reads it."""
        def find():
            state = self.windows()
            forms = [w for w in state["windows"] if w["title"] == "Form1"]
            return (state, forms) if forms else None
        found = self.poll("the window", find)
        self.assertTrue(found, "no window titled Form1 appeared")
        state, forms = found
        self.assertEqual(len(forms), 1, "exactly one window titled Form1")
        self.face = rgb_of_colorref(state["btnface"])
        return forms[0]

    # -- the window --------------------------------------------------------------

    def has_keyboard(self):
        form = self.form()
        return form["active"] == form["hwnd"]

    def button_has_the_focus(self):
        form = self.form()
        return form["focus"] == form["children"][0]["hwnd"]

    def wipe(self, clean):
        probe("invalidate", "Form1")
        return self.expect_change(clean, set(), "a repaint after InvalidateRect with erase")

    def hide_and_show(self):
        """Minimised and restored by the window menu's commands."""
        probe("minimize", "Form1")
        self.assertTrue(self.poll("minimised", lambda: self.form()["iconic"]), "minimised")
        probe("restore", "Form1")
        self.assertTrue(self.poll("restored", lambda: not self.form()["iconic"]), "restored")
        self.hover_button()
        self.assertTrue(self.poll("the window active", self.has_keyboard), "active again")
        self.assertTrue(self.button_has_the_focus(), "the button has the focus again")

    def resize_client(self, width, height):
        """A new outer size, the top-left corner kept; the pointer rests in
        the client area (see start_form), on the button if it still shows."""
        form = self.form()
        ow, oh = form["outer"][2], form["outer"][3]
        cw, ch = form["client"][2], form["client"][3]
        probe("resize", "Form1", str(ow - cw + width), str(oh - ch + height))
        self.assertTrue(self.poll("the new size",
                                  lambda: tuple(self.form()["client"][2:]) == (width, height)),
                        f"the client area is {width} x {height}")
        self.origin = tuple(self.form()["client_origin"])
        cx, cy = BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2
        if cx < width and cy < height:
            self.hover_button()
        else:
            self.mouse_move(*self.screen_of_client(width - 5, 5))

    def close(self, way):
        if way == "system menu Close":
            probe("close", "Form1")
        else:
            self.key(way)

    def take_keyboard(self):
        """The probe's own window, in the screen's top-left corner, made the
        active one."""
        self.front = subprocess.Popen([ARGS.wine, ARGS.probe, "front"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True, env=WINE_ERRORS_ENV)
        line = self.front.stdout.readline()
        self.assertIn("front", line, "the probe's window came up")
        self.assertTrue(self.poll("another window active", lambda: not self.has_keyboard()),
                        "the window is still active")
        # Wine's theme draws the button under the pointer lit (its "hot"
        # look); a button that lets go of the mouse with the keyboard loses
        # that look until the pointer next moves. The pointer moved off the
        # button and back, it rests there as when the window started.
        self.mouse_move(*self.resting_place())
        self.hover_button()

    def resting_place(self):
        """A place on the window away from the button and the drawing area."""
        return self.screen_of_client(BUTTON[0] // 2, BUTTON[1] + BUTTON[3] // 2)

    def end_front(self):
        if self.front:
            self.front.kill()
            self.front.wait(timeout=WINE_TIMEOUT)
            self.front.stdout.close()
            self.front = None

    def give_keyboard_back(self):
        """The probe's window gone and a click on the window, away from the
        button and the drawing area."""
        self.end_front()
        self.click_at(*self.resting_place())
        self.hover_button()
        self.assertTrue(self.poll("the window active again",
                                  lambda: self.has_keyboard() and self.button_has_the_focus()),
                        "a click on the window makes it active with the focus on the button")

    @staticmethod
    def auto_repeat(on):
        display = Display()
        try:
            display.change_keyboard_control(
                auto_repeat_mode=X.AutoRepeatModeOn if on else X.AutoRepeatModeOff)
            display.sync()
        finally:
            display.close()

    # -- input -------------------------------------------------------------------

    # Wine misses a click whose press and release come at once: each of
    # the pointer's steps is given a moment before the next.
    def mouse_move(self, x, y):
        run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.15)

    def mouse_down(self):
        run(["xdotool", "mousedown", "1"])
        self.mouse_is_down = True
        time.sleep(0.15)

    def mouse_up(self):
        run(["xdotool", "mouseup", "1"])
        self.mouse_is_down = False

    def key_down(self, name):
        run(["xdotool", "keydown", name])
        self.keys_down.add(name)

    def key_up(self, name):
        run(["xdotool", "keyup", name])
        self.keys_down.discard(name)

    def hover_button(self):
        run(["xdotool", "mousemove", *map(str, self.button_centre())])

    # -- message boxes -------------------------------------------------------

    def message_boxes(self):
        """(every top-level window, the message boxes among them)."""
        tops = self.windows()["windows"]
        return tops, [w for w in tops if w["class"] == "#32770"]

    def message_box(self):
        """The one message box, as the probe lists it, once it is up."""
        def box():
            tops, boxes = self.message_boxes()
            return boxes if boxes else None
        boxes = self.poll("the message box", box)
        self.assertTrue(boxes, "no message box appeared")
        self.assertEqual(len(boxes), 1, "exactly one message box")
        return boxes[0]

    def boxes_open(self):
        return len(self.message_boxes()[1])

    def box_text(self, box):
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(len(texts), 1, f"one text in the box: {texts}")
        return texts[0]

    @staticmethod
    def buttons_of(box):
        """The box's visible buttons, left to right."""
        return sorted((c for c in box["children"] if c["class"].lower() == "button" and c["visible"]),
                      key=lambda c: c["rect"][0])

    def box_buttons(self, box):
        return [c["text"].replace("&", "") for c in self.buttons_of(box)]

    def answer(self, box, how):
        if how in ("OK", "Cancel"):
            button = [c for c in self.buttons_of(box) if c["text"].replace("&", "") == how][0]
            x, y, w, h = button["rect"]
            ox, oy = box["client_origin"]
            self.click_at(ox + x + w // 2, oy + y + h // 2)
        elif how == "close":
            # The caption's close button: its right end, half-way between
            # the frame's top and the client area's.
            ox, oy = box["client_origin"]
            self.click_at(ox + box["client"][2] - 10, (box["outer"][1] + oy) // 2)
        else:
            self.key(how)

    def check_box_is_the_programs(self, box):
        """The box's title is the program's, its buttons the standard OK and
        Cancel (ids 1 and 2)."""
        self.assertEqual(box["title"], "linedraw")
        self.assertEqual([(c["text"].replace("&", ""), c["id"]) for c in self.buttons_of(box)],
                         [("OK", OK), ("Cancel", CANCEL)])

    def check_startup_box(self, box):
        self.check_box_is_the_programs(box)
        # No crash dialog either: the box is the only window on the desktop.
        tops = self.windows()["windows"]
        self.assertEqual([(w["title"], w["pid"]) for w in tops], [("linedraw", box["pid"])],
                         "the message box is the only window")

    def check_click_box(self, box):
        self.check_box_is_the_programs(box)
        forms = [w for w in self.windows()["windows"] if w["title"] == "Form1"]
        self.assertEqual([w["pid"] for w in forms], [box["pid"]], "the program's own box")

    def check_after_box(self):
        self.assertTrue(self.poll("the focus on the button", self.button_has_the_focus),
                        "the button has the focus again")
        # Back where it was: the pointer too, as before the first press.
        self.hover_button()


class Window(behaviours.Window, LinedrawSession):
    def test_geometry_captions_and_focus(self):
        self.start_form()
        form = self.form()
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

    def test_caption_shows_the_program_icon(self):
        """The small icon in the caption is the program's 16 x 16 image over
        the caption's colour, not Wine's default icon. (A probe cannot read
        another process's window icon under Wine: this is what a person sees.)"""
        shot = self.start_form()
        form = self.form()
        icon = pelib.icon_images(pelib.load(ARGS.exe))[16]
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
        shot = self.start_form()
        form = self.form()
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


class Press(behaviours.Press, LinedrawSession):
    pass


class Keys(behaviours.Keys, LinedrawSession):
    # Each row ends with the keyboard still working: Space presses once.
    ROWS = {row: steps + [("down", "space"), "pressed", ("up", "space"), "drawn"]
            for row, steps in behaviours.Keys.ROWS.items()}

    def step(self, step, clean):
        """The behaviours' steps, and what Windows says of the window's
        state: a pressed button keeps the mouse until it is let go; a press
        leaves it raised, letting go of the mouse, with the window active,
        the focus on the button and no menu opened by the Alt key."""
        super().step(step, clean)
        if step in ("still pressed", "drawn"):
            form = self.form()
            button = form["children"][0]["hwnd"]
            pressed = step == "still pressed"
            self.assertEqual(form["capture"], button if pressed else "0x0",
                             "the mouse is captured by the button only while it is pressed")
            self.assertFalse(form["menu_mode"], "no menu is open")
            self.assertEqual(form["active"], form["hwnd"], "the window is active")
            self.assertEqual(form["focus"], button, "the button has the focus")


class Repaint(behaviours.Repaint, LinedrawSession):
    pass


class Close(behaviours.Close, LinedrawSession):
    pass


class StartupError(behaviours.StartupError, LinedrawSession):
    pass


class ClickError(behaviours.ClickError, LinedrawSession):
    pass


def vm_rss(pid):
    """The resident memory of a process, in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for process {pid}")


class Soak(LinedrawSession):
    def program_pid(self):
        """The Linux process of the Windows program: the one its window on
        the X screen names. Wine 8's loader becomes it (same process, its
        command line rewritten to the program's); Wine 10's starts it in a
        process of its own. (Looking it up by name could find another
        sandbox's copy of the program.)"""
        forms = x_windows_titled("Form1")
        self.assertEqual(len(forms), 1, "one X window Form1")
        owner = forms[0].get_full_property(PINGER.atom("_NET_WM_PID"), X.AnyPropertyType)
        self.assertTrue(owner, "the window names its process")
        pid = int(owner.value[0])
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmdline = f.read()
        self.assertIn(os.path.basename(ARGS.exe).encode(), cmdline)
        return pid

    def press_many(self, n):
        """n presses by the probe; the time they took. Each press is counted
        once the program has handled it (see probe press)."""
        result = probe("press", "Form1", str(n), timeout=SOAK_CHUNK_TIMEOUT)
        self.assertEqual(result["clicks"], n, f"presses handled: {result}")
        return result["seconds"]

    def test_presses_in_a_row_keep_memory_and_line(self):
        clean = self.start_form()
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
        self.wipe(clean)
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
    parser.add_argument("--formtool", help="the form tool, for the StartupError and ClickError groups")
    parser.add_argument("--form", help="the readable description, for the StartupError and ClickError groups")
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
