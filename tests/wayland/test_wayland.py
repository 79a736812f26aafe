#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""End-to-end tests of the native program on its Wayland back end.

Run inside wayland-sandbox.sh, which provides a private headless compositor
(sway, drawn by the CPU) that floats every window at its own size:

    wayland-sandbox.sh -- python3 test_wayland.py --exe build/linux/src/linedraw \\
        --input build/linux/tests/wayland/virtual_input --formtool formtool \\
        --form src/unit1.form [GROUP | -k NAME]

The groups Window, Press, Keys, Repaint, Close, StartupError and
ClickError are the program's behaviour on every screen (tests/behaviour),
with Session as their Wayland driver, and what only Wayland has beside
them. Input is real input through the compositor's seat (a virtual
pointer and keyboard, tests/support/virtual_input.py), results are read
from screenshots of the output (grim) and from what the compositor knows
of the program's windows (swaymsg). What only X has (window properties,
grabs, a window covered and uncovered, which the compositor keeps to
itself on Wayland) is the X11 suite's alone.

A look at the screen for a settled state or for "nothing happens" comes
once the program has handled what was sent to it: Wayland offers a test no
ping of the program, so the test waits until the program sleeps in poll
with nothing unread on its sockets either way (tests/support/idle.py).
Nothing here waits a fixed time for the program.
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
import behaviours  # noqa: E402
import idle  # noqa: E402
import screen  # noqa: E402
import sway as compositor  # noqa: E402
from elf_resources import replace_resource  # noqa: E402
from native_modules import foreign_libraries  # noqa: E402
from form import AREA, BUTTON, CLICK_ERROR_TEXT, FORM_CLIENT, LINE, FormTool  # noqa: E402
from behaviours import luminance, ring  # noqa: E402
from button_checks import BOX_TEXT_WIDTH, ButtonChecks  # noqa: E402
from driver import Driver  # noqa: E402
from native_driver import NativeProgram  # noqa: E402
from screen_reader import ScreenReaderChecks  # noqa: E402
from sway import Sway, SwayDriver  # noqa: E402
from mutter import Mutter  # noqa: E402
from kwin import KWin  # noqa: E402
from virtual_input import VirtualInput  # noqa: E402

ARGS = None
FORMS = None
INPUT = None  # the one virtual pointer and keyboard of the run (sway's)
DESKTOP = None  # the compositor's driver, for the Desktop group
DESKTOP_ENV = None  # the program's environment there

# The desktop entry's id, which the window's app id names so that the
# desktop shows the entry's icon and name for it.
APP_ID = "io.github.linedraw.linedraw"
# The edge of a raised button (the bottom and right of its bevel).
BEVEL_DARK = (105, 105, 105)

TIMEOUT = 20.0
# How long "nothing happens" is watched for after input that the compositor
# answers itself (a maximise, a frame's button): the program's being idle
# says nothing of when the compositor has read the input.
COMPOSITOR_QUIET = 4.0
# The virtual keyboard's names for the modifiers of a key combination.
MODIFIERS = {"alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L"}


