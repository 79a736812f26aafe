#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""End-to-end tests of the native X11 build of linedraw.

Run inside x11-sandbox.sh, which provides a private X screen with a window
manager (openbox), or without one (--no-wm: the groups that check the
program's own focus handling are run that way too):

    x11-sandbox.sh [--no-wm] -- python3 test_x11.py --exe build/linux/src/linedraw \\
        --formtool formtool --form src/unit1.form --icon src/linedraw.ico [GROUP | -k NAME]

The checks are those of the Windows suite (tests/e2e/test_linedraw.py):
input is real X input (xdotool, through the XTEST extension), results are
read from screenshots (tests/support/screen.py, shared with the Wine suite)
and from what the X server and the window manager know about the program's
windows (python-xlib), the way the Wine suite asks the Windows API.

Nothing here waits a fixed time for the program: every wait polls, with
deadlines long enough for a machine whose CPUs other builds are using.
"""
import argparse
import atexit
import os
import shutil
import signal
import struct
import subprocess
import sys
import re
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "behaviour"))
import screen  # noqa: E402
from form import (AREA, BUTTON, CLICK_ERROR_TEXT, FORM_CLIENT, FORM_OUTER_TOPLEFT,  # noqa: E402
                  MISSING_FORM_TEXT, FormTool)
import session  # noqa: E402
import behaviours  # noqa: E402
from behaviours import luminance, ring  # noqa: E402
from driver import Driver  # noqa: E402
from native_driver import NativeProgram  # noqa: E402
from xping import Pinger  # noqa: E402
from button_checks import BOX_TEXT_WIDTH, ButtonChecks  # noqa: E402
from elf_resources import rename_resource, replace_resource  # noqa: E402
from screen_reader import ScreenReaderChecks  # noqa: E402
from native_modules import foreign_libraries, BACKENDS  # noqa: E402

from PIL import Image  # noqa: E402
from Xlib import X, Xutil, display as xdisplay, error as xerror  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

ARGS = None
FORMS = None  # the form tool and the readable description, from the command line

TIMEOUT = 20.0


def run(cmd, timeout=TIMEOUT, **kw):
    return session.run(cmd, timeout, **kw)


def xdotool(*args):
    run(["xdotool", *map(str, args)])


# -- the X server's view --------------------------------------------------------

class XView:
    """What the X server and the window manager say about windows."""

    def __init__(self, name=None):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self.pinger = Pinger(self.d)

    def close(self):
        try:
            self.d.close()
        except xerror.ConnectionClosedError:
            pass  # its server is gone

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, win, name):
        try:
            p = win.get_full_property(self.atom(name), X.AnyPropertyType)
        except xerror.XError:
            return None
        return p.value if p else None

    def name(self, win):
        value = self.prop(win, "_NET_WM_NAME")
        return value.decode("utf-8") if isinstance(value, bytes) else value

    def window_manager(self):
        """Whether a window manager runs: as ICCCM says, one owns the
        WM_S<screen> selection."""
        owner = self.d.get_selection_owner(self.atom(f"WM_S{self.d.get_default_screen()}"))
        return getattr(owner, "id", owner) != X.NONE

    def clients(self):
        """The top-level windows: those the window manager manages, or
        without one, the root's children that are mapped (a program may
        keep unmapped ones, such as its window group's leader)."""
        if not self.window_manager():
            return [w for w in self.children(self.root) if self.mapped(w)]
        ids = self.prop(self.root, "_NET_CLIENT_LIST")
        return [self.d.create_resource_object("window", i) for i in (ids or [])]

    def clients_of(self, pid):
        return [w for w in self.clients() if (self.prop(w, "_NET_WM_PID") or [None])[0] == pid]

    def mapped(self, win):
        try:
            return win.get_attributes().map_state != X.IsUnmapped
        except xerror.XError:
            return False

    def viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def origin(self, win):
        """The window's top-left pixel on the screen."""
        t = self.root.translate_coords(win, 0, 0)
        return (t.x, t.y)

    def size(self, win):
        g = win.get_geometry()
        return (g.width, g.height)

    def children(self, win):
        return win.query_tree().children

    def focus(self):
        return self.d.get_input_focus().focus

    def active(self):
        value = self.prop(self.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value else None

    def has_keyboard(self, win):
        """The window has the keyboard focus, and is the window manager's
        active window when one runs."""
        focus = self.focus()
        if getattr(focus, "id", focus) != win.id:
            return False
        return self.active() == win.id if self.window_manager() else True

    def server_time(self):
        return self.pinger.server_time()

    def ping(self, win):
        """Sends the window a window manager's _NET_WM_PING and waits for
        the answer on the root window (EWMH); whether it came."""
        return self.pinger.ping(win, TIMEOUT)

    def send(self, win, dest, type_name, data, mask):
        ev = xevent.ClientMessage(window=win, client_type=self.atom(type_name),
                                  data=(32, data + [0] * (5 - len(data))))
        dest.send_event(ev, event_mask=mask)
        self.d.sync()


class RequestRecorder:
    """The core requests of one kind that the clients connecting from now on
    send, as the X server receives them (the RECORD extension): each one's
    bytes, in the order they came. The recording runs on two connections of
    its own (one blocks while it records) until stop()."""

    def __init__(self, opcode):
        from Xlib.ext import record
        self.record = record
        self.requests = []
        self.control = xdisplay.Display()
        self.data = xdisplay.Display()
        self.context = self.control.record_create_context(
            0, [record.FutureClients],
            [{"core_requests": (opcode, opcode), "core_replies": (0, 0),
              "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
              "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
              "client_started": False, "client_died": False}])
        self.control.sync()  # the context exists before the other connection enables it
        self.started = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        assert self.started.wait(TIMEOUT), "the recording started"

    def _run(self):
        def seen(reply):
            if reply.category == self.record.StartOfData:
                self.started.set()
            elif reply.category == self.record.FromClient:
                self.requests.append(bytes(reply.data))
        self.data.record_enable_context(self.context, seen)

    def stop(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self.thread.join(TIMEOUT)
        self.control.record_free_context(self.context)
        self.control.close()
        self.data.close()


def x_requests(data):
    """The requests in bytes a client wrote, in its byte order (ours: the
    program runs here): (opcode, request bytes) each."""
    at = 0
    while at + 4 <= len(data):
        length = 4 * struct.unpack_from("<H", data, at + 2)[0]
        if length == 0:  # a BIG-REQUESTS length; none of ours is that long
            raise AssertionError(f"a request of extended length at byte {at}")
        yield data[at], data[at:at + length]
        at += length


class SyscallWatch:
    """The writes of a running program, watched by strace attached to it
    from now until stop(): the bytes of each write, writev or sendmsg."""

    def __init__(self, pid, folder):
        self.out = os.path.join(folder, f"strace-{time.monotonic_ns()}")
        self.err = self.out + ".err"
        with open(self.err, "wb") as err:
            self.proc = subprocess.Popen(
                ["strace", "-p", str(pid), "-xx", "-s", "1000000", "-o", self.out,
                 "-e", "trace=write,writev,sendmsg", "-e", "signal=none"],
                stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + TIMEOUT
        while "attached" not in self._said():
            assert self.proc.poll() is None, f"strace ended: {self._said()!r}"
            assert time.monotonic() < deadline, "strace attached to the program"
            time.sleep(0.05)

    def _said(self):
        with open(self.err, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        """The writes seen: (file descriptor, bytes) each."""
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(TIMEOUT)
        writes = []
        with open(self.out, encoding="ascii") as f:
            for line in f:
                call = re.match(r"(write|writev|sendmsg)\((\d+),(.*)\) += (\d+)$", line.strip())
                if not call:
                    continue
                chunks = re.findall(r'"((?:\\x[0-9a-f]{2})*)"', call.group(3))
                data = b"".join(bytes.fromhex(c.replace("\\x", "")) for c in chunks)
                writes.append((int(call.group(2)), data[:int(call.group(4))]))
        return writes


# -- the sessions ----------------------------------------------------------------

class Session(NativeProgram, behaviours.Checks, Driver, unittest.TestCase):
    """The X11 driver. Each test starts its own program and ends it when it
    ends, whatever happened; its standard error is kept for the checks."""

    CLOSE_WAYS = ("window manager's close", "Alt+F4", "WM_DELETE_WINDOW sent to it")
    forms = property(lambda self: FORMS)
    exe = property(lambda self: ARGS.exe)

    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.05

    def setUp(self):
        self.proc = None
        self.tmp = tempfile.mkdtemp(prefix="linedraw-x11-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.x = XView()
        self.addCleanup(self.x.close)
        self.addCleanup(self.stop)
        # The pointer rests in the screen's corner, off every window.
        xdotool("mousemove", 0, 0)

    def private_server(self, screen_spec):
        """An X server of the test's own, without a window manager, with
        one screen of `screen_spec` (WxHxDEPTH); its display name. It is
        stopped when the test ends (self.xvfb is its process)."""
        rd, wr = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", screen_spec,
                                 "-nolisten", "tcp"], pass_fds=(wr,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wr)
        self.addCleanup(lambda: xvfb.poll() is None and (xvfb.kill(), xvfb.wait()))
        with os.fdopen(rd) as f:
            number = f.readline().strip()
        self.assertTrue(number, "the private X server started")
        self.xvfb = xvfb
        return f":{number}"

    def windows_of(self, pid):
        return self.x.clients_of(pid)

    @staticmethod
    def window_label(win):
        return win.id

    # -- the main window -----------------------------------------------------

    def windows(self):
        return self.x.clients_of(self.proc.pid)

    def form(self):
        """The one window titled Form1, once it is shown and has the keyboard."""
        def find():
            forms = [w for w in self.windows() if self.x.name(w) == "Form1"]
            return forms if forms and self.x.viewable(forms[0]) else None
        forms = self.poll("the window", find)
        self.assertTrue(forms, "no window titled Form1 appeared")
        self.assertEqual(len(forms), 1, "exactly one window titled Form1")
        win = forms[0]
        self.assertTrue(self.poll("the window to be active", lambda: self.x.has_keyboard(win)),
                        "the window is active and has the keyboard")
        return win

    def handled(self):
        """Returns once the program has handled everything sent to it so
        far (input, focus, exposures) and what it drew for that is on the
        screen. It answers a _NET_WM_PING from its event loop, in turn with
        the events that came before the ping, and the X server carries out
        its drawing requests before the answer that follows them. A look at
        the screen before then may find it half-way on a busy machine, such
        as its button still pressed after a release outside it."""
        wins = [self.win] if getattr(self, "win", None) else self.windows()
        self.assertTrue(wins, "the program has a window to ask")
        self.assertTrue(self.x.ping(wins[0]),
                        f"the program answers a ping once it has handled what came before"
                        f"{self.ended_detail()}")

    def settled_screen(self):
        """A screenshot of the screen once the program has handled what was
        sent to it and the screen has stopped changing (the window manager
        draws its frames meanwhile)."""
        if self.proc and self.proc.poll() is None:
            self.handled()
        return super().settled_screen()

    def start_form(self, exe=None, env=None):
        self.start(exe, env)
        self.win = self.form()
        self.origin = self.x.origin(self.win)
        # The first paint settles before anything is compared with it.
        return self.settled_screen()

    def has_keyboard(self):
        return self.x.has_keyboard(self.win)

    # -- input ---------------------------------------------------------------

    def mouse_move(self, x, y):
        xdotool("mousemove", x, y)

    def mouse_down(self):
        xdotool("mousedown", 1)
        self.addCleanup(xdotool, "mouseup", 1)

    def mouse_up(self):
        xdotool("mouseup", 1)

    def key_down(self, name):
        xdotool("keydown", name)
        self.addCleanup(xdotool, "keyup", name)

    def key_up(self, name):
        xdotool("keyup", name)

    def auto_repeat(self, on):
        mode = X.AutoRepeatModeOn if on else X.AutoRepeatModeOff
        self.x.d.change_keyboard_control(auto_repeat_mode=mode)
        self.x.d.sync()

    # -- the window ------------------------------------------------------------

    def take_keyboard(self):
        """Another program's window, away from the form, takes the keyboard."""
        s = self.x.d.screen()
        self.other = self.x.root.create_window(10, 10, 100, 100, 0, s.root_depth,
                                               background_pixel=s.white_pixel)
        self.other.set_wm_normal_hints(flags=1, x=10, y=10)  # USPosition: off the form
        self.other.set_wm_name("other")
        self.other.map()
        self.x.d.sync()
        self.addCleanup(self.give_keyboard_back)
        self.assertTrue(self.poll("the other window to be active",
                                  lambda: self.x.has_keyboard(self.other)))

    def give_keyboard_back(self):
        if getattr(self, "other", None) is None:
            return
        self.other.destroy()
        self.other = None
        self.x.d.sync()
        if self.proc and self.proc.poll() is None:
            xdotool("windowactivate", self.win.id)
            self.assertTrue(self.poll("the window to be active again",
                                      lambda: self.x.has_keyboard(self.win)))

    def hide_and_show(self, hide=("windowminimize",), show=("windowactivate",)):
        xdotool(*hide, self.win.id)
        self.poll("unmapped", lambda: not self.x.viewable(self.win))
        xdotool(*show, self.win.id)
        self.poll("mapped", lambda: self.x.viewable(self.win))
        self.assertTrue(self.poll("active", lambda: self.x.has_keyboard(self.win)),
                        "the window has the keyboard again")

    def resize_client(self, width, height):
        xdotool("windowsize", self.win.id, width, height)
        self.poll("resized", lambda: self.x.size(self.win) == (width, height))
        self.origin = self.x.origin(self.win)

    def close(self, way):
        if way == "window manager's close":
            # What the frame's close button does: the window manager asks
            # the program with WM_DELETE_WINDOW.
            self.x.send(self.win, self.x.root, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2],
                        X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        elif way == "Alt+F4":
            xdotool("key", "alt+F4")
        else:
            self.x.send(self.win, self.win, "WM_PROTOCOLS",
                        [self.x.atom("WM_DELETE_WINDOW"), X.CurrentTime], X.NoEventMask)

    def wipe(self, clean):
        """An exposure of the whole client area: a window of another program
        covers it and goes away; the server refills what it uncovers."""
        s = self.x.d.screen()
        w, h = self.device(FORM_CLIENT[0]), self.device(FORM_CLIENT[1])
        cover = self.x.root.create_window(self.origin[0], self.origin[1], w, h, 0, s.root_depth,
                                          background_pixel=s.black_pixel, override_redirect=True)
        cover.map()
        self.x.d.sync()
        corner = (self.origin[0] + w - 1, self.origin[1] + h - 1)
        self.poll("the cover", lambda: screen.grab().getpixel(corner) == (0, 0, 0))
        cover.destroy()
        self.x.d.sync()
        return self.expect_change(clean, set(), "the exposure after the cover went")


class Window(behaviours.Window, Session):
    def test_geometry_title_hints_and_icon(self):
        self.start_form()
        win = self.win
        self.assertEqual(self.x.name(win), "Form1", "_NET_WM_NAME")
        self.assertEqual(win.get_wm_name(), "Form1", "WM_NAME")
        self.assertEqual(self.x.size(win), FORM_CLIENT, "client size")

        # WM_NORMAL_HINTS: flags, x, y, width, height, minimum and maximum
        # size, ..., window gravity (the 18th field).
        hints = list(self.x.prop(win, "WM_NORMAL_HINTS"))
        flags = hints[0]
        self.assertTrue(flags & 4, "the position is the program's (PPosition)")
        self.assertEqual(tuple(hints[1:3]), FORM_OUTER_TOPLEFT, "the position asked for")
        self.assertTrue(flags & 0x200, "a window gravity is given (PWinGravity)")
        self.assertEqual(hints[17], X.NorthWestGravity, "the position is the frame's outer corner")
        self.assertFalse(flags & 0x20, "no maximum size: the window is resizable")
        # Under the window manager: decorations round it, the frame's outer
        # corner where the description puts it.
        left, right, top, bottom = self.x.prop(win, "_NET_FRAME_EXTENTS")
        self.assertGreater(top, 0, "a title bar")
        self.assertEqual((self.origin[0] - left, self.origin[1] - top), FORM_OUTER_TOPLEFT,
                         "outer corner")
        allowed = {self.x.d.get_atom_name(a) for a in self.x.prop(win, "_NET_WM_ALLOWED_ACTIONS")}
        for action in ("RESIZE", "MINIMIZE", "MAXIMIZE_HORZ", "CLOSE"):
            self.assertIn(f"_NET_WM_ACTION_{action}", allowed)
        protocols = {self.x.d.get_atom_name(a) for a in self.x.prop(win, "WM_PROTOCOLS")}
        self.assertIn("WM_DELETE_WINDOW", protocols)
        self.assertIn("_NET_WM_PING", protocols)
        self.assertTrue(self.x.ping(win), "the window manager's ping is answered")
        # One program's windows: a window group whose leader is an unmapped
        # window of the program, also its client leader.
        hints = win.get_wm_hints()
        self.assertTrue(hints.flags & Xutil.WindowGroupHint, "a window group")
        leader = hints.window_group
        self.assertNotEqual(leader.id, win.id)
        self.assertEqual(leader.get_attributes().map_state, X.IsUnmapped, "the leader is never shown")
        self.assertEqual(list(self.x.prop(win, "WM_CLIENT_LEADER")), [leader.id])
        self.assertEqual(list(self.x.prop(leader, "_NET_WM_PID")), [self.proc.pid])
        self.assertEqual(leader.get_wm_class(), win.get_wm_class())
        # The name a taskbar or an icon shows is the title too.
        self.assertEqual(bytes(self.x.prop(win, "WM_ICON_NAME")), b"Form1")
        self.assertEqual(bytes(self.x.prop(win, "_NET_WM_ICON_NAME")), b"Form1")

        # The drawing area has no window: the button is the only child.
        children = self.x.children(win)
        self.assertEqual(len(children), 1, children)
        button = children[0]
        self.assertEqual(self.x.name(button), "Button1")
        g = button.get_geometry()
        self.assertEqual((g.x, g.y, g.width, g.height), BUTTON)

        # The icon: each size the same pixels as that image of the Windows
        # icon file, read here by Pillow.
        value = list(self.x.prop(win, "_NET_WM_ICON"))
        sizes = []
        while value:
            w, h = value[0], value[1]
            pixels, value = value[2:2 + w * h], value[2 + w * h:]
            sizes.append(w)
            ico = Image.open(ARGS.icon)
            ico.size = (w, h)  # picks that image of the file
            want = [(a << 24) | (r << 16) | (g << 8) | b
                    for r, g, b, a in ico.convert("RGBA").getdata()]
            self.assertEqual(pixels, want, f"icon {w} x {h}")
        self.assertEqual(sorted(sizes), [16, 32, 48, 64])

    def test_control_characters_of_the_title(self):
        # A caption with C0 controls (U+0001, tab, newline), DEL, C1
        # controls (U+0080 and U+009F, the ends of the range, and U+0085),
        # the first character after them (U+00A0) and a Latin-1 letter. The
        # ISO 8859-1 names hold only tab and newline of the controls: the
        # others become '?'; the UTF-8 names keep the caption as it is.
        caption = "F\x01\t\nm\x80\x85\x9f\xa01\x7f\xe9"
        text = FORMS.text()
        for old, new in (("Caption = 'Form1'",
                          "Caption = 'F'#1#9#10'm'#194#128#194#133#194#159#194#160'1'#127#195#169"),
                         # Room for the longer caption in the embedded record.
                         ("  LCLVersion = '1.0.6.0'\n", "")):
            self.assertEqual(text.count(old), 1, old)
            text = text.replace(old, new)
        stream = FORMS.compile(text)
        self.start(self.exe_with("controls", lambda image: replace_resource(image, "TFORM1", stream)))
        shown = self.poll("the window", lambda: [w for w in self.windows() if self.x.viewable(w)])
        self.assertEqual(len(shown), 1, "one window")
        win = shown[0]
        latin1 = b"F?\t\nm???\xa01?\xe9"
        for name in ("WM_NAME", "WM_ICON_NAME"):
            self.assertEqual(bytes(self.x.prop(win, name)), latin1, name)
        for name in ("_NET_WM_NAME", "_NET_WM_ICON_NAME"):
            self.assertEqual(bytes(self.x.prop(win, name)), caption.encode(), name)

    def test_loads_no_library_of_wayland(self):
        """The X11 back end is a module of its own, and a start on X11
        loads none of the Wayland back end's libraries."""
        self.start_form()
        foreign, own = foreign_libraries(self.proc.pid, "x11")
        self.assertEqual(foreign, [], "libraries of the Wayland back end")
        self.assertTrue(own, "the X11 back end's module is loaded")

    def test_caption_character_from_a_fallback_font(self):
        ButtonChecks.check_caption_from_a_fallback_font(self, FORMS, replace_resource)

class Press(behaviours.Press, Session):
    def test_each_pixel_reaches_the_server_by_itself(self):
        """Each pixel is shown at once: the press's 301 points leave the
        program in 301 writes to the X connection, one point in each, not
        kept in Xlib's buffer until the loop next waits."""
        clean = self.start_form()
        # Off an accessibility bus the X connection is the program's one
        # socket (a sanitized build also writes to pipes of its own).
        fds = f"/proc/{self.proc.pid}/fd"
        sockets = [int(fd) for fd in os.listdir(fds)
                   if os.readlink(os.path.join(fds, fd)).startswith("socket:")]
        self.assertEqual(len(sockets), 1, f"one socket, the X connection: {sockets}")
        watch = SyscallWatch(self.proc.pid, self.tmp)
        try:
            self.press("Return")
            self.expect_change(clean, self.line_on_screen(), "the press")
        finally:
            writes = watch.stop()
        poly_point = 64  # X_PolyPoint
        points = [[len(r) // 4 - 3 for op, r in x_requests(data) if op == poly_point]
                  for fd, data in writes if fd == sockets[0]]
        points = [p for p in points if p]
        self.assertEqual(sum(map(sum, points)), 301, "the press's points")
        self.assertEqual(points, [[1]] * 301, "one write for each point, one point in it")

class Keys(behaviours.Keys, Session):
    def extra_rows(self):
        # Where the window keeps the focus, the keys may go to another
        # client's grab instead (a window manager's Alt+Tab).
        return {"Space down, another client grabs the keyboard, Space up there": [
            ("down", "space"), "pressed", "grab", "released", ("up", "space"), "ungrab"]}

    def extra_step(self, step, clean):
        if step == "grab":
            status = self.x.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                               X.CurrentTime)
            self.assertEqual(status, X.GrabSuccess, "the keyboard grabbed")
        elif step == "ungrab":
            self.ungrab()
        else:
            super().extra_step(step, clean)

    def ungrab(self):
        self.x.d.ungrab_keyboard(X.CurrentTime)
        self.x.d.sync()

    def stop(self):
        # A row that failed half-way leaves no grab to the next.
        self.ungrab()
        super().stop()


class Repaint(behaviours.Repaint, Session):
    def test_unmap_and_map_wipe_the_line(self):
        # Without a window manager too: then the program itself takes the
        # keyboard back when its window is mapped again.
        clean = self.start_form()
        self.draw(clean)
        self.hide_and_show(hide=("windowunmap",), show=("windowmap",))
        self.expect_change(clean, set(), "unmap and map: the window as it started")
        self.draw(clean, "space")


class Close(behaviours.Close, Session):
    def test_full_colour_map(self):
        """On a colour-mapped screen whose every free cell another client
        has taken, the program shows its window with the colours there are
        and closes cleanly: nothing of the colour map is freed that is not
        its own. (The captions' black is the server's own cell, which every
        client shares, so its allocation still succeeds here.) The colours
        it shows are the nearest there are: the button face becomes the
        server's white, the caption stays black."""
        # Room for the whole window where it asks to be, with no window
        # manager to move it.
        name = self.private_server("1024x768x8")
        view = XView(name)
        self.addCleanup(view.close)
        scr = view.d.screen()
        classes = [v.visual_class for d in scr.allowed_depths for v in d.visuals
                   if v.visual_id == scr.root_visual]
        self.assertEqual(classes, [X.PseudoColor], "a colour-mapped screen")
        colormap = view.d.screen().default_colormap
        taken = 0
        while True:
            try:
                colormap.alloc_color_cells(False, 1, 0)
            except xerror.XError:
                break
            taken += 1
        self.assertGreater(taken, 0, "free cells taken")
        self.start(env={**os.environ, "DISPLAY": name})
        shown = self.poll("the window", lambda: [w for w in view.children(view.root)
                                                 if view.name(w) == "Form1" and view.viewable(w)])
        self.assertTrue(shown, "the window appeared")
        self.assertTrue(view.ping(shown[0]), "the program has handled its first exposure")
        colours = colours_of(view, shown[0], colormap)
        bx, by, bw, bh = BUTTON
        face = {colours[(x, y)] for y in range(FORM_CLIENT[1]) for x in range(FORM_CLIENT[0])
                if not (bx <= x < bx + bw and by <= y < by + bh)}
        self.assertEqual(face, {(0xFFFF,) * 3}, "the client area the white nearest the button face")
        caption = {colours[(x, y)] for y in range(by + 5, by + bh - 5)
                   for x in range(bx + 5, bx + bw - 5)}
        self.assertIn((0, 0, 0), caption, "the button's caption in black")
        view.send(shown[0], shown[0], "WM_PROTOCOLS", [view.atom("WM_DELETE_WINDOW"), X.CurrentTime],
                  X.NoEventMask)
        self.assertEqual(self.wait_exit(), 0, self.ended_detail())
        self.assertEqual(self.stderr(), "", "nothing on standard error")


def colours_of(view, win, colormap):
    """{(x, y): (red, green, blue)} of an 8-bit window's client area, each
    pixel's cell read back from the colour map (16 bits a channel)."""
    w, h = FORM_CLIENT
    image = win.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF)
    stride = len(image.data) // h
    cells = sorted({image.data[y * stride + x] for y in range(h) for x in range(w)})
    rgb = {c: (q.red, q.green, q.blue)
           for c, q in zip(cells, colormap.query_colors(cells))}
    return {(x, y): rgb[image.data[y * stride + x]] for y in range(h) for x in range(w)}


class MessageBoxSession(Session):
    """The back end's message box: found among the program's windows, read
    from its child windows (the text and the two buttons carry their texts
    as names), answered by real input."""

    def message_box(self):
        def find():
            boxes = [w for w in self.windows() if self.x.name(w) == "linedraw"]
            return boxes[0] if boxes and self.x.viewable(boxes[0]) else None
        box = self.poll("the message box", find)
        self.assertTrue(box, "no message box appeared")
        self.assertTrue(self.poll("the box to be active", lambda: self.x.has_keyboard(box)),
                        "the box has the keyboard")
        return box

    def box_parts(self, box):
        """The box's text and its parts by name: the text's window first,
        then the buttons', as the program makes them."""
        children = self.x.children(box)
        names = [self.x.name(c) for c in children]
        self.assertEqual(len(names), 3, f"a text and two buttons: {names}")
        return names[0], dict(zip(names, children))

    def box_text(self, box):
        return self.box_parts(box)[0]

    def box_buttons(self, box):
        return list(self.box_parts(box)[1])[1:]

    def boxes_open(self):
        return sum(1 for w in self.windows() if self.x.name(w) == "linedraw")

    def check_box_look(self, box):
        """The box says its text in full, wrapped, with OK focused."""
        text, parts = self.box_parts(box)
        self.assertEqual(self.x.prop(box, "_NET_WM_WINDOW_TYPE")[0],
                         self.x.atom("_NET_WM_WINDOW_TYPE_DIALOG"))
        # A title bar with a close button, and nothing to minimise,
        # maximise or size, as a Windows message box: what the window
        # manager is told in the Motif hints (flags, functions, decorations).
        flags, functions, decorations = list(self.x.prop(box, "_MOTIF_WM_HINTS") or [0] * 3)[:3]
        self.assertEqual((flags & 3, functions, decorations),
                         (3, 4 | 32, 2 | 8 | 16), "functions: move, close; decorations: "
                         "border, title, window menu")
        shot = self.settled_screen()
        label = parts[text]
        lw, lh = self.x.size(label)
        self.assertLessEqual(lw, BOX_TEXT_WIDTH, "the text is wrapped to the box's width")
        lx, ly = self.x.origin(label)
        img = shot.crop((lx, ly, lx + lw, ly + lh))
        rows = [any(luminance(img.getpixel((x, y))) < 160 for x in range(lw)) for y in range(lh)]
        lines = sum(1 for y in range(lh) if rows[y] and (y == 0 or not rows[y - 1]))
        # The font's characters are 5 to 9 pixels wide.
        if 5 * len(text) > BOX_TEXT_WIDTH:
            self.assertGreaterEqual(lines, 2, "a text wider than the box is wrapped")
        elif 9 * len(text) < BOX_TEXT_WIDTH:
            self.assertEqual(lines, 1, "a short text is one line")

        # The focus mark on OK, not on Cancel.
        def mark_ink(name):
            bx, by = self.x.origin(parts[name])
            bw, bh = self.x.size(parts[name])
            return sum(1 for x, y in ring(bw, bh, 3) if luminance(shot.getpixel((bx + x, by + y))) < 100)
        self.assertGreater(mark_ink("OK"), 20, "OK has the focus mark")
        self.assertEqual(mark_ink("Cancel"), 0, "Cancel has no focus mark")
        return parts

    def answer(self, box, how):
        """Answers by clicking a button ('OK', 'Cancel'), by the title bar's
        close button ('close': the window manager asks the program with
        WM_DELETE_WINDOW; without one, the test asks it so) or by a key."""
        parts = self.box_parts(box)[1]
        if how == "close" and self.x.window_manager():
            self.x.send(box, self.x.root, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2],
                        X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        elif how == "close":
            self.x.send(box, box, "WM_PROTOCOLS", [self.x.atom("WM_DELETE_WINDOW"), X.CurrentTime],
                        X.NoEventMask)
        elif how in parts:
            bx, by = self.x.origin(parts[how])
            bw, bh = self.x.size(parts[how])
            self.click_at(bx + bw // 2, by + bh // 2)
        else:
            xdotool("key", how)

    def after_answer(self, answer):
        """What a press's error box leaves once answered: Cancel ends the
        program with 217 (True is returned); OK takes the box away and gives
        the window the keyboard again."""
        if answer == "Cancel":
            self.assertEqual(self.wait_exit(), 217)
            return True
        self.poll("the box to go", lambda: len(self.windows()) == 1)
        self.assertTrue(self.poll("the window active again",
                                  lambda: self.x.has_keyboard(self.win)))
        return False


class Scale(MessageBoxSession):
    """A HiDPI screen: the desktop's Xft.dpi resource (the root window's
    RESOURCE_MANAGER, 96 to a scale of 1), to the nearest whole number, or
    LINEDRAW_SCALE, sets the scale s. The window is s times its size, each
    program pixel an exact s x s block of the screen's, the text drawn by
    the font at s times its size, input where it shows. Run on a screen of
    2048 x 1536, room for the window at scale 2 where it asks to be."""

    # The root window's resources (None: none), LINEDRAW_SCALE (None: not
    # set), and the scale they make.
    SCALES = {
        "no resources": (None, None, 1),
        "Xft.dpi 96": ("Xft.dpi:\t96\n", None, 1),
        "Xft.dpi 192, a desktop at 200 %": ("Xcursor.size:\t48\nXft.dpi:\t192\n", None, 2),
        "Xft.dpi 144, halves rounded up": ("Xft.dpi: 144\n", None, 2),
        "Xft.dpi 143, rounded down": ("Xft.dpi: 143\n", None, 1),
        "other resources only": ("Xcursor.size:\t48\n", None, 1),
        "Xft.dpi not a number": ("Xft.dpi:\tlarge\n", None, 1),
        "Xft.dpi a number and more": ("Xft.dpi:\t192x\n", None, 1),
        "Xft.dpi negative": ("Xft.dpi:\t-192\n", None, 1),
        "LINEDRAW_SCALE over Xft.dpi": ("Xft.dpi:\t192\n", "1", 1),
        "LINEDRAW_SCALE alone": (None, "2", 2),
        "LINEDRAW_SCALE not a scale": ("Xft.dpi:\t192\n", "0", 2),
    }

    def setUp(self):
        super().setUp()
        self.scale = 1
        was = self.x.prop(self.x.root, "RESOURCE_MANAGER")

        def restore():
            self.set_resources(bytes(was) if was is not None else None)
        self.addCleanup(restore)

    def set_resources(self, text):
        atom = self.x.atom("RESOURCE_MANAGER")
        if text is None:
            self.x.root.delete_property(atom)
        else:
            data = text.encode() if isinstance(text, str) else text
            self.x.root.change_property(atom, self.x.atom("STRING"), 8, data)
        self.x.d.sync()

    def start_at(self, name, exe=None):
        """The program started as the row `name` of SCALES says."""
        resources, variable, self.scale = self.SCALES[name]
        self.set_resources(resources)
        env = {k: v for k, v in os.environ.items() if k != "LINEDRAW_SCALE"}
        if variable is not None:
            env["LINEDRAW_SCALE"] = variable
        self.start(exe, env)

    def block(self, p):
        s = self.scale
        return {(p[0] + i, p[1] + j) for i in range(s) for j in range(s)}

    def not_blocks(self, shot, origin, points):
        """The program pixels among `points` (from `origin` on the screen)
        whose s x s block is not one colour."""
        s = self.scale
        bad = set()
        for x, y in points:
            corner = (origin[0] + s * x, origin[1] + s * y)
            first = shot.getpixel(corner)
            if any(shot.getpixel(p) != first for p in self.block(corner)):
                bad.add((x, y))
        return bad

    def test_the_scale_and_its_sources(self):
        for name, (_, variable, scale) in self.SCALES.items():
            with self.subTest(name):
                self.start_at(name)
                self.win = self.form()
                self.assertEqual(self.x.size(self.win), (scale * FORM_CLIENT[0], scale * FORM_CLIENT[1]),
                                 "the window's size")
                (button,) = self.x.children(self.win)
                g = button.get_geometry()
                self.assertEqual((g.x, g.y, g.width, g.height), tuple(scale * v for v in BUTTON),
                                 "the button's place and size")
                said = self.stderr()
                if variable == "0":
                    self.assertIn("LINEDRAW_SCALE=0 is not a whole number", said)
                else:
                    self.assertEqual(said, "", "nothing on standard error")
                self.stop()

    def test_presses_at_scale_2(self):
        """Each press draws the line's 301 program pixels, each an exact
        black 2 x 2 block, and nothing else; before it, everything but the
        caption's glyphs is in blocks, and the glyphs are not."""
        for how in ("space", "Return", "mouse"):
            with self.subTest(how):
                self.start_at("Xft.dpi 192, a desktop at 200 %")
                self.win = self.form()
                self.origin = self.x.origin(self.win)
                clean = self.settled_screen()
                bx, by, bw, bh = BUTTON
                caption = {(x, y) for x in range(bx + 5, bx + bw - 5) for y in range(by + 5, by + bh - 5)}
                client = {(x, y) for x in range(FORM_CLIENT[0]) for y in range(FORM_CLIENT[1])}
                bad = self.not_blocks(clean, self.origin, client - caption)
                self.assertEqual(bad, set(), f"pixels that are not 2 x 2 blocks: {screen.describe(bad)}")
                self.assertTrue(self.not_blocks(clean, self.origin, caption),
                                "the caption drawn at the screen's resolution, not enlarged")
                self.press(how)
                expected = self.line_on_screen()
                self.assertEqual(len(expected), 4 * 301)
                after = self.expect_change(clean, expected, f"a press by {how} at scale 2")
                self.assertEqual({after.getpixel(p) for p in expected}, {(0, 0, 0)}, "black")
                self.stop()

    def box_geometry(self, box):
        """The box's size and its parts' places and sizes, by name."""
        parts = {self.x.name(c): c.get_geometry() for c in self.x.children(box)}
        return self.x.size(box), {n: (g.x, g.y, g.width, g.height) for n, g in parts.items()}

    @staticmethod
    def ink_height(shot, left, top, width, height):
        """How many rows of the rectangle hold the text's dark pixels, from
        the first to the last."""
        rows = [y for y in range(top, top + height)
                if any(luminance(shot.getpixel((x, y))) < 160 for x in range(left, left + width))]
        return rows[-1] - rows[0] + 1 if rows else 0

    def test_the_box_at_scale_2(self):
        """The message box at scale 2 is the box at scale 1 twice as large:
        its buttons' pixels in 2 x 2 blocks but for their captions, its
        text drawn by the font at twice its size, not enlarged; a click in
        the middle of OK answers it."""
        exe = self.exe_with("missing", lambda image: rename_resource(image, "TFORM1", "XFORM1"))
        text = MISSING_FORM_TEXT
        seen = {}
        for name in ("no resources", "Xft.dpi 192, a desktop at 200 %"):
            self.start_at(name, exe)
            box = self.win = self.message_box()
            size, parts = self.box_geometry(box)
            shot = self.settled_screen()
            ox, oy = self.x.origin(box)
            x, y, w, h = parts[text]
            seen[self.scale] = size, parts, self.ink_height(shot, ox + x, oy + y, w, h)
            if self.scale == 2:
                (size1, parts1, ink1), (size2, parts2, ink2) = seen[1], seen[2]
                self.assertEqual(size2, tuple(2 * v for v in size1), "the box's size")
                for part in ("OK", "Cancel"):
                    self.assertEqual(parts2[part], tuple(2 * v for v in parts1[part]), part)
                x1, y1, lw1, lh1 = parts1[text]
                x2, y2, lw2, lh2 = parts2[text]
                self.assertEqual((x2, y2, lh2), (2 * x1, 2 * y1, 2 * lh1), "the text's place and height")
                # The font at twice the size may be a few pixels wider than
                # twice the small one: the text takes them, inside the box.
                self.assertTrue(2 * lw1 <= lw2 <= size2[0] - x2, f"the text's width: {lw2} at scale 2, {lw1} at 1")
                # The lines twice as far apart and the letters twice as tall.
                self.assertLessEqual(abs(ink2 - 2 * ink1), 3, f"the text's height in ink: {ink2}, at scale 1 {ink1}")
                for part in ("OK", "Cancel"):
                    px, py, pw, ph = parts1[part]
                    bevel = {(px + x, py + y) for x in range(pw) for y in range(ph)
                             if not (5 <= x < pw - 5 and 5 <= y < ph - 5)}
                    bad = self.not_blocks(shot, (ox, oy), bevel)
                    self.assertEqual(bad, set(), f"{part}: not 2 x 2 blocks: {screen.describe(bad)}")
                label = {(x1 + x, y1 + y) for x in range(lw1) for y in range(lh1)}
                self.assertTrue(self.not_blocks(shot, (ox, oy), label), "the text drawn at the screen's resolution")
                gx, gy, gw, gh = parts2["OK"]
                xdotool("mousemove", ox + gx + gw // 2, oy + gy + gh // 2)
                xdotool("click", 1)
                self.assertEqual(self.wait_exit(), 217)
            self.stop()
            self.win = None


class StartupError(behaviours.StartupError, MessageBoxSession):
    def check_startup_box(self, box):
        self.assertEqual([self.x.name(w) for w in self.windows()], ["linedraw"],
                         "the box is the program's only window")
        self.assertIsNone(self.x.prop(box, "WM_TRANSIENT_FOR"), "no main window to belong to")
        self.check_box_look(box)

    def test_box_is_centred_on_the_monitor_with_the_pointer(self):
        """A screen of two monitors side by side: the box shows whole on
        the one the pointer is on, in its middle, not across both."""
        exe = self.exe_with("missing", lambda image: rename_resource(image, "TFORM1", "XFORM1"))
        s = self.x.d.screen()
        w, h = s.width_in_pixels, s.height_in_pixels
        half = w // 2
        monitors = {"LEFT": (0, 0, half, h), "RIGHT": (half, 0, w - half, h)}
        # The first takes the screen's output, which ends its own monitor.
        for (name, (x, y, mw, mh)), output in zip(monitors.items(), ("screen", "none")):
            run(["xrandr", "--setmonitor", name, f"{mw}/300x{mh}/200+{x}+{y}", output])
            self.addCleanup(run, ["xrandr", "--delmonitor", name])
        for name, (x, y, mw, mh) in monitors.items():
            with self.subTest(monitor=name):
                xdotool("mousemove", x + mw // 3, y + mh // 3)
                self.start(exe)
                box = self.message_box()
                hints = list(self.x.prop(box, "WM_NORMAL_HINTS"))
                bw, bh = self.x.size(box)
                self.assertLessEqual(abs(hints[1] + bw // 2 - (x + mw // 2)), 1, "centred across")
                self.assertLessEqual(abs(hints[2] + bh // 2 - (y + mh // 2)), 1, "centred down")
                left, right, top, bottom = self.x.prop(box, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
                bx, by = self.x.origin(box)
                self.assertTrue(x <= bx - left and bx + bw + right <= x + mw
                                and y <= by - top and by + bh + bottom <= y + mh,
                                f"the box at {(bx, by)}, {bw} x {bh}, whole on {name}")
                xdotool("key", "Escape")
                self.assertEqual(self.wait_exit(), 217)
                self.stop()

class ClickError(behaviours.ClickError, MessageBoxSession):
    def start_form(self, exe=None, env=None):
        # The program's focus requests, to read the time each carries.
        self.focus = RequestRecorder(42)  # X_SetInputFocus
        self.addCleanup(self.focus.stop)
        return super().start_form(exe, env)

    def press(self, how):
        self.pressed_after = self.x.server_time()
        super().press(how)

    def check_click_box(self, box):
        pressed_before = self.x.server_time()
        # The user's action published, on Form1 and on the box it
        # brought, so that a window manager that prevents focus
        # stealing lets the box have the keyboard.
        for win in (self.win, box):
            (user_time,) = self.x.prop(win, "_NET_WM_USER_TIME") or [None]
            self.assertTrue(user_time and self.pressed_after <= user_time <= pressed_before,
                            f"_NET_WM_USER_TIME {user_time} is the press's, between "
                            f"{self.pressed_after} and {pressed_before}")
        self.assertEqual(box.get_wm_hints().window_group.id,
                         self.win.get_wm_hints().window_group.id, "one window group")
        self.assertTrue(self.x.ping(self.win), "pings answered while the box is open")
        transient = self.x.prop(box, "WM_TRANSIENT_FOR")
        self.assertEqual(list(transient or []), [self.win.id], "transient for Form1")
        states = self.x.prop(box, "_NET_WM_STATE") or []
        self.assertIn(self.x.atom("_NET_WM_STATE_MODAL"), list(states))
        # Over Form1, in its middle, where the eye is.
        hints = list(self.x.prop(box, "WM_NORMAL_HINTS"))
        bw, bh = self.x.size(box)
        cx, cy = self.screen_of_client(FORM_CLIENT[0] // 2, FORM_CLIENT[1] // 2)
        self.assertLessEqual(abs(hints[1] + bw // 2 - cx), 1, "centred on Form1 across")
        self.assertLessEqual(abs(hints[2] + bh // 2 - cy), 1, "centred on Form1 down")
        self.check_box_look(box)

    def answer(self, box, how):
        self.asked = len(self.focus.requests)
        super().answer(box, how)

    def check_after_box(self):
        self.check_focus_times(self.focus, self.asked)

    def check_focus_times(self, focus, before_answer):
        """Every focus request of the program carries the time of the event
        it answers, never CurrentTime, which would take the keyboard back
        from whatever the user gave it to meanwhile (ICCCM 4.1.7). Without a
        window manager the program gives the keyboard back to Form1 itself
        once the box is answered."""
        if not self.x.window_manager():
            self.assertTrue(self.poll("the focus request after the box",
                                      lambda: len(focus.requests) > before_answer),
                            "the program gives Form1 the keyboard after the box")
        times = [struct.unpack_from("<I", r, 8)[0] for r in list(focus.requests)]
        self.assertNotIn(X.CurrentTime, times, f"the times of the focus requests: {times}")


class Accessibility(ScreenReaderChecks, MessageBoxSession):
    """The program as a screen reader or an automation tool meets it, over
    AT-SPI with Debian's python3-pyatspi: the group runs in a D-Bus session
    of its own (dbus-run-session), in which it starts the accessibility bus
    itself, as a desktop's session does."""

    @classmethod
    def setUpClass(cls):
        global pyatspi, GLib
        import pyatspi  # noqa: F811 (only this group needs it)
        from gi.repository import GLib  # noqa: F811
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("the Accessibility group runs in a D-Bus session (dbus-run-session)")
        cls.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Up once it names the bus on the root window, where the program
        # looks for it.
        view = XView()
        deadline = time.monotonic() + TIMEOUT
        while view.prop(view.root, "AT_SPI_BUS") is None:
            assert cls.launcher.poll() is None, "the accessibility bus's launcher ended"
            assert time.monotonic() < deadline, "the accessibility bus announced"
            time.sleep(0.05)
        view.close()

    @classmethod
    def tearDownClass(cls):
        cls.launcher.terminate()
        cls.launcher.wait(TIMEOUT)

    def listen(self, heard, kind, button):
        """`heard` called for each event `kind` from now on, the program
        knowing of the listener before this returns. The registry tells
        every application of a new listener before it answers the request
        that registers it; a call to the program made after that answer
        (the button's extents) comes to it after the news, in turn on its
        connection to the bus."""
        pyatspi.Registry.registerEventListener(heard, kind)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, heard, kind)
        button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def parts(self, exe=None):
        clean = self.start_form(exe)
        app = self.application()
        frame = self.find(app, pyatspi.ROLE_FRAME, "Form1")
        self.assertEqual(frame.parent, app)
        button = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Button1")
        return clean, app, frame, button

    def test_the_tree_and_the_extents(self):
        clean, app, frame, button = self.parts()
        frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
        self.assertEqual([(f.getRole(), f.name) for f in frames], [(pyatspi.ROLE_FRAME, "Form1")],
                         "the application holds one frame")
        # Each part knows its place among its parent's children, as a tool
        # that walks the tree upwards reads it.
        for parent in (app, frame):
            for i in range(parent.childCount):
                child = parent.getChildAtIndex(i)
                self.assertEqual((child.parent, child.getIndexInParent()), (parent, i), child.name)
        # The button: where it is on the screen and in its window, and its
        # states while the window has the keyboard.
        component = button.queryComponent()
        self.assertEqual(tuple(component.getExtents(pyatspi.DESKTOP_COORDS)),
                         (*self.screen_of_client(BUTTON[0], BUTTON[1]), BUTTON[2], BUTTON[3]))
        self.assertEqual(tuple(component.getExtents(pyatspi.WINDOW_COORDS)), BUTTON)
        self.assertEqual(tuple(component.getExtents(pyatspi.Atspi.CoordType.PARENT)), BUTTON, "in the frame")
        states = button.getState()
        self.assertTrue(states.contains(pyatspi.STATE_FOCUSABLE), "the button is focusable")
        self.assertTrue(states.contains(pyatspi.STATE_FOCUSED), "the button has the focus")
        self.assertTrue(frame.getState().contains(pyatspi.STATE_ACTIVE), "the frame is active")
        # The drawing area, a canvas where it is.
        area = self.find(frame, pyatspi.ROLE_CANVAS)
        self.assertEqual(tuple(area.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)),
                         (*self.screen_of_client(AREA[0], AREA[1]), AREA[2], AREA[3]))
        action = button.queryAction()
        self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click"])

    def test_closing_on_the_bus_ends_with_status_0_and_says_nothing(self):
        self.parts()
        self.x.send(self.win, self.win, "WM_PROTOCOLS", [self.x.atom("WM_DELETE_WINDOW"), X.CurrentTime],
                    X.NoEventMask)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.stderr(), "", "nothing on standard error")

    def test_the_click_action_draws_the_line(self):
        clean, app, frame, button = self.parts()
        button.queryAction().doAction(0)
        after = self.expect_change(clean, self.line_on_screen(), "the click action")
        for p in self.line_on_screen():
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        self.wipe(clean)
        self.expect_quiet(clean, "one action, one press")

    def test_focus_events(self):
        clean, app, frame, button = self.parts()
        seen = {"focused": [], "active": []}

        def hear(state, source):
            def heard(event):
                if event.source == source:
                    seen[state].append(bool(event.detail1))
            self.listen(heard, f"object:state-changed:{state}", button)
        hear("focused", button)
        hear("active", frame)
        # Another window takes the keyboard and gives it back: the button
        # loses the focus and has it again, the frame stops being the
        # active window and is again, and each says so each time.
        self.take_keyboard()
        self.give_keyboard_back()

        def both():
            self.pump()
            return all(events[-2:] == [False, True] for events in seen.values())
        self.assertTrue(self.poll("the focus and activity events", both),
                        f"the button's focus and the frame's activity: lost, then back ({seen})")

    def test_message_box(self):
        exe = self.exe_with("no-paint-box",
                            lambda image: replace_resource(image, "TFORM1",
                                                           FORMS.without_object("PaintBox1")))
        clean, app, frame, button = self.parts(exe)
        shown, changes = [], []

        def heard(event):
            shown.append(event.source)

        def changed(event):
            changes.append((event.type, event.source, event.any_data))
        self.listen(heard, "object:state-changed:showing", button)
        # A screen reader keeps its own copy of the tree, and learns of a
        # window coming and going from these events.
        for kind in ("object:children-changed", "window:destroy"):
            self.listen(changed, kind, button)
        for answer in ("OK", "Cancel"):
            with self.subTest(answer=answer):
                button.queryAction().doAction(0)
                self.message_box()
                alert = self.find(app, pyatspi.ROLE_ALERT, "linedraw")
                self.assertTrue(alert.getState().contains(pyatspi.STATE_MODAL),
                                "the box is modal: the window behind takes no input")
                label = self.find(alert, pyatspi.ROLE_LABEL)
                self.assertEqual(label.name, CLICK_ERROR_TEXT, "the box's text")
                buttons = {name: self.find(alert, pyatspi.ROLE_PUSH_BUTTON, name)
                           for name in ("OK", "Cancel")}
                self.assertTrue(self.poll("OK focused", lambda: buttons["OK"].getState().contains(
                    pyatspi.STATE_FOCUSED)), "OK has the focus")

                def announced():
                    self.pump()
                    return any(s == alert for s in shown)
                self.assertTrue(self.poll("the box's showing event", announced),
                                "the box's appearance is announced")
                buttons[answer].queryAction().doAction(0)
                if self.after_answer(answer):
                    break
                self.expect_change(clean, set(), "the window after OK")

                def told():
                    self.pump()
                    return [(kind, source == alert or data == alert) for kind, source, data in changes
                            if kind.startswith("window:") or source == app]
                expected = [("object:children-changed:add", True), ("window:destroy", True),
                            ("object:children-changed:remove", True)]
                self.assertTrue(self.poll("the box's coming and going told",
                                          lambda: told() == expected), f"told: {told()}")
                self.assertEqual(app.childCount, 1, "the box has gone from the application")
                shown.clear()
                changes.clear()


class AccessibilityBus(Accessibility):
    """How the program finds the accessibility bus: announced on the root
    window after the program started (a screen reader turned on later
    starts the bus on demand), or named only in the environment. Each test
    starts the bus its own way, and each runs in a D-Bus session and a
    process of its own (ctest runs them one by one): pyatspi keeps to the
    first bus it finds."""

    @classmethod
    def setUpClass(cls):
        global pyatspi, GLib, Gio
        import pyatspi  # noqa: F811 (only these groups need it)
        from gi.repository import GLib, Gio  # noqa: F811
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("the AccessibilityBus tests run in a D-Bus session (dbus-run-session)")
        view = XView()
        announced = view.prop(view.root, "AT_SPI_BUS")
        view.close()
        assert announced is None, "no bus announced before the test"

    @classmethod
    def tearDownClass(cls):
        pass

    def launch_bus(self, announce):
        """Starts the accessibility bus, as a desktop's session does, and
        returns its address; with `announce` its launcher names it on the
        root window, else (no DISPLAY) only on the session bus. Its
        settings (whether assistive technology is on) are its own, in
        memory, never the user's."""
        # Its socket in a folder of the test's own: without a display the
        # launcher names it after none, the same name for every test.
        runtime = tempfile.mkdtemp(dir=self.tmp)
        env = {**os.environ, "GSETTINGS_BACKEND": "memory", "XDG_RUNTIME_DIR": runtime}
        if not announce:
            env.pop("DISPLAY")
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            launcher.terminate()
            launcher.wait(TIMEOUT)
            self.x.root.delete_property(self.x.atom("AT_SPI_BUS"))
            self.x.d.sync()
        self.addCleanup(stop)
        session = Gio.bus_get_sync(Gio.BusType.SESSION)

        def address():
            self.assertIsNone(launcher.poll(), "the accessibility bus's launcher runs")
            owner = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner",
                                      GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                      Gio.DBusCallFlags.NONE, -1, None)
            if not owner.unpack()[0] or (announce and self.x.prop(self.x.root, "AT_SPI_BUS") is None):
                return None
            return session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                     None, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        found = self.poll("the accessibility bus", address)
        self.assertTrue(found, "the accessibility bus is up")
        if not announce:
            self.assertIsNone(self.x.prop(self.x.root, "AT_SPI_BUS"), "the bus is not on the root window")
        return found

    def check_served(self, clean, heard=None):
        """The program on the bus as if it had been there from the start:
        its window active, the button focused, as a screen reader started
        now finds them (and hears them, with `heard`: see
        screen_reader.py), and the button's action drawing the line."""
        app = self.application()
        frame = self.find(app, pyatspi.ROLE_FRAME, "Form1")
        button = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Button1")
        for part in (frame, button):
            states = part.getState()
            self.assertTrue(states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE),
                            f"{part.name} is showing")
        self.check_screen_reader_view(app, (pyatspi.ROLE_FRAME, "Form1"), "Button1", heard)
        button.queryAction().doAction(0)
        after = self.expect_change(clean, self.line_on_screen(), "the click action")
        for p in self.line_on_screen():
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")

    def turn_on(self, what):
        """What assistive technology does as it starts: it tells the
        launcher, which says so in org.a11y.Status and signals the change.
        A screen reader sets ScreenReaderEnabled; the desktop's
        accessibility switch (for any assistive technology) IsEnabled."""
        Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            GLib.Variant("(ssv)", ("org.a11y.Status", what, GLib.Variant("b", True))),
            None, Gio.DBusCallFlags.NONE, -1, None)

    def test_a_bus_started_after_the_program(self):
        clean = self.start_form()
        # Some time with no bus, as a desktop without a screen reader.
        time.sleep(2)
        self.launch_bus(announce=True)
        # A screen reader that starts once the program is on the bus.
        self.application()
        self.check_served(clean, self.listen_as_a_screen_reader())

    def test_a_bus_started_with_the_box_open(self):
        """The bus, and a screen reader with it, comes while the press's
        error box is open: the box is the active window, modal, with OK
        focused, and Form1 behind it is not active; answered with OK, Form1
        is active again with its button focused."""
        exe = self.exe_with("no-paint-box",
                            lambda image: replace_resource(image, "TFORM1",
                                                           FORMS.without_object("PaintBox1")))
        clean = self.start_form(exe)
        self.click_at(*self.button_centre())
        self.message_box()
        time.sleep(1)
        self.launch_bus(announce=True)
        app = self.application()
        alert = self.find(app, pyatspi.ROLE_ALERT, "linedraw")
        self.assertTrue(alert.getState().contains(pyatspi.STATE_MODAL), "the box is modal")
        self.check_screen_reader_view(app, (pyatspi.ROLE_ALERT, "linedraw"), "OK",
                                      self.listen_as_a_screen_reader())
        focus = []
        pyatspi.Registry.registerEventListener(focus.append, "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, focus.append, "object:state-changed:focused")
        self.find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
        self.assertFalse(self.after_answer("OK"))
        self.check_screen_reader_view(app, (pyatspi.ROLE_FRAME, "Form1"), "Button1")

        def told():
            self.pump()
            return [e.source.name for e in focus if e.detail1 and e.source is not None]
        self.assertTrue(self.poll("Button1's focus told", lambda: "Button1" in told()), f"told: {told()}")
        self.expect_quiet(clean, "the window after OK")

    def test_a_bus_named_only_in_the_environment(self):
        address = self.launch_bus(announce=False)
        self.start(env={**os.environ, "AT_SPI_BUS_ADDRESS": address})
        self.win = self.form()
        self.origin = self.x.origin(self.win)
        self.check_served(self.settled_screen())

    def test_a_screen_reader_on_before_the_program(self):
        # The session bus alone says so: the root window and the
        # environment name no bus.
        self.launch_bus(announce=False)
        self.turn_on("IsEnabled")
        self.check_served(self.start_form())

    def test_a_screen_reader_turned_on_after_the_program(self):
        # The program first, then the bus, as the session starts it on
        # demand, and a while later the screen reader.
        clean = self.start_form()
        time.sleep(2)
        self.launch_bus(announce=False)
        time.sleep(2)
        self.assertFalse(self.on_the_bus(), "off, the program stays off the accessibility bus")
        # The screen reader listens before it turns itself on.
        heard = self.listen_as_a_screen_reader()
        self.turn_on("ScreenReaderEnabled")
        self.check_served(clean, heard)

    def on_the_bus(self):
        desktop = pyatspi.Registry.getDesktop(0)
        return any(app is not None and app.get_process_id() == self.proc.pid
                   for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)))


class AtScale2(Session):
    """The X11 driver on a desktop at 200 %: the program started with
    LINEDRAW_SCALE=2, each of its pixels a 2 x 2 block of the screen's."""

    scale = 2

    def start(self, exe=None, env=None, **popen):
        env = dict(os.environ if env is None else env, LINEDRAW_SCALE="2")
        super().start(exe, env, **popen)


class PressAtScale2(behaviours.Press, AtScale2):
    pass


class WindowAtScale2(behaviours.Window, AtScale2):
    pass


class Lost(Session):
    """No display, a display that goes away, a window destroyed under the
    program: a message on standard error and a non-zero status, never a
    hang or a crash. Without a display the start-up error takes the usual
    way, with standard error for its box, and ends with 217; a display or
    window lost under the running program ends it with 1."""

    def check_ends(self, status, *words):
        self.assertEqual(self.wait_exit(), status)
        err = self.stderr()
        for word in words:
            self.assertIn(word, err)
        return err

    def test_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.start(env=env)
        err = self.check_ends(217)
        self.assertEqual(err, "linedraw: no X display to show the window on: DISPLAY is not set\n")

    def test_with_a_display_that_cannot_be_opened(self):
        number = next(n for n in range(4000, 5000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.start(env={**os.environ, "DISPLAY": f":{number}"})
        err = self.check_ends(217)
        self.assertEqual(err, f'linedraw: cannot open the X display ":{number}"\n')

    def test_choice_of_window_system(self):
        # A Wayland socket that nothing listens on: the program goes on to
        # X11 unless Wayland is asked for; a name that is no window system
        # is an error, whatever is there.
        missing = os.path.join(self.tmp, "wayland-none")
        base = {k: v for k, v in os.environ.items()
                if k not in ("LINEDRAW_BACKEND", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        ends = [
            ({"LINEDRAW_BACKEND": "wayland", "WAYLAND_DISPLAY": missing},
             f'linedraw: cannot connect to the Wayland compositor "{missing}": '
             "No such file or directory\n"),
            # Asked for, Wayland is tried even where the session names no
            # compositor: the default one, which is not there.
            ({"LINEDRAW_BACKEND": "wayland", "XDG_RUNTIME_DIR": self.tmp},
             'linedraw: cannot connect to the Wayland compositor "wayland-0": '
             "No such file or directory\n"),
            ({"LINEDRAW_BACKEND": "Wayland"},
             'linedraw: LINEDRAW_BACKEND=Wayland is not a back end: use "wayland" or "x11"\n'),
        ]
        for extra, message in ends:
            with self.subTest(**extra):
                self.start(env={**base, **extra})
                self.assertEqual(self.check_ends(217), message)
        for extra in ({"WAYLAND_DISPLAY": missing}, {"LINEDRAW_BACKEND": "x11"},
                      {"LINEDRAW_BACKEND": ""}):
            with self.subTest(**extra):
                self.start(env={**base, **extra})
                self.win = self.form()
                self.assertEqual(self.stderr(), "", "nothing said on the way to X11")
                self.stop()

    def test_without_its_back_end(self):
        """A copy of the program without its modules says which one it
        cannot find, and where it looked: the program's own folders only,
        never the working folder or a library path, though both hold them
        here."""
        folder = os.path.join(self.tmp, "alone")
        os.mkdir(folder)
        exe = os.path.join(folder, "linedraw")
        shutil.copy(ARGS.exe, exe)
        modules = os.path.dirname(os.path.realpath(ARGS.exe))
        env = {**os.environ, "LD_LIBRARY_PATH": modules}
        for extra in ({"LINEDRAW_BACKEND": "x11"}, {"LINEDRAW_BACKEND": "wayland"}):
            with self.subTest(**extra):
                self.start(exe, {**env, **extra}, cwd=modules)
                name = BACKENDS[0] if extra["LINEDRAW_BACKEND"] == "x11" else BACKENDS[1]
                self.assertEqual(self.check_ends(217),
                                 f"linedraw: cannot load the back end {name}: {name} is neither in "
                                 f"{folder}/ nor in {folder}/../lib/linedraw/modules\n")

    def test_window_destroyed_by_another_program(self):
        self.start_form()
        self.win.destroy()
        self.x.d.sync()
        self.check_ends(1, "linedraw:", "destroyed")

    def test_connection_killed(self):
        self.start_form()
        xdotool("windowkill", self.win.id)  # XKillClient
        self.check_ends(1, "linedraw:", "lost the connection")

    def test_x_server_vanishes(self):
        # A server of its own, to kill under the program.
        name = self.private_server("800x600x24")
        xvfb = self.xvfb
        self.start(env={**os.environ, "DISPLAY": name})
        view = XView(name)
        self.addCleanup(view.close)
        # No window manager there: the window is a child of the root.
        shown = self.poll("the window", lambda: [w for w in view.children(view.root)
                                                 if view.name(w) == "Form1" and view.viewable(w)])
        self.assertTrue(shown, "the window appeared on the private server")
        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait()
        self.check_ends(1, "linedraw:", "lost the connection")


def install_for_the_tests():
    """The build installed under a scratch prefix, removed at the end: the
    program under test is the installed one, which finds what it loads
    where the install rules put it, not beside it as in the build tree."""
    prefix = tempfile.mkdtemp(prefix="linedraw-installed-")
    atexit.register(shutil.rmtree, prefix, True)
    run([ARGS.cmake, "--install", ARGS.installed_from, "--prefix", prefix])
    ARGS.exe = os.path.join(prefix, "bin", os.path.basename(ARGS.exe))


def main():
    global ARGS, FORMS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--formtool", required=True)
    parser.add_argument("--form", required=True, help="the readable description")
    parser.add_argument("--icon", required=True, help="the Windows icon file")
    parser.add_argument("--installed-from", metavar="BUILD_DIR",
                        help="test the program as `cmake --install` puts it under a scratch prefix")
    parser.add_argument("--cmake", default="cmake")
    ARGS, rest = parser.parse_known_args()
    FORMS = FormTool(ARGS.formtool, ARGS.form, TIMEOUT)
    if ARGS.installed_from:
        install_for_the_tests()
    for tool in ("xdotool", "Xvfb"):
        if not shutil.which(tool):
            sys.exit(f"test_x11: {tool} is not installed")
    if not os.environ.get("DISPLAY"):
        sys.exit("test_x11: run me inside x11-sandbox.sh")
    view = XView()
    wm = "with" if view.window_manager() else "without"
    view.close()
    print(f"test_x11: {ARGS.exe} on {os.environ['DISPLAY']}, {wm} a window manager", flush=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