class Session(NativeProgram, behaviours.Checks, Driver, unittest.TestCase):
    """The Wayland driver of the behaviour suite (tests/behaviour), under
    sway: each test starts its own program and ends it when it ends,
    whatever happened; its standard error is kept for the checks. Places
    are in the output's device pixels: the compositor's layout times the
    output's scale (1 but in the scale groups)."""

    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.05
    exe = property(lambda self: ARGS.exe)
    LACKS = {
        "test_hidden_and_shown_wipe_the_line":
            "a Wayland window is told nothing when it is hidden and shown again (sway has no "
            "minimise, and xdg-shell no minimised state): the compositor shows the window's "
            "last picture again, and nothing asks the program for a repaint",
    }
    CLOSE_WAYS = {
        "the compositor's close": "what a desktop's close button or shortcut does: the "
                                  "compositor asks the program to close (xdg_toplevel.close)",
    }

    def setUp(self):
        self.proc = None
        self.view = None
        self.forms = FORMS
        self.tmp = tempfile.mkdtemp(prefix="linedraw-wayland-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.sway = Sway()
        self.addCleanup(self.stop)
        self.addCleanup(INPUT.release_all)
        _, w, h, self.scale = self.sway.output()
        INPUT.extent = (w, h)
        # The pointer rests in the output's corner, off every window.
        INPUT.move(0, 0)

    # -- the program ---------------------------------------------------------

    def windows_of(self, pid):
        return self.sway.views(pid)

    @staticmethod
    def window_label(view):
        return view["name"]

    def stop(self):
        self.view = None
        super().stop()

    # -- the windows ---------------------------------------------------------

    def windows(self):
        return self.sway.views(self.proc.pid)

    def window(self, title):
        """The program's one window titled `title`, once it is shown and
        has the keyboard; the view (a tree node of the compositor)."""
        def find():
            found = [v for v in self.windows() if v["name"] == title]
            return found if found and found[0]["visible"] else None
        found = self.poll(f"the window {title!r}", find)
        self.assertTrue(found, f"no window titled {title!r} appeared")
        self.assertEqual(len(found), 1, f"exactly one window titled {title!r}")
        con_id = found[0]["id"]
        self.assertTrue(self.poll(f"{title!r} to have the keyboard", lambda: self.focused_on(con_id)),
                        f"{title!r} has the keyboard")
        return self.sway.view(con_id)

    def focused_on(self, con_id):
        focused = self.sway.focused()
        return focused is not None and focused["id"] == con_id

    def has_keyboard(self):
        return self.focused_on(self.view["id"])

    def form(self):
        return self.window("Form1")

    def refresh(self):
        """The main window's place, read again (after a move or resize):
        `place` in the compositor's layout, `origin` in device pixels."""
        self.view = self.sway.view(self.view["id"])
        self.place = self.sway.client_origin(self.view)
        self.origin = (self.device(self.place[0]), self.device(self.place[1]))
        return self.view

    def handled(self):
        """Returns once the program has handled everything sent to it so
        far and the compositor has read what it answered."""
        self.assertTrue(idle.wait_idle(self.proc.pid, TIMEOUT),
                        f"the program handled its input and went back to waiting{self.ended_detail()}")

    def grab(self):
        return compositor.grab()

    def settled_screen(self):
        if self.proc and self.proc.poll() is None:
            self.handled()
        return super().settled_screen()

    def start_form(self, exe=None, env=None):
        self.start(exe, env)
        self.view = self.form()
        return self.placed()

    def placed(self):
        """A settled screenshot once the compositor has placed the main
        window for good: the window's place read before and after the
        screenshot agree (the first reads after it maps may still have
        the place before its title bar was added)."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            self.refresh()
            before = self.place
            shot = self.settled_screen()
            view = self.refresh()
            if self.place == before:
                self.frame = (view["rect"]["width"] - view["window_rect"]["width"],
                              view["rect"]["height"] - view["window_rect"]["height"]
                              + view["deco_rect"]["height"])
                return shot
            self.assertLess(time.monotonic(), deadline, "the window's place settled")

    # -- input ---------------------------------------------------------------

    def mouse_move(self, x, y):
        """To the device pixel (x, y): the layout's pixel it is in."""
        INPUT.move(int(x // self.scale), int(y // self.scale))

    def mouse_down(self):
        INPUT.mousedown()

    def mouse_up(self):
        INPUT.mouseup()

    def key_down(self, name):
        INPUT.keydown(MODIFIERS.get(name, name))

    def key_up(self, name):
        INPUT.keyup(MODIFIERS.get(name, name))

    def auto_repeat(self, on):
        # 25 a second is the compositor's own rate.
        self.sway.command(f"input type:keyboard repeat_rate {25 if on else 0}")

    # -- the window, as the compositor changes it ----------------------------

    def resize_client(self, width, height):
        """The window made `width` x `height` by the compositor, as a drag
        of its edge would make it; returns once the program's surface has
        that size."""
        # The compositor's size counts its border and title bar, as read
        # from the window at rest (a read during a resize may find the
        # frame's new size with the window's old one).
        frame_w, frame_h = self.frame
        self.sway.on(self.view, f"resize set width {width + frame_w} px height {height + frame_h} px")

        self.assertTrue(self.poll("the new size", lambda: self.sway.client_size(self.refresh())
                                  == (width, height)), f"the window is {width} x {height}")
        # Done once the program has answered: the compositor's layout has
        # the new size at once, before the program has committed a surface
        # of that size, and a second resize asked for meanwhile, back to the
        # size the surface still has, is no change to the compositor and
        # never reaches the program.
        self.handled()

    def wipe(self, clean):
        """A repaint of the whole client area: the window made one pixel
        wider and back, which the program draws afresh each time."""
        w, h = FORM_CLIENT
        self.resize_client(w + 1, h)
        self.resize_client(w, h)
        return self.expect_change(clean, set(), "the window after a resize and back")

    def close(self, way):
        self.sway.on(self.view, "kill")

    def take_keyboard(self):
        """The seat's focus moved off the window (to its workspace), as
        when the user turns to another window."""
        self.sway.on(self.view, "focus")
        self.sway.command("focus parent")
        self.assertTrue(self.poll("the window to lose the keyboard", lambda: not self.has_keyboard()))

    def give_keyboard_back(self):
        self.sway.on(self.view, "focus")
        self.assertTrue(self.poll("the window to have the keyboard again", self.has_keyboard))

    # -- the back end's message box ------------------------------------------
    # The program's window titled with its name. Nothing on Wayland tells
    # its text or its buttons' captions but their pixels: its two buttons
    # are found on the screen by their bevels, its text by its lines of
    # ink (the text itself is read over AT-SPI, in the Accessibility group).

    def message_box(self):
        return self.window("linedraw")

    def boxes_open(self):
        return sum(1 for v in self.windows() if v["name"] == "linedraw")

    def box_button_places(self, box, shot):
        """The box's buttons, left to right, as (left, top, right, bottom)
        on the screen: each raised button's bottom edge is a dark run of
        its width with a dark column up from its right end."""
        ox, oy = self.sway.client_origin(box)
        w, h = self.sway.client_size(box)
        found = []
        for y in range(h - 1, 0, -1):
            x = 0
            while x < w:
                if shot.getpixel((ox + x, oy + y)) != BEVEL_DARK:
                    x += 1
                    continue
                start = x
                while x < w and shot.getpixel((ox + x, oy + y)) == BEVEL_DARK:
                    x += 1
                right = x - 1
                if x - start < 40:
                    continue
                top = y
                while top > 0 and shot.getpixel((ox + right, oy + top - 1)) == BEVEL_DARK:
                    top -= 1
                if y - top >= 15 and not any(b[0] <= ox + start < b[2] for b in found):
                    found.append((ox + start, oy + top, ox + right + 1, oy + y + 1))
            if len(found) == 2:
                break
        return sorted(found)

    def box_parts(self, box, shot=None):
        """The box's two buttons' places by name, OK first as laid out."""
        buttons = self.box_button_places(self.sway.view(box["id"]), shot or self.settled_screen())
        self.assertEqual(len(buttons), 2, f"two buttons: {buttons}")
        return dict(zip(("OK", "Cancel"), buttons))

    def check_box_says(self, box, text):
        """What the box's pixels tell: two buttons, OK focused, and the
        text's lines of ink above them, wrapped when it is wider than the
        box's text, one line when it is short."""
        shot = self.settled_screen()
        parts = self.box_parts(box, shot)
        ox, oy = self.sway.client_origin(box)
        w, _ = self.sway.client_size(box)
        top_of_buttons = min(b[1] for b in parts.values())
        rows = [any(luminance(shot.getpixel((ox + x, y))) < 160 for x in range(w))
                for y in range(oy, top_of_buttons)]
        lines = sum(1 for i, r in enumerate(rows) if r and (i == 0 or not rows[i - 1]))
        self.assertGreaterEqual(lines, 1, "the text is drawn")
        # The font's characters are 5 to 9 pixels wide.
        if 5 * len(text) > BOX_TEXT_WIDTH:
            self.assertGreaterEqual(lines, 2, "a text wider than the box is wrapped")
        elif 9 * len(text) < BOX_TEXT_WIDTH:
            self.assertEqual(lines, 1, "a short text is one line")

        def mark_ink(name):
            l, t, r, b = parts[name]
            return sum(1 for x, y in ring(r - l, b - t, 3) if luminance(shot.getpixel((l + x, t + y))) < 100)
        self.assertGreater(mark_ink("OK"), 20, "OK has the focus mark")
        self.assertEqual(mark_ink("Cancel"), 0, "Cancel has no focus mark")

    def answer(self, box, how):
        """A click on a button, the compositor's close (xdg_toplevel.close,
        what the box's title bar's close button does), or a key, once the
        box has the keyboard (a click on Form1 may have taken it there)."""
        if how == "close":
            self.sway.on(box, "kill")
        elif how in ("OK", "Cancel"):
            l, t, r, b = self.box_parts(box)[how]
            self.click_at((l + r) // 2, (t + b) // 2)
        else:
            self.sway.on(box, "focus")
            self.assertTrue(self.poll("the box to have the keyboard", lambda: self.focused_on(box["id"])))
            self.key(how)

    def check_startup_box(self, box):
        self.assertEqual([v["name"] for v in self.windows()], ["linedraw"],
                         "the box is the program's only window")

    def check_click_box(self, box):
        self.assertEqual(sorted(v["name"] for v in self.windows()), ["Form1", "linedraw"])
        # Off Form1's button, so that a click on it reaches Form1.
        self.sway.on(box, "move position 0 0")
        self.assertTrue(self.poll("the box moved", lambda: self.sway.view(box["id"])["rect"]["x"] == 0))

    def check_after_box(self):
        # The pointer off the window, as at the start.
        INPUT.move(0, 0)

    def after_answer(self, answer):
        """For the Accessibility groups: True once Cancel has ended the
        program with 217; False once OK has closed the box and Form1 has
        the keyboard again."""
        if answer == "Cancel":
            self.assertEqual(self.wait_exit(), 217)
            return True
        self.poll("the box to go", lambda: self.boxes_open() == 0)
        self.assertTrue(self.poll("the window to have the keyboard again", self.has_keyboard))
        return False


class Window(behaviours.Window, Session):
    def test_title_size_app_id_and_decorations(self):
        self.start_form()
        view = self.view
        self.assertEqual(view["name"], "Form1")
        self.assertEqual(view["shell"], "xdg_shell", "a native Wayland window, not through XWayland")
        # The app id names the desktop entry, whose icon the desktop shows.
        self.assertEqual(view["app_id"], APP_ID)
        self.assertEqual(self.sway.client_size(view), FORM_CLIENT, "client size")
        self.assertEqual((view["geometry"]["width"], view["geometry"]["height"]), FORM_CLIENT,
                         "the surface's window geometry")
        # The compositor offers server-side decorations: it draws the
        # title bar, as the program asked.
        self.assertEqual(view["border"], "normal", "the compositor's title bar and border")
        self.assertEqual(len(self.windows()), 1, "one window")

    def test_a_connection_handed_over_in_wayland_socket(self):
        # A session that offers the compositor only as a connection its
        # parent opened (WAYLAND_SOCKET, no WAYLAND_DISPLAY) is a Wayland
        # session: the window is the compositor's own, not XWayland's.
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(conn.close)
        conn.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "LINEDRAW_BACKEND")}
        env["WAYLAND_SOCKET"] = str(conn.fileno())
        self.start(env=env, pass_fds=(conn.fileno(),))
        conn.close()
        # The compositor knows the connection by the process that opened it,
        # this one: the window is found by its title.
        found = self.poll("the window on the handed-over connection",
                          lambda: [v for v in self.sway.views() if v["name"] == "Form1"])
        self.assertTrue(found, f"no window titled 'Form1' appeared{self.ended_detail()}")
        self.assertEqual(found[0]["shell"], "xdg_shell", "a native Wayland window, not through XWayland")
        self.assertIsNone(self.proc.poll(), "the program runs")

    def test_a_button_past_the_edges_is_cut_off(self):
        """The button reaching past the window's right and bottom edges:
        what does not fit is cut off, the rest of the client area button
        face."""
        button = (400, 360, 110, 43)
        text = FORMS.text()
        for old, new in (("    Left = 176\n", f"    Left = {button[0]}\n"),
                         ("    Top = 326\n", f"    Top = {button[1]}\n")):
            self.assertEqual(text.count(old), 1, old)
            text = text.replace(old, new)
        shot = self.start_form(self.program_with("past-the-edges", FORMS.compile(text)))
        bx, by, bw, bh = button
        wrong = {(x, y) for y in range(FORM_CLIENT[1]) for x in range(FORM_CLIENT[0])
                 if not (bx <= x < bx + bw and by <= y < by + bh)
                 and shot.getpixel(self.screen_of_client(x, y)) != self.face}
        self.assertFalse(wrong, f"client pixels other than button face: {screen.describe(wrong)}")
        edge = {shot.getpixel(self.screen_of_client(bx, y)) for y in range(by + 2, FORM_CLIENT[1])}
        self.assertNotEqual(edge, {self.face}, "the part of the button inside is drawn")

    def test_loads_no_library_of_x11(self):
        """The Wayland back end is a module of its own, and a start on
        Wayland loads none of the X11 back end's libraries."""
        self.start_form()
        foreign, own = foreign_libraries(self.proc.pid, "wayland")
        self.assertEqual(foreign, [], "libraries of the X11 back end")
        self.assertTrue(own, "the Wayland back end's module is loaded")

    def test_caption_character_from_a_fallback_font(self):
        ButtonChecks.check_caption_from_a_fallback_font(self, FORMS, replace_resource)


class Press(behaviours.Press, Session):
    pass


class Keys(behaviours.Keys, Session):
    pass


class Repaint(behaviours.Repaint, Session):
    def test_fullscreen_and_back_wipe_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        _, ow, oh, _ = self.sway.output()
        self.sway.on(self.view, "fullscreen enable")
        self.assertTrue(self.poll("fullscreen", lambda: self.sway.client_size(self.refresh()) == (ow, oh)))
        shot = self.settled_screen()
        drawn = {p for p in self.line_on_screen() if shot.getpixel(p) != self.face}
        self.assertEqual(drawn, set(), f"the line wiped: {screen.describe(drawn)}")
        self.sway.on(self.view, "fullscreen disable")
        self.assertTrue(self.poll("back", lambda: self.sway.client_size(self.refresh()) == FORM_CLIENT))
        self.expect_change(clean, set(), "the window as it started")
        self.draw(clean, "space")


class Close(behaviours.Close, Session):
    pass


class StartupError(behaviours.StartupError, Session):
    pass


class ClickError(behaviours.ClickError, Session):
    def test_the_box_stays_over_form1_which_cannot_be_closed_under_it(self):
        self.start_form(self.program_with("no-paint-box", FORMS.without_object("PaintBox1")))
        # Form1 fills the screen: only a window that belongs to it (its
        # parent given to the compositor) is shown over it and gets the
        # keyboard.
        self.sway.on(self.view, "fullscreen enable")
        self.assertTrue(self.poll("Form1 fullscreen",
                                  lambda: self.sway.view(self.view["id"])["fullscreen_mode"] == 1))
        self.handled()
        self.key("space")
        box = self.poll("the box shown over Form1",
                        lambda: [v for v in self.windows() if v["name"] == "linedraw" and v["visible"]])
        self.assertTrue(box, f"the box is shown over the fullscreen Form1: {self.windows()}")
        box = box[0]
        # What a desktop's close button does to Form1 while the box is
        # open: refused, as Windows refuses it; Form1 and the box stay.
        self.sway.on(self.view, "kill")
        self.handled()
        self.assertEqual(sorted(v["name"] for v in self.windows()), ["Form1", "linedraw"],
                         "Form1 still there under the box")
        self.answer(box, "Return")
        self.assertTrue(self.poll("the box to go", lambda: [v["name"] for v in self.windows()] == ["Form1"]))
        self.assertIsNone(self.proc.poll(), "the program goes on after OK")
        # Closed once the box has gone, it ends as usual.
        self.sway.on(self.view, "kill")
        self.assertEqual(self.wait_exit(), 0)


class Lost(Session):
    """The compositor gone under the running program: one line on standard
    error and status 1, never a hang."""

    def test_compositor_vanishes(self):
        # A compositor of its own, to kill under the program.
        sandbox = subprocess.Popen(
            ["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland-sandbox.sh"), "--",
             "sh", "-c", 'echo "$XDG_RUNTIME_DIR $WAYLAND_DISPLAY $SWAYSOCK"; exec sleep 600'],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(lambda: (os.killpg(sandbox.pid, signal.SIGTERM), sandbox.wait(TIMEOUT)))
        said = sandbox.stdout.readline().split()
        self.assertEqual(len(said), 3, f"the private compositor started: {sandbox.stderr.read() if not said else said}")
        runtime, display, sock = said
        env = {**os.environ, "XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": display, "SWAYSOCK": sock}
        self.start(env=env)
        other = {**os.environ, "SWAYSOCK": sock}

        def shown():
            tree = compositor.swaymsg("-t", "get_tree", env=other)
            return any(n.get("name") == "Form1" for n in walk(tree))
        self.assertTrue(self.poll("the window on the private compositor", shown))
        os.kill(int(os.path.basename(sock).split(".")[2]), signal.SIGKILL)
        self.assertEqual(self.wait_exit(), 1)
        lines = self.stderr().splitlines()
        self.assertEqual(len(lines), 1, f"one line on standard error: {lines}")
        self.assertTrue(lines[0].startswith("linedraw: "), lines)


def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)


class Scale(Session):
    """On an output of scale 2 each of the program's pixels is an exact
    2 x 2 block of the screen's, and text is drawn at the screen's
    resolution; the window keeps its size in the program's pixels."""

    def setUp(self):
        super().setUp()
        name = self.sway.output()[0]
        self.sway.command(f"output {name} scale 2")
        self.addCleanup(self.sway.command, f"output {name} scale 1")
        _, w, h, self.scale = self.sway.output()
        self.assertEqual(self.scale, 2)
        INPUT.extent = (w, h)

    def blocks(self, shot, points):
        """The program pixels among `points` whose 2 x 2 block is not one colour."""
        bad = set()
        for x, y in points:
            dx, dy = self.screen_of_client(x, y)
            first = shot.getpixel((dx, dy))
            if any(shot.getpixel((dx + i, dy + j)) != first for i in (0, 1) for j in (0, 1)):
                bad.add((x, y))
        return bad

    def test_pixels_are_2x2_blocks_and_the_text_is_sharp(self):
        clean = self.start_form()
        _, w, h, _ = self.sway.output()
        self.assertEqual(clean.size, (2 * w, 2 * h), "the screenshot has the output's device pixels")
        self.assertEqual(self.sway.client_size(self.view), FORM_CLIENT, "the size in the program's pixels")
        bx, by, bw, bh = BUTTON
        caption = {(x, y) for x in range(bx + 5, bx + bw - 5) for y in range(by + 5, by + bh - 5)}
        client = {(x, y) for x in range(FORM_CLIENT[0]) for y in range(FORM_CLIENT[1])}
        bad = self.blocks(clean, client - caption)
        self.assertEqual(bad, set(), f"pixels that are not 2 x 2 blocks: {screen.describe(bad)}")
        # The caption's glyphs drawn at twice the size from the font, not
        # scaled up: their edges fall inside program pixels.
        self.assertTrue(self.blocks(clean, caption), "the caption is drawn at the screen's resolution")
        # And at twice the size: "Button1" in a 12-pixel font has at most
        # 12 rows of ink, so more than 12 device rows is the font at 24.
        rows = set()
        for x, y in caption:
            dx, dy = self.screen_of_client(x, y)
            rows |= {dy + j for i in (0, 1) for j in (0, 1) if luminance(clean.getpixel((dx + i, dy + j))) < 100}
        self.assertGreater(len(rows), 12, f"the caption's ink is {len(rows)} device rows tall")
        # A press: the line's 301 pixels, each a black 2 x 2 block, and
        # nothing else.
        self.press("space")
        expected = self.line_on_screen()
        self.assertEqual(len(expected), 4 * 301)
        after = self.expect_change(clean, expected, "a press at scale 2")
        self.assertEqual({after.getpixel(p) for p in expected}, {(0, 0, 0)})


class Desktop(NativeProgram, behaviours.Close, Driver, unittest.TestCase):
    """What a user of each desktop sees, the same checks on every
    compositor: the compositor is a driver (DESKTOP: sway.SwayDriver,
    mutter.Mutter, kwin.KWin) that starts it, gives the input, takes the
    screenshots and sets the scale. Everything here is found on the
    screenshots, in device pixels, so no compositor need tell where its
    windows are. Of the behaviours (tests/behaviour) it checks the presses
    and closing on each compositor: the group is a driver of them too, of
    what these few need.

    At the output's scale s (in 120ths, as the fractional scale protocol
    gives it) the program's pixel x covers the device pixels from
    round(x * s) to round((x + 1) * s) - 1, halves rounded up: whole
    device pixels, so at a whole scale an exact s x s block."""

    # A nested compositor draws its whole output by the CPU, a frame for
    # each change of the program's window, and a press is 301 of them: on a
    # busy machine a line at scale 2 takes a while to be on the screen.
    TIMEOUT = 3 * TIMEOUT
    POLL_INTERVAL = 0.05
    exe = property(lambda self: ARGS.exe)
    CLOSE_WAYS = {"the compositor's close": "what the desktop's close shortcut or window menu does"}

    def setUp(self):
        self.proc = None
        self.scale = DESKTOP.scale120 / 120
        self.tmp = tempfile.mkdtemp(prefix="linedraw-desktop-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.stop)
        self.rest_pointer()
        self.empty = self.settled_screen()

    def rest_pointer(self):
        DESKTOP.rest()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait(timeout=TIMEOUT)
            self.proc = None
            # The pointer back where it was for the empty screen: a nested
            # compositor draws it into its output.
            self.rest_pointer()
            self.assertTrue(self.poll("the windows to go",
                                      lambda: not screen.diff(self.empty, self.grab())),
                            "the ended program's windows are gone")

    def start(self, exe=None, env=None):
        super().start(exe, {**DESKTOP_ENV, **(env or {})})

    def handled(self):
        self.assertTrue(idle.wait_idle(self.proc.pid, TIMEOUT),
                        f"the program handled its input and went back to waiting{self.ended_detail()}")

    def grab(self):
        return DESKTOP.grab()

    def settled_screen(self):
        if self.proc and self.proc.poll() is None:
            self.handled()
        return super().settled_screen()

    def client_area(self, shot, box):
        """(left, top, width, height) of the first window's client area
        inside `box` of the screenshot, top down: the first row with a run
        of button face as wide as a window's, its width that run's and its
        height the run down its left column; None when there is none."""
        left, top, right, bottom = box
        for y in range(top, bottom):
            x = left
            while x < right:
                if shot.getpixel((x, y)) != self.face:
                    x += 1
                    continue
                start = x
                while x < right and shot.getpixel((x, y)) == self.face:
                    x += 1
                if x - start >= 100:
                    end = y
                    while end < bottom and shot.getpixel((start, end)) == self.face:
                        end += 1
                    return (start, y, x - start, end - y)
        return None

    # -- the session ---------------------------------------------------------

    def start_form(self, exe=None, env=None):
        """Starts the program; the settled screen once Form1 is shown, its
        client area in self.client and its top left corner in self.origin."""
        self.start(exe, env)
        found = None

        def shown():
            nonlocal found
            shot = self.grab()
            box = screen.changed_box(self.empty, shot)
            found = box and self.client_area(shot, box)
            return found
        self.assertTrue(self.poll("Form1 on the screen", shown), "Form1 is shown")
        DESKTOP.window_shown()
        shot = self.settled_screen()
        self.client = self.client_area(shot, screen.changed_box(self.empty, shot))
        self.origin = self.client[:2]
        return shot

    def mouse_move(self, x, y):
        DESKTOP.move(x, y)

    def mouse_down(self):
        DESKTOP.mousedown()

    def mouse_up(self):
        DESKTOP.mouseup()

    def key_down(self, name):
        DESKTOP.keydown(name)

    def key_up(self, name):
        DESKTOP.keyup(name)

    def frame_library_loaded(self):
        """Whether the program draws a frame itself: libdecor's plugins are
        loaded only for a window the compositor draws no frame for."""
        with open(f"/proc/{self.proc.pid}/maps") as f:
            return "libdecor/plugins" in f.read()

    # -- the checks ----------------------------------------------------------

    def test_window_frame_size_and_focus(self):
        shot = self.start_form()
        left, top, width, height = self.client
        self.assertEqual((width, height), (self.device(FORM_CLIENT[0]), self.device(FORM_CLIENT[1])),
                         f"the client area is {FORM_CLIENT[0]} x {FORM_CLIENT[1]} of the program's pixels "
                         f"at scale {DESKTOP.scale120 / 120:g}")
        # A frame: a title bar across the window above the client area,
        # drawn by libdecor where the compositor draws none.
        above = top - self.device(4)
        drawn = [x for x in range(left, left + width) if shot.getpixel((x, above)) != self.empty.getpixel((x, above))]
        self.assertGreater(len(drawn), width * 9 // 10, "a title bar above the client area")
        self.assertEqual(self.frame_library_loaded(), DESKTOP.frame == "libdecor",
                         f"the frame drawn by {DESKTOP.frame}")
        # Button1 has the focus: the dotted mark inside it, at the top left
        # corner of each of its program pixels.
        mark = {self.screen_of_client(BUTTON[0] + x, BUTTON[1] + y) for x, y in ring(BUTTON[2], BUTTON[3], 3)}
        dark = {p for p in mark if luminance(shot.getpixel(p)) < 100}
        self.assertGreater(len(dark), len(mark) // 3, "Button1 has the focus mark")
        # The rest of the client area is button face, the caption drawn at
        # the device's resolution: its glyphs' edges fall inside program
        # pixels at a scale of 2 and more.
        if DESKTOP.scale120 >= 240:
            bx, by, bw, bh = BUTTON
            mixed = [(x, y) for x in range(bx + 5, bx + bw - 5) for y in range(by + 5, by + bh - 5)
                     if len({shot.getpixel(p) for p in self.client_pixel(x, y)}) > 1]
            self.assertTrue(mixed, "the caption is drawn at the device's resolution")

    def test_space_enter_and_a_click_each_draw_exactly_the_line(self):
        for how in ("space", "Return", "mouse"):
            with self.subTest(how):
                try:
                    behaviours.Press.check_press(self, how)
                finally:
                    self.rest_pointer()
                    self.stop()

    def test_message_box_with_form1_as_parent_takes_the_keys(self):
        # The protocol's log on standard error: the box's parent is the
        # window the program names there, not a guess from where the
        # compositor puts it (mutter places it beside Form1, KWin over it).
        clean = self.start_form(self.exe_without_paint_box(), {"WAYLAND_DEBUG": "client"})
        self.press("space")
        self.assertTrue(self.poll("the message box", lambda: screen.diff(clean, self.grab())), "the box opens")
        shot = self.settled_screen()
        toplevels = {}
        parents = {}
        sizes = {}
        for line in self.stderr().splitlines():
            if match := re.search(r"-> (xdg_toplevel@\d+)\.set_title\(\"(.*)\"\)", line):
                toplevels[match[2]] = match[1]
            if match := re.search(r"-> (xdg_toplevel@\d+)\.set_parent\((xdg_toplevel@\d+|nil)\)", line):
                parents[match[1]] = match[2]
            if match := re.search(r"-> (xdg_toplevel@\d+)\.set_(min|max)_size\((\d+), (\d+)\)", line):
                sizes[match[1], match[2]] = (int(match[3]), int(match[4]))
        self.assertIn("linedraw", toplevels, "the box is a top-level window")
        self.assertEqual(parents.get(toplevels["linedraw"]), toplevels["Form1"], "the box's parent is Form1")
        # Its size fixed for the compositor too (libdecor passes on its
        # frame's with the content's), so that no compositor's maximise or
        # edge can stretch it.
        box_min, box_max = (sizes.get((toplevels["linedraw"], k)) for k in ("min", "max"))
        self.assertTrue(box_min and box_min == box_max and min(box_min) > 0,
                        f"the box's least and greatest sizes are its size: {box_min}, {box_max}")
        # (At scale 2 nested mutter 43 was seen leaving the pointer it draws
        # where the click was, after the pointer had moved on: its frame's
        # buttons are checked at scale 1, where it does not.)
        if DESKTOP.frame == "libdecor" and DESKTOP.scale120 == 120:
            self.check_box_offers_only_close(clean, shot)
        if "maximise" not in DESKTOP.lacks:
            # It cannot grow: the compositor's maximise changes nothing.
            DESKTOP.maximize()
            self.expect_quiet(shot, "the box maximised", COMPOSITOR_QUIET)
        # It has the keys: Enter answers OK, the box goes and the program
        # goes on.
        DESKTOP.key("Return")
        self.expect_change(clean, set(), "the box answered with Enter")
        self.assertIsNone(self.proc.poll(), "OK goes on")

    def check_box_offers_only_close(self, clean, shot):
        """libdecor's title bar of the box, which cannot grow or be
        minimised on its own: its minimise and maximise buttons do
        nothing. The box's title bar is where the active title bar's
        colour is now (Form1's, read before, is inactive now); each
        button is 32 logical pixels wide at its right end, the close
        button last."""
        title = clean.getpixel((self.origin[0] + 2, self.origin[1] - self.device(4)))
        mask = Image.new("1", shot.size)
        mask.putdata([255 if p == title else 0 for p in shot.getdata()])
        bar = mask.getbbox()
        self.assertTrue(bar, "the box's active title bar")
        middle = (bar[1] + bar[3]) // 2
        for name, offset in (("maximise", 48), ("minimise", 80)):
            with self.subTest(button=name):
                DESKTOP.click(bar[2] - self.device(offset), middle)
                # Off the button: its look while the pointer is on it, and
                # the pointer that a nested compositor draws, gone.
                self.rest_pointer()
                self.expect_quiet(shot, f"the box's {name} button", COMPOSITOR_QUIET)

    def close(self, way):
        DESKTOP.close(self.client)

    def exe_without_paint_box(self):
        return self.program_with("no-paint-box", FORMS.without_object("PaintBox1"))


class FractionalScale(Session):
    """On an output of scale 1.5. Where the compositor offers
    wp_fractional_scale_v1 (sway 1.8 and later) the program draws its
    buffer at 1.5 times the size, its pixel x covering the device's pixels
    from round(1.5 x) to round(1.5 (x + 1)); elsewhere (sway 1.7) it draws
    at scale 2 and the compositor shrinks the picture. Either way the
    compositor may resample the picture by a fraction of a pixel (the
    window's 395 rows are 592.5 device rows), so what is checked is what
    holds under both: the window keeps its size in the program's pixels, a
    press darkens every line pixel's device block, and changes nothing
    more than one device pixel away from those blocks."""

    def setUp(self):
        super().setUp()
        name = self.sway.output()[0]
        self.sway.command(f"output {name} scale 1.5")
        self.addCleanup(self.sway.command, f"output {name} scale 1")
        _, w, h, self.scale = self.sway.output()
        self.assertEqual(self.scale, 1.5)
        INPUT.extent = (w, h)

    def block(self, x, y):
        """The device pixels of the client's pixel (x, y): round(1.5 v) of
        its place in the layout, as the program's painter rounds."""
        ox, oy = self.place
        left, top = self.device(ox + x), self.device(oy + y)
        right, bottom = self.device(ox + x + 1), self.device(oy + y + 1)
        return {(i, j) for i in range(left, right) for j in range(top, bottom)}

    def test_the_line_in_device_pixels(self):
        clean = self.start_form()
        # The group's output (tests/wayland/CMakeLists.txt), in device pixels.
        self.assertEqual(clean.size, (2048, 1536), "the screenshot has the output's device pixels")
        self.assertEqual(self.sway.client_size(self.view), FORM_CLIENT, "the size in the program's pixels")
        blocks = [self.block(AREA[0] + x, AREA[1] + y) for x, y in LINE]
        near = {(i + di, j + dj) for b in blocks for i, j in b for di in (-1, 0, 1) for dj in (-1, 0, 1)}
        self.press("space")
        last = set()

        def drawn():
            nonlocal last
            shot = self.grab()
            last = screen.diff(clean, shot)
            return last <= near and all(min(sum(shot.getpixel(p)) for p in b) < 3 * 96 for b in blocks)
        self.assertTrue(self.poll("the line, dark on each of its pixels and nothing else changed", drawn),
                        f"changed away from the line: {screen.describe(last - near)}")


class AccessibilitySession(ScreenReaderChecks, Session):
    """The program as a screen reader or an automation tool meets it on
    Wayland, over AT-SPI with python3-pyatspi. There is no root window to
    name the accessibility bus: the program asks the session bus whether
    assistive technology is on. The group runs in a D-Bus session of its
    own (dbus-run-session), where it starts the bus's launcher, with its
    settings in memory, and turns a screen reader on, as a desktop's
    session does."""

    @classmethod
    def setUpClass(cls):
        global pyatspi, GLib, Gio
        import pyatspi  # noqa: F811 (only this group needs it)
        from gi.repository import GLib, Gio  # noqa: F811
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("the Accessibility group runs in a D-Bus session (dbus-run-session)")
        cls.launcher = None

    @classmethod
    def tearDownClass(cls):
        if cls.launcher:
            cls.launcher.terminate()
            cls.launcher.wait(TIMEOUT)
            shutil.rmtree(cls.runtime, True)

    @classmethod
    def launch_bus(cls):
        """The bus's launcher, once for the group (pyatspi keeps to the
        first bus it finds), up once it owns its name on the session bus."""
        if cls.launcher:
            return
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        # Its socket in a folder of the group's own: without a display the
        # launcher names it after none, the same name for every run.
        cls.runtime = tempfile.mkdtemp(prefix="linedraw-a11y-")
        cls.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        env={**env, "GSETTINGS_BACKEND": "memory",
                                             "XDG_RUNTIME_DIR": cls.runtime},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        deadline = time.monotonic() + TIMEOUT
        while not session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                    Gio.DBusCallFlags.NONE, -1, None).unpack()[0]:
            assert cls.launcher.poll() is None, "the accessibility bus's launcher ended"
            assert time.monotonic() < deadline, "the accessibility bus's launcher is up"
            time.sleep(0.05)

    def turn_on_a_screen_reader(self):
        Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
            None, Gio.DBusCallFlags.NONE, -1, None)

    def check_served(self, clean, heard=None):
        """The application holding the one frame "Form1", active, with the
        button "Button1" focused, as a screen reader starting now finds
        them (and hears them, with `heard`: see screen_reader.py), where it
        is in the window, and its one action, "click", drawing the line."""
        app = self.application()
        frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
        self.assertEqual([(f.getRole(), f.name) for f in frames], [(pyatspi.ROLE_FRAME, "Form1")])
        frame = frames[0]
        button = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Button1")
        self.check_screen_reader_view(app, (pyatspi.ROLE_FRAME, "Form1"), "Button1", heard)
        states = button.getState()
        for state in (pyatspi.STATE_SHOWING, pyatspi.STATE_FOCUSABLE):
            self.assertTrue(states.contains(state), f"the button's state {state}")
        self.assertEqual(tuple(button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)), BUTTON)
        action = button.queryAction()
        self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click"])
        action.doAction(0)
        after = self.expect_change(clean, self.line_on_screen(), "the click action")
        for p in self.line_on_screen():
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        return app, button


class Accessibility(AccessibilitySession):
    def test_a_screen_reader_on_before_the_program(self):
        self.launch_bus()
        self.turn_on_a_screen_reader()
        self.check_served(self.start_form())

    def test_the_message_box(self):
        self.launch_bus()
        self.turn_on_a_screen_reader()
        exe = self.exe_with("no-paint-box",
                            lambda image: replace_resource(image, "TFORM1",
                                                           FORMS.without_object("PaintBox1")))
        self.start_form(exe)
        app = self.application()
        button = self.find(self.find(app, pyatspi.ROLE_FRAME, "Form1"), pyatspi.ROLE_PUSH_BUTTON, "Button1")
        for answer in ("OK", "Cancel"):
            with self.subTest(answer=answer):
                button.queryAction().doAction(0)
                self.message_box()
                alert = self.find(app, pyatspi.ROLE_ALERT, "linedraw")
                self.assertTrue(alert.getState().contains(pyatspi.STATE_MODAL), "the box is modal")
                self.assertEqual(self.find(alert, pyatspi.ROLE_LABEL).name, CLICK_ERROR_TEXT)
                buttons = {name: self.find(alert, pyatspi.ROLE_PUSH_BUTTON, name) for name in ("OK", "Cancel")}
                self.assertTrue(self.poll("OK focused", lambda: buttons["OK"].getState().contains(
                    pyatspi.STATE_FOCUSED)), "OK has the focus")
                buttons[answer].queryAction().doAction(0)
                if self.after_answer(answer):
                    break


class AccessibilityLater(AccessibilitySession):
    """A screen reader turned on after the program started, on a session
    whose accessibility bus is started on demand: a process of its own
    (ctest runs it alone), so that pyatspi meets the bus only once it is
    up."""

    def test_a_screen_reader_turned_on_after_the_program(self):
        clean = self.start_form()
        time.sleep(2)
        self.launch_bus()
        time.sleep(2)
        desktop = pyatspi.Registry.getDesktop(0)
        self.assertFalse(any(a is not None and a.get_process_id() == self.proc.pid
                             for a in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))),
                         "off, the program stays off the accessibility bus")
        heard = self.listen_as_a_screen_reader()
        self.turn_on_a_screen_reader()
        self.check_served(clean, heard)

    def test_a_screen_reader_turned_on_with_the_box_open(self):
        """Turned on while the press's error box is open: the box is the
        active window, modal, with OK focused, and Form1 behind it is not
        active; answered with OK, Form1 is active again with its button
        focused."""
        exe = self.exe_with("no-paint-box",
                            lambda image: replace_resource(image, "TFORM1",
                                                           FORMS.without_object("PaintBox1")))
        clean = self.start_form(exe)
        self.click_at(*self.button_centre())
        self.message_box()
        self.launch_bus()
        self.turn_on_a_screen_reader()
        app = self.application()
        alert = self.find(app, pyatspi.ROLE_ALERT, "linedraw")
        self.assertTrue(alert.getState().contains(pyatspi.STATE_MODAL), "the box is modal")
        # A screen reader that starts listening once the program is on the
        # bus (the one that turned it on is slower, or another).
        self.check_screen_reader_view(app, (pyatspi.ROLE_ALERT, "linedraw"), "OK",
                                      self.listen_as_a_screen_reader())
        self.find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
        self.assertFalse(self.after_answer("OK"))
        self.check_screen_reader_view(app, (pyatspi.ROLE_FRAME, "Form1"), "Button1")
        self.expect_quiet(clean, "the window after OK")


def main():
    global ARGS, FORMS, INPUT, DESKTOP, DESKTOP_ENV
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--input", required=True, help="the virtual_input helper")
    parser.add_argument("--formtool", required=True)
    parser.add_argument("--form", required=True, help="the readable description")
    parser.add_argument("--desktop", choices=("sway", "mutter", "kwin"), default="sway",
                        help="the compositor of the Desktop group (mutter and KWin are started here)")
    parser.add_argument("--scale", type=float, default=1.0, help="the Desktop group's output scale")
    ARGS, rest = parser.parse_known_args()
    FORMS = FormTool(ARGS.formtool, ARGS.form, TIMEOUT)
    tools = {"sway": ("sway", "swaymsg", "grim", "ss"), "mutter": ("mutter", "Xvfb", "xdotool", "ss"),
             "kwin": ("kwin_wayland", "Xvfb", "xdotool", "gdbus", "ss")}[ARGS.desktop]
    for tool in tools:
        if not shutil.which(tool):
            sys.exit(f"test_wayland: {tool} is not installed")
    folder = tempfile.mkdtemp(prefix=f"linedraw-{ARGS.desktop}-")
    if ARGS.desktop == "sway":
        if not os.environ.get("SWAYSOCK") or not os.environ.get("WAYLAND_DISPLAY"):
            sys.exit("test_wayland: run me inside wayland-sandbox.sh")
        INPUT = VirtualInput(ARGS.input)
        DESKTOP = SwayDriver(ARGS.scale, INPUT)
    else:
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            sys.exit(f"test_wayland: {ARGS.desktop} needs a session bus (run me in dbus-run-session)")
        DESKTOP = {"mutter": Mutter, "kwin": KWin}[ARGS.desktop](ARGS.scale)
    try:
        DESKTOP_ENV = DESKTOP.start(folder)
        print(f"test_wayland: {ARGS.exe} on {ARGS.desktop} at scale {ARGS.scale:g}", flush=True)
        result = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False).result
    finally:
        DESKTOP.stop()
        if INPUT:
            INPUT.close()
        shutil.rmtree(folder, True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
