#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""End-to-end tests of the web build of linedraw, in a real browser: Chromium,
WebKit or Firefox.

    test_web.py --engine chromium|webkit|firefox --site build/web \\
        --formtool formtool --form src/unit1.form --icon src/linedraw.ico \\
        [GROUP | -k NAME]

The page (build/web/linedraw.html, its script and its .wasm) is served from
a folder on 127.0.0.1 and driven through WebDriver, in the engine asked for
(tests/support/browser.py: one small driver per engine, and what they all
offer the checks; the checks here are the same in every engine). They are
those of the X11 suite (tests/x11/test_x11.py), where a page has them:

- input is WebDriver actions only (browser.pointer, browser.keys): real
  pointer and key events, which the browser delivers as it delivers a
  user's; nothing here calls into the page's code;
- pixels come from the browser's own screenshots of its viewport, analysed
  through tests/support/screen.py like the other suites' screenshots;
- what the page says about itself is read from the DOM: element rectangles
  (where the window's parts are), texts, which element has the focus, the
  program's state and exit status (body[data-state], body[data-exit-status]).

A damaged or missing description is a copy of the build's folder whose
.wasm has its TFORM1 record rewritten, as the X11 suite rewrites the
executable's: the page under test is always the build's own.

Nothing here waits a fixed time for the program: every wait polls, with
deadlines long enough for a machine whose CPUs other builds are using.
"""
import argparse
import base64
import io
import json
import math
from fractions import Fraction
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "behaviour"))
import screen  # noqa: E402
import behaviours  # noqa: E402
from behaviours import luminance  # noqa: E402
from driver import Driver  # noqa: E402
import browser as engines  # noqa: E402
from browser import Site  # noqa: E402
from form import (AREA, BUTTON, CLICK_ERROR_TEXT, FORM_CLIENT, FORM_OUTER_TOPLEFT, LINE,  # noqa: E402
                  LINE_END, FormTool)

from PIL import Image  # noqa: E402

ARGS = None
FORMS = None

PAGE = "linedraw.html"
# The layer's button face, the client area's background.
BUTTON_FACE = (240, 240, 240)
# The browser's viewport: room for the window where its description puts it.
VIEWPORT = (1280, 960)
# A page smaller than that, on which the window must stay in sight.
SMALL_WINDOW = (700, 520)

TIMEOUT = 30.0
# Where the pointer rests between actions: the page's corner, off the window.
REST = (5, 5)
# Longer than a double click's interval (Windows' default, 500 ms): two
# clicks this far apart are two clicks.
DOUBLE_CLICK = 0.6

# What the program says when a pixel cannot reach the screen (the core's
# pixelNotDrawn, as the host tests have it).
CANNOT_DRAW_TEXT = ("Cannot draw on the drawing area: its window has gone or has no drawing "
                    "surface")
# A WebAssembly module of one function, "trap", that traps (unreachable): a
# fault of wasm code, for a page call to run in place of its own.
# axe-core, pinned by tests/web/axe/package-lock.json and installed beside
# it by scripts/install-deps.sh test.
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "axe", "node_modules", "axe-core",
                   "axe.min.js")
TRAP_MODULE = ("new Uint8Array([0,97,115,109,1,0,0,0,1,4,1,96,0,0,3,2,1,0,7,8,1,4,116,114,97,"
               "112,0,0,10,5,1,3,0,0,11])")


# -- the resources inside the .wasm ----------------------------------------------

class Resources:
    """The records the web build keeps its resources in, verbatim inside the
    .wasm's data: each record is "RSRC", the data's size, its capacity, a
    20-byte name, then the data (the X11 executable's layout)."""

    HEADER = 32

    def __init__(self, image):
        assert image[:4] == b"\0asm", "a WebAssembly module"
        self.image = image

    def find(self, name):
        key = name.encode().ljust(8, b"\0")[:len(name) + 1]
        found, at = [], self.image.find(b"RSRC")
        while at >= 0:
            if self.image[at + 12:at + 12 + len(key)] == key:
                found.append(at)
            at = self.image.find(b"RSRC", at + 1)
        assert len(found) == 1, f"resource {name} found {len(found)} times"
        at = found[0]
        size, capacity = struct.unpack_from("<II", self.image, at + 4)
        assert size <= capacity, (size, capacity)
        return at, size, capacity

    def data(self, name):
        at, size, _ = self.find(name)
        return bytes(self.image[at + self.HEADER:at + self.HEADER + size])


def rename_resource(image, old, new):
    assert len(old) == len(new)
    at, _, _ = Resources(image).find(old)
    image[at + 12:at + 12 + len(new)] = new.encode()


def replace_resource(image, name, data):
    at, _, capacity = Resources(image).find(name)
    assert len(data) <= capacity, f"the new {name} is {len(data)} bytes, the old holds {capacity}"
    start = at + Resources.HEADER
    image[start:start + capacity] = data + bytes(capacity - len(data))
    struct.pack_into("<I", image, at + 4, len(data))


def wasm_path(folder):
    return os.path.join(folder, "linedraw.wasm")


# -- the page's service worker ---------------------------------------------------

WORKER = "linedraw.sw.js"


def worker_source(folder):
    with open(os.path.join(folder, WORKER), encoding="utf-8") as f:
        return f.read()


def worker_build(folder):
    """The build's name, as the page's service worker has it."""
    return re.search(r'^var BUILD = "([0-9a-f]+)";$', worker_source(folder), re.M).group(1)


def worker_files(folder):
    """The files the page's service worker keeps."""
    return json.loads(re.search(r"^var FILES = (\[.*\]);$", worker_source(folder), re.M).group(1))


def app_request(path):
    """The browser's own request for the app: its manifest or an icon of
    it, which Chromium reads once the page has a worker."""
    return path == "/linedraw.webmanifest" or path.startswith("/icons/") and "?" not in path


def worker_request(path):
    """A request of the page's service worker: its script, or a file it
    keeps, fetched with the build's name."""
    return path == "/" + WORKER or "?build=" in path


# -- the program in the page -----------------------------------------------------

class PageProgram:
    """The program running in the page, seen as a process is: poll() is None
    while it runs, then its exit status, which the page shows in
    body[data-exit-status] once it has ended."""

    def __init__(self, browser):
        self.browser = browser
        self.returncode = None

    def state(self):
        return self.browser.script(
            "return [document.body ? document.body.dataset.state || null : null,"
            " document.body ? document.body.dataset.exitStatus || null : null]")

    def poll(self):
        if self.returncode is None:
            state, status = self.state()
            if state == "ended" and status is not None:
                self.returncode = int(status)
        return self.returncode

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("the page's program", timeout)
            time.sleep(0.05)
        return self.returncode


# X keysym names, as the behaviours name keys, that the browser's driver
# names otherwise (tests/support/browser.py's KEYS has X's names for the
# rest: space, Return, KP_Enter, Escape, Tab, the arrows, F1...).
KEYSYMS = {"alt": "Alt", "Alt_L": "Alt", "Alt_R": "Alt", "shift": "Shift", "Shift_L": "Shift",
           "Shift_R": "Shift", "ctrl": "Control", "Control_L": "Control",
           "Control_R": "Control", "super": "Meta", "Super_L": "Meta"}
# How many repeats of a held key the driver sends while the screen is
# watched for nothing to happen (WebDriver has no auto-repeat of its own).
REPEATS = 3


class Session(behaviours.Checks, Driver, unittest.TestCase):
    """The web page's driver for the behaviours (tests/behaviour), and the
    page's own helpers. One browser per group; each test loads the page
    afresh, from the build's folder or a changed copy of it, served by a
    server of its own. self.browser is the engine's driver
    (tests/support/browser.py).

    What the page makes different:
    - the program is the page's (PageProgram); a "copy of the program" is
      a copy of the build's folder with its .wasm changed;
    - what lies outside the window on the page is the page's desktop: a
      click on it takes the keyboard from the window, as a click on
      Windows' desktop does, and a click on the window's caption gives it
      back. (Another browser window would not do in every engine: headless
      Chromium keeps each of its windows focused.)
    - a repaint of the whole client area is the window minimised and
      restored by its caption's button (which takes no focus); hidden and
      shown is the page hidden behind another tab and shown again;
    - WebDriver has no auto-repeat: while nothing is awaited with a key
      held, the driver sends the held key's repeats itself (a second
      keydown of a key that is down, which the browser marks a repeat);
    - after a release, the pointer rests in the page's corner, off the
      window, where nothing has the browser's hover look;
    - the standard error is the page's console errors."""

    TIMEOUT = TIMEOUT
    POLL_INTERVAL = 0.05
    face = BUTTON_FACE
    CLOSE_WAYS = ("the caption's close button",)
    # The page's message box has no close button of its own.
    ANSWERS = ("OK", "Cancel", "Return", "Escape")
    LACKS = {
        "test_button_looks_like_a_push_button":
            "the page draws the themed button (a flat face in a one-pixel border, as the "
            "program's manifest asks of Windows), not the classic raised edges; its caption "
            "is checked by Window.test_button_caption_is_centred",
    }
    forms = property(lambda self: FORMS)

    @classmethod
    def setUpClass(cls):
        cls.browser = engines.start(ARGS.engine, *VIEWPORT)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.proc = None
        self.site = None
        self.origin = None
        self.held_keys = []
        self.mouse_held = False
        self.repeat = True
        self.tmp = tempfile.mkdtemp(prefix="linedraw-web-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.leave)
        # Before the page goes: nothing held into the next test (WebDriver
        # keeps the keys and buttons it holds from one page to the next).
        self.addCleanup(self.let_go)
        if self.browser:  # a group may start its own browsers (Scale)
            self.browser.console()  # what earlier tests left

    def let_go(self):
        for name in list(reversed(self.held_keys)):
            self.key_up(name)
        if self.mouse_held:
            self.mouse_up()

    def leave(self):
        """The page goes (its program with it), then its server."""
        try:
            if self.browser:
                self.browser.blank()
        finally:
            if self.site:
                self.site.close()
            self.site = None
            self.proc = None

    def ended_detail(self):
        return f"; the page's console: {self.browser.console()}"

    def grab(self):
        return self.browser.screenshot()

    # -- the program (the driver's) ---------------------------------------------

    def description(self):
        with open(wasm_path(ARGS.site), "rb") as f:
            return Resources(bytearray(f.read())).data("TFORM1")

    def program_with(self, variant, stream):
        if stream is None:
            return self.site_with(variant, lambda image: rename_resource(image, "TFORM1", "XFORM1"))
        return self.site_with(variant, lambda image: replace_resource(image, "TFORM1", stream))

    def start(self, exe=None, env=None):
        self.open(exe)

    def start_form(self, exe=None, env=None, types=None, inject=""):
        self.open(exe, types, inject)
        self.win = self.form()
        self.scale = self.browser.scale
        self.origin = self.device_point(self.rect(self.find(".window .client"))[:2])
        # The first paint settles before anything is compared with it.
        return self.settled_screen()

    def handled(self):
        """The page's listeners hand each event to the program as it comes
        and the program draws before it returns; WebDriver's actions have
        been dispatched when they return. What the program drew is on the
        screen once the browser has painted a frame after them: two
        animation frames, then a task after the second's paint. (A hidden
        page paints no frames: then not longer than a second.)"""
        if self.proc is None or self.proc.poll() is not None:
            return
        self.browser.script(
            "return new Promise(done => {"
            "  const t = setTimeout(done, 1000);"
            "  requestAnimationFrame(() => requestAnimationFrame(() => {"
            "    const c = new MessageChannel();"
            "    c.port1.onmessage = () => { clearTimeout(t); done(); };"
            "    c.port2.postMessage(0); })); })")

    def stderr(self):
        return "\n".join(line for line in self.browser.console() if line.startswith("error:"))

    def stop(self):
        self.let_go()
        self.leave()

    def wait_exit(self):
        """The program's exit status, once it has ended; and the page says
        so: the window and any box gone, the status in sight."""
        status = super().wait_exit()
        self.assertEqual(self.find("#status").text, f"linedraw ended with exit status {status}.")
        self.assertTrue(self.find("#status").is_displayed(), "the status in sight")
        self.assertEqual(self.find_all(".window"), [], "the window is gone")
        self.assertEqual([b for b in self.find_all("dialog") if b.is_displayed()], [],
                         "no box is left")
        return status

    # -- the window (the driver's) ----------------------------------------------

    def has_keyboard(self):
        return bool(self.browser.script(
            "const a = document.activeElement;"
            "return document.hasFocus() && !!a && !!a.closest('.window');"))

    def wipe(self, clean):
        """The window minimised and restored by its caption's button: out of
        sight meanwhile, then painted anew, the focus back on its button."""
        self.click_on(self.caption_button("minimize"))
        self.poll("minimised", lambda: self.window_has_class("minimized"))
        minimised = self.settled_screen()
        client = {p for p in screen.diff(clean, minimised) if self.in_client(p)}
        area = self.device(FORM_CLIENT[0]) * self.device(FORM_CLIENT[1])
        self.assertGreater(len(client), area // 2, "the client area is out of sight while minimised")
        self.click_on(self.caption_button("minimize"))
        self.poll("restored", lambda: not self.window_has_class("minimized"))
        self.assertTrue(self.poll("the focus back on the button", self.button_focused),
                        "the focus back on the button")
        return self.expect_change(clean, set(), "the window minimised and restored")

    def hide_and_show(self):
        """The page hidden and shown again: another tab in front, then this one."""
        self.browser.hide_and_show()
        self.assertTrue(self.poll("the keyboard back", self.has_keyboard),
                        "the window has the keyboard again")

    def resize_client(self, width, height):
        """The window sized by its bottom right corner: its top left corner
        stays, and the button where it was in the client area."""
        frame = self.rect(self.win)
        cw, ch = self.rect(self.find(".window .client"))[2:]
        corner = self.centre(self.find(".window .edge[data-edge='se']"))
        self.drag(corner, (corner[0] + width - cw, corner[1] + height - ch))
        self.poll("resized", lambda: self.rect(self.find(".window .client"))[2:] == (width, height))
        client = self.rect(self.find(".window .client"))
        self.assertEqual(client[2:], (width, height), "the new client size")
        self.assertEqual(self.rect(self.win)[:2], frame[:2], "the corner stays")
        x, y, w, h = self.rect(self.find(".window .client button.push"))
        self.assertEqual((x - client[0], y - client[1], w, h), BUTTON, "the button stays")
        self.assertTrue(self.button_focused(), "the button keeps the focus")
        self.origin = self.device_point(client[:2])

    def close(self, way):
        self.click_on(self.caption_button("close"))

    def take_keyboard(self):
        """A click on the page's desktop, off the window."""
        self.click_at(*self.device_point(REST))
        self.assertTrue(self.poll("the keyboard gone", lambda: not self.has_keyboard()),
                        "the page's desktop took the keyboard")

    def give_keyboard_back(self):
        """A click on the window's caption."""
        self.click_on(self.find(".window .caption .title"))
        self.assertTrue(self.poll("the keyboard back", self.has_keyboard),
                        "a click on the caption gives the window the keyboard back")
        self.assertTrue(self.button_focused(), "the focus back on the button")

    def auto_repeat(self, on):
        self.repeat = on

    def expect_quiet(self, before, what, seconds=behaviours.QUIET):
        """As the behaviours', a held key repeating meanwhile: the repeats a
        keyboard sends for the last key held, before the watch."""
        if self.repeat and self.held_keys:
            for _ in range(REPEATS):
                self.browser.keys(("down", self.web_key(self.held_keys[-1])))
        super().expect_quiet(before, what, seconds)

    # -- input (the driver's) ---------------------------------------------------

    def device_point(self, p):
        """A viewport point (CSS pixels) in the screenshot's pixels."""
        return (self.device(p[0]), self.device(p[1]))

    def css(self, x, y):
        """A screenshot point in the viewport's CSS pixels, for WebDriver."""
        return (int(x / self.scale), int(y / self.scale))

    def mouse_move(self, x, y):
        self.pointer(("move", *self.css(x, y)))

    def mouse_down(self):
        self.pointer(("down",))
        self.mouse_held = True

    def mouse_up(self):
        self.pointer(("up",), ("move", *REST))
        self.mouse_held = False

    def web_key(self, name):
        return KEYSYMS.get(name, name)

    def key_down(self, name):
        self.browser.keys(("down", self.web_key(name)))
        self.held_keys.append(name)

    def key_up(self, name):
        self.browser.keys(("up", self.web_key(name)))
        if name in self.held_keys:
            self.held_keys.remove(name)

    # -- message boxes (the driver's) -------------------------------------------

    def message_box(self):
        def shown():
            boxes = [b for b in self.find_all("dialog#MessageBox") if b.is_displayed()]
            return boxes[0] if boxes else None
        box = self.poll("the message box", shown)
        self.assertTrue(box, f"no message box appeared; state {self.proc.state()}")
        self.assertTrue(self.browser.script("return arguments[0].matches(':modal')", box),
                        "the box is modal")
        self.assertTrue(self.poll("OK to have the focus", lambda: self.active_id() == "MessageOK"),
                        "OK has the focus")
        return box

    def box_text(self, box):
        return box.find("#MessageText").prop("textContent")

    def box_buttons(self, box):
        return [b.text for b in box.find_all(".buttons button")]

    def answer(self, box, how):
        if how in ("OK", "Cancel"):
            self.click_on(box.find(f"#Message{how}"))
        else:
            self.key(how)

    def boxes_open(self):
        return len([b for b in self.find_all("dialog") if b.is_displayed()])

    def check_box_look(self, box):
        """The box's caption, and its text on the screen: drawn inside the
        box, wrapped to it."""
        self.assertEqual(box.find(".caption .title").text, "linedraw")
        text = self.box_text(box)
        shown = self.find("#MessageText")
        shot = self.settled_screen()
        x, y, w, h = self.rect(shown, whole=False)
        bx, by, bw, bh = self.rect(box, whole=False)
        self.assertTrue(bx <= x and x + w <= bx + bw and by <= y and y + h <= by + bh,
                        "the text inside the box")
        dark = [[luminance(shot.getpixel(self.device_point((x + i, y + j)))) < 128
                 for i in range(w)] for j in range(h)]
        ink = sum(map(sum, dark))
        self.assertGreater(ink, 3 * len(text), "the text is drawn")
        # Wrapped to the box: a text wider than the box (the font's
        # characters are 5 pixels wide at the least) takes several lines.
        rows = [any(row) for row in dark]
        lines = sum(1 for j in range(h) if rows[j] and (j == 0 or not rows[j - 1]))
        if 5 * len(text) > bw:
            self.assertGreaterEqual(lines, 2, "a text wider than the box is wrapped")
        else:
            self.assertGreaterEqual(lines, 1)

    def check_startup_box(self, box):
        windows = [w for w in self.find_all(".window") if w.is_displayed()]
        self.assertEqual(windows, [], "no window besides the box")
        self.check_box_look(box)

    def check_click_box(self, box):
        self.check_box_look(box)
        # Modal: a click on the window's button reaches nothing, and the
        # focus stays in the box.
        with_box = self.settled_screen()
        self.click_at(*self.button_centre())
        self.expect_quiet(with_box, "a click on Form1's button while the box is up")
        self.assertEqual(self.active_id(), "MessageOK", "the focus stays in the box")

    def check_after_box(self):
        self.assertIsNone(self.proc.poll(), "the program goes on")
        self.assertTrue(self.button_focused(), "the focus back on the button")

    # -- the page ---------------------------------------------------------------

    def site_with(self, variant, patch):
        """A copy of the build's folder whose .wasm `patch` has changed."""
        folder = os.path.join(self.tmp, variant)
        shutil.copytree(ARGS.site, folder)
        with open(wasm_path(folder), "rb") as f:
            image = bytearray(f.read())
        patch(image)
        with open(wasm_path(folder), "wb") as f:
            f.write(image)
        return folder

    # -- the page ---------------------------------------------------------------

    def open(self, folder=None, types=None, inject=""):
        """Serves `folder` (default the build's) and loads the page; `types`
        as Site's; `inject`, HTML put at the start of the page's head after
        the engine's own (a script that runs before the page's)."""
        probe = (self.browser.page_probe or "") + inject
        self.site = Site(folder or ARGS.site, types, inject=probe or None)
        self.browser.open(self.site.url(PAGE))
        self.proc = PageProgram(self.browser)

    def worker_ready(self):
        """Waits until the page's service worker is active, with the build's
        files kept."""
        state = self.browser.script(
            "return Promise.race([navigator.serviceWorker.ready.then(r => r.active.state),"
            " new Promise(done => setTimeout(() => done('not ready'), arguments[0]))])",
            int(TIMEOUT * 1000))
        self.assertIn(state, ("activating", "activated"), "the page's service worker")

    def find(self, css):
        found = self.browser.find(css)
        self.assertIsNotNone(found, f"no element {css}")
        return found

    def find_all(self, css):
        return self.browser.find_all(css)

    def rect(self, element, whole=True):
        """An element's rectangle in the viewport: (left, top, width, height).
        The window's parts are on whole pixels (so that a screenshot pixel is
        one of theirs); others (the message box, which the browser centres)
        are given as the whole pixels they cover."""
        r = element.rect
        values = (r["x"], r["y"], r["width"], r["height"])
        if whole:
            self.assertTrue(all(float(v).is_integer() for v in values),
                            f"{element.prop('outerHTML')[:80]} on whole pixels: {values}")
            return tuple(int(v) for v in values)
        left, top = math.floor(values[0]), math.floor(values[1])
        right, bottom = math.ceil(values[0] + values[2]), math.ceil(values[1] + values[3])
        return (left, top, right - left, bottom - top)

    def active_id(self):
        active = self.browser.active()
        return active.get_attribute("id") if active else None

    def button_focused(self):
        """Button1 has the keyboard focus."""
        buttons = self.find_all(".window .client button.push")
        return len(buttons) == 1 and self.browser.active() == buttons[0]

    def fetch(self, url):
        """The bytes at a URL of the page (a data: or blob: URL the page made),
        read the way the page itself would read them."""
        data = self.browser.script(
            "return fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
            "  let s = ''; const u = new Uint8Array(b);"
            "  for (let i = 0; i < u.length; i++) s += String.fromCharCode(u[i]);"
            "  return btoa(s); }).catch(e => 'error: ' + e);", url)
        self.assertFalse(data.startswith("error:"), f"{url[:60]}: {data}")
        return base64.b64decode(data)

    def form(self, title="Form1"):
        """The window (Form1), once it is shown and its loop waits for input."""
        def shown():
            if self.proc.state()[0] != "running":
                return None
            forms = self.find_all(".window")
            return forms if forms and forms[0].is_displayed() else None
        forms = self.poll("the window", shown)
        self.assertTrue(forms, f"no window {title} appeared; state {self.proc.state()}")
        self.assertEqual(len(forms), 1, "exactly one window")
        self.assertEqual(forms[0].find(".caption .title").text, title)
        self.assertTrue(self.poll("the button to have the focus", self.button_focused),
                        "Button1 has the focus")
        return forms[0]

    def centre(self, element):
        x, y, w, h = self.rect(element, whole=False)
        return (x + w // 2, y + h // 2)

    # -- input ------------------------------------------------------------------

    def pointer(self, *steps):
        """Pointer actions in one sequence: ("move", x, y), ("down",), ("up",)."""
        self.browser.pointer(*steps)

    def click_at(self, x, y):
        """A click at (x, y) in the screenshot's pixels (the viewport's at
        ratio 1), then the pointer away to the page's corner, off the
        window, where nothing has a hover look."""
        self.pointer(("move", *self.css(x, y)), ("down",), ("up",), ("move", *REST))

    def click_on(self, element):
        self.click_at(*self.device_point(self.centre(element)))

    def drag(self, start, end):
        """Press at `start`, move to `end` in a few steps, release there."""
        (x0, y0), (x1, y1) = start, end
        steps = [("move", x0, y0), ("down",)]
        for i in range(1, 5):
            steps.append(("move", x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4))
        self.pointer(*steps, ("up",), ("move", *REST))

    def touch(self, *ticks):
        """Fingers on the screen at once, tick by tick (browser.fingers)."""
        self.browser.fingers(*ticks)

    def console_errors(self):
        """The page's console errors since the last look."""
        return [line for line in self.browser.console() if line.startswith("error:")]

    def caption_button(self, name):
        return self.find(f".window .caption button.{name}")

    def window_has_class(self, name):
        return name in self.win.get_attribute("class").split()

    def minimise_and_restore(self):
        """The caption bar's minimise button, then the same button again,
        which restores; each change awaited."""
        self.click_at(*self.centre(self.caption_button("minimize")))
        self.poll("minimised", lambda: self.window_has_class("minimized"))
        self.click_at(*self.centre(self.caption_button("minimize")))
        self.poll("restored", lambda: not self.window_has_class("minimized"))

    def draw(self, before, how="mouse"):
        self.press(how)
        return self.expect_change(before, self.line_on_screen(), f"a press by {how}")


def composite(icon, background):
    """An RGBA image drawn over a plain background colour, as RGB."""
    base = Image.new("RGBA", icon.size, background + (255,))
    return Image.alpha_composite(base, icon.convert("RGBA")).convert("RGB")


def premultiplied(image):
    """An image's pixels as (r, g, b, a) with the colour scaled by its alpha:
    what is seen of it. A browser keeps canvas pixels so, and a colour under
    an alpha of a few units survives that only to within its steps."""
    return [(r * a // 255, g * a // 255, b * a // 255, a)
            for r, g, b, a in image.convert("RGBA").getdata()]


def close_enough(a, b, tolerance=2):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def icon_images():
    """The icon file's images by size, RGBA, as Pillow reads them."""
    out = {}
    with Image.open(ARGS.icon) as ico:
        for size in ico.info["sizes"]:
            ico.size = size  # picks that image of the file
            out[size[0]] = ico.convert("RGBA")
    return out


class Window(behaviours.Window, Session):
    def test_geometry_caption_and_parts(self):
        self.start_form()
        frame = self.rect(self.win)
        self.assertEqual(frame[:2], FORM_OUTER_TOPLEFT, "the window's outer corner")
        client = self.rect(self.find(".window .client"))
        self.assertEqual(client[2:], FORM_CLIENT, "client size")
        self.assertTrue(frame[0] <= client[0] and client[0] + client[2] <= frame[0] + frame[2]
                        and frame[1] < client[1]
                        and client[1] + client[3] <= frame[1] + frame[3],
                        f"the client area {client} inside the frame {frame}, below its caption")
        caption = self.rect(self.find(".window .caption"))
        self.assertTrue(caption[1] < client[1] and caption[3] > 0, "a caption bar above the client")
        self.assertEqual(self.find(".window .caption .title").text, "Form1")
        for part in ("minimize", "maximize", "close"):
            self.assertTrue(self.find(f".window .caption button.{part}").is_displayed(), part)
        edges = {e.get_attribute("data-edge") for e in self.find_all(".window .edge")}
        self.assertEqual(edges, {"n", "s", "e", "w", "ne", "nw", "se", "sw"}, "resizable by every edge")

        def in_client(element):
            x, y, w, h = self.rect(element)
            return (x - client[0], y - client[1], w, h)
        (area,) = self.find_all(".window canvas")
        self.assertEqual(in_client(area), AREA)
        self.assertEqual(area.get_attribute("class"), "paintbox")
        button = self.find(".window .client button.push")
        self.assertEqual(button.tag_name, "button", "a real button")
        self.assertEqual(in_client(button), BUTTON)
        self.assertEqual(button.text, "Button1")
        self.assertEqual(self.find_all(".window .client button"), [button], "one button")
        self.assertTrue(self.button_focused(), "focused at start")
        # Everything the page uses came from its own folder, and nothing
        # failed; its worker, once it is there, fetched the build's files;
        # the browser may have read the app's manifest and an icon.
        self.worker_ready()
        requests = {(p, s) for _, p, s in self.site.requests}
        self.assertEqual(sorted(r for r in requests if not worker_request(r[0])
                                and not app_request(r[0])),
                         [("/linedraw.html", 200), ("/linedraw.wasm", 200)])
        build = "?build=" + worker_build(ARGS.site)
        self.assertEqual(sorted(r for r in requests if worker_request(r[0])),
                         sorted([("/linedraw.sw.js", 200)] +
                                [("/" + name + build, 200) for name in worker_files(ARGS.site)]))
        self.assertEqual({s for p, s in requests if app_request(p)} - {200}, set())
        others = self.browser.script(
            "return performance.getEntriesByType('resource').map(e => e.name)"
            ".filter(n => !n.startsWith(location.origin + '/') && !n.startsWith('data:')"
            " && !n.startsWith('blob:'))")
        self.assertEqual(others, [], "nothing fetched from elsewhere")

    def test_icon(self):
        shot = self.start_form()
        images = icon_images()
        # The caption's icon, on the screen: the 16-pixel image over the
        # caption bar's colour.
        icon = self.find(".window .caption img.icon")
        x, y, w, h = self.rect(icon)
        self.assertEqual((w, h), (16, 16))
        background = shot.getpixel((x - 1, y + h // 2))
        want = composite(images[16], background)
        got = shot.crop((x, y, x + 16, y + 16))
        wrong = [(i, j) for j in range(16) for i in range(16)
                 if not close_enough(got.getpixel((i, j)), want.getpixel((i, j)))]
        self.assertEqual(wrong, [], "the caption's icon is the program's, pixel for pixel")
        # The page's icon: the program's too, each image of it, pixel for
        # pixel, the file's image of that size.
        sizes = []
        # The page's icons are made after the window's first paint.
        self.poll("the page's icons", lambda: all(
            (link.get_attribute("href") or "").startswith(("blob:", "data:image"))
            for link in self.find_all("link[rel~='icon']")) and self.find_all("link[rel~='icon']"))
        for link in self.find_all("link[rel~='icon']"):
            with Image.open(io.BytesIO(self.fetch(link.get_attribute("href")))) as image:
                w, h = image.size
                self.assertEqual(link.get_attribute("sizes"), f"{w}x{h}")
                self.assertIn(w, images, f"an icon image of {w} x {h}")
                got, want = premultiplied(image), premultiplied(images[w])
                wrong = [i for i, (a, b) in enumerate(zip(got, want)) if not close_enough(a, b, 1)]
                self.assertEqual(wrong, [], f"the page's icon at {w} x {h}: pixels that differ")
                sizes.append(w)
        self.assertTrue({16, 32} <= set(sizes), f"the page's icon sizes: {sorted(sizes)}")

    def test_button_caption_is_centred(self):
        """The caption's ink in the middle of the themed button."""
        raised = self.start_form().crop(self.button_box())
        w, h = raised.size
        inner = {(x, y) for x in range(5, w - 5) for y in range(5, h - 5)}
        ink = {p for p in inner if luminance(raised.getpixel(p)) < 128}
        self.assertGreater(len(ink), 40, "the caption is drawn")
        xs, ys = [p[0] for p in ink], [p[1] for p in ink]
        self.assertLessEqual(abs((min(xs) + max(xs)) / 2 - (w - 1) / 2), 3, "centred across")
        self.assertLessEqual(abs((min(ys) + max(ys)) / 2 - (h - 1) / 2), 3, "centred down")

    def test_kept_on_a_small_page(self):
        self.browser.set_viewport(*SMALL_WINDOW)
        self.addCleanup(self.browser.set_viewport, *VIEWPORT)
        self.start_form()
        width, height = self.browser.viewport()
        x, y, w, h = self.rect(self.win)
        self.assertTrue(x >= 0 and y >= 0, f"the window's corner on the page: {(x, y)}")
        self.assertLess((x, y), FORM_OUTER_TOPLEFT, "moved towards the page's corner")
        # What fits is in sight: the whole caption bar where the window is
        # narrower than the page, its left part otherwise.
        self.assertTrue(x + w <= width or x == 0, f"window {(x, y, w, h)} on a {width}-wide page")
        self.assertTrue(y + h <= height or y == 0, f"window {(x, y, w, h)} on a {height}-high page")
        caption = self.rect(self.find(".window .caption"))
        self.assertLessEqual(caption[1] + caption[3], height, "the caption bar in sight")


class Press(behaviours.Press, Session):
    def check_press(self, how):
        super().check_press(how)
        # The canvas itself holds the line's pixels (a second look, by script).
        self.assertEqual(self.canvas_pixels(), {(AREA[0] + x, AREA[1] + y) for x, y in LINE},
                         "the canvas's opaque pixels are the line's")

    def canvas_pixels(self):
        """Client coordinates of the canvas's pixels that are not transparent,
        each of them black and opaque, read back from the canvas."""
        data = self.browser.script(
            "const c = document.querySelector('.window canvas.paintbox');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "const out = [];"
            "for (let i = 0; i < d.length; i += 4) if (d[i + 3])"
            "  out.push([(i / 4) % c.width, Math.floor(i / 4 / c.width), d[i], d[i+1], d[i+2], d[i+3]]);"
            "return out;")
        for x, y, r, g, b, a in data:
            self.assertEqual((r, g, b, a), (0, 0, 0, 255), f"canvas pixel {(x, y)}")
        return {(AREA[0] + x, AREA[1] + y) for x, y, *_ in data}


class Keys(behaviours.Keys, Session):
    pass


class Repaint(behaviours.Repaint, Session):
    def test_maximise_and_restore_wipe_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        self.click_at(*self.centre(self.caption_button("maximize")))
        self.poll("maximised", lambda: "maximized" in self.win.get_attribute("class").split())
        self.origin = self.rect(self.find(".window .client"))[:2]
        shot = self.settled_screen()
        drawn = {p for p in self.line_on_screen() if shot.getpixel(p) != BUTTON_FACE}
        self.assertEqual(drawn, set(), f"maximising wiped the line: {screen.describe(drawn)}")
        self.click_at(*self.centre(self.caption_button("maximize")))
        self.poll("restored", lambda: "maximized" not in self.win.get_attribute("class").split())
        self.origin = self.rect(self.find(".window .client"))[:2]
        self.pointer(("move", *REST))
        self.expect_change(clean, set(), "the window as it started")
        self.draw(clean, "space")

    def test_moving_the_window_keeps_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        title = self.find(".window .caption .title")
        start = self.centre(title)
        self.drag(start, (start[0] - 100, start[1] - 60))
        self.poll("moved", lambda: self.rect(self.win)[:2] == (FORM_OUTER_TOPLEFT[0] - 100,
                                                               FORM_OUTER_TOPLEFT[1] - 60))
        self.origin = self.rect(self.find(".window .client"))[:2]
        shot = self.settled_screen()
        missing = {p for p in self.line_on_screen() if shot.getpixel(p) != (0, 0, 0)}
        self.assertEqual(missing, set(), f"the line moved with the window: {screen.describe(missing)}")
        self.assertTrue(self.button_focused())


class Close(behaviours.Close, Session):
    pass


class StartupError(behaviours.StartupError, Session):
    pass


class ClickError(behaviours.ClickError, Session):
    pass


class MessageBoxSession(behaviours.MessageBoxChecks, Session):
    """The page's message box as the web's own groups see it: the
    behaviours' checks of its text and buttons, and the page's of its look."""

    def check_box(self, box, text):
        super().check_box(box, text)
        self.check_box_look(box)


class Faults(MessageBoxSession):
    """The error paths of the page's side: a box closed by other means, a
    fault of the module before and after its first wait, a pixel that
    cannot be shown."""

    def site_with_script(self, variant, script):
        """A copy of the build's folder whose page runs `script` once
        LinedrawPage is defined, before the module is started: a fault put
        into the page's side, as site_with puts one into the module. The
        page's head is given a setter for that name, which the page script's
        definition calls; the script's own text is minified by the build,
        so nothing in it is looked for."""
        folder = os.path.join(self.tmp, variant)
        shutil.copytree(ARGS.site, folder)
        path = os.path.join(folder, PAGE)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        at = text.index("<script")
        hook = ("<script>Object.defineProperty(window, 'LinedrawPage', {configurable: true, "
                "set: function (page) { Object.defineProperty(window, 'LinedrawPage', "
                "{value: page, writable: true, configurable: true}); " + script + "; }});"
                "</script>\n")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text[:at] + hook + text[at:])
        return folder

    def site_with_trap(self, variant, call):
        """The page call `call` traps: wasm code that faults, run where the
        module calls into the page, so that the fault goes out through the
        module's own frames as one of its own would."""
        return self.site_with_script(variant, (
            "(function () { var trap = new WebAssembly.Instance(new WebAssembly.Module("
            f"{TRAP_MODULE})).exports.trap; LinedrawPage.{call} = function () {{ trap(); }}; }})()"))

    def expect_fault_ends_with_217(self):
        self.assertEqual(self.wait_exit(), 217)
        self.assertEqual(self.find("#status").text, "linedraw ended with exit status 217.")
        self.assertEqual(self.find_all(".window"), [], "the window is gone")
        errors = self.poll("a console error", self.console_errors, timeout=5)
        self.assertTrue(any("stopped by a fault" in e for e in errors),
                        f"the fault reported on the console: {errors}")
        if self.browser.name == "firefox":
            # BiDi's log entry gives an Error passed to console.error as a
            # bare "error" value, its message left out ("Object(0)" in the
            # text): the fault's name cannot be read in Firefox.
            print("test_web: in firefox the fault's name on the console cannot be read "
                  "(BiDi's log entry leaves an Error's message out)", file=sys.stderr)
        else:
            self.assertTrue(any("unreachable" in e.lower() for e in errors),
                            f"the fault named in the console: {errors}")
        self.assertFalse(any("uncaught" in e.lower() for e in errors),
                         f"the fault is caught: {errors}")

    def test_fault_before_the_first_wait_ends_with_217(self):
        self.open(self.site_with_trap("fault-at-start", "showForm"))
        self.expect_fault_ends_with_217()

    def test_fault_after_the_first_wait_ends_with_217(self):
        self.start_form(self.site_with_trap("fault-on-press", "fillPixel"))
        self.press("mouse")
        self.expect_fault_ends_with_217()

    def click_error_box(self):
        folder = self.site_with("no-paint-box", lambda image: replace_resource(
            image, "TFORM1", FORMS.without_object("PaintBox1")))
        self.start_form(folder)
        self.press("space")
        box = self.message_box()
        self.check_box(box, CLICK_ERROR_TEXT)
        return box

    def test_escape_answers_cancel(self):
        self.click_error_box()
        self.key("Escape")
        self.assertEqual(self.wait_exit(), 217, "Escape is Cancel: the program ends")

    def test_box_closed_by_a_script_answers_cancel(self):
        self.click_error_box()
        # Another script closes the box, neither by its buttons nor by Escape.
        self.browser.script("document.getElementById('MessageBox').close()")
        self.assertEqual(self.wait_exit(), 217, "a box closed otherwise answers Cancel")

    def expect_cannot_draw(self, clean):
        """A press whose first pixel cannot be shown: the program's error box;
        OK goes on."""
        self.press("mouse")
        box = self.message_box()
        self.check_box(box, CANNOT_DRAW_TEXT)
        self.answer(box, "OK")
        self.poll("the box to go", lambda: not box.is_displayed())
        self.assertIsNone(self.proc.poll(), "the program goes on after OK")
        self.pointer(("move", *REST))

    def test_pixel_write_with_no_canvas_cannot_draw(self):
        clean = self.start_form()
        # The drawing area's canvas taken off the page (by another script).
        self.browser.script("document.querySelector('.window canvas.paintbox').remove()")
        self.expect_cannot_draw(clean)
        self.press("space")
        box = self.message_box()
        self.check_box(box, CANNOT_DRAW_TEXT)
        self.answer(box, "Cancel")
        self.assertEqual(self.wait_exit(), 217)

    def test_lost_context_is_reported(self):
        clean = self.start_form()
        # The browser drops the canvas's pixels (memory pressure, a GPU
        # reset): its 2D context says it is lost, and the canvas hears
        # contextlost. No browser loses a 2D context on request, so its
        # state is given here as the browser would give it.
        self.browser.script(
            "const c = document.querySelector('.window canvas.paintbox');"
            "const ctx = c.getContext('2d');"
            "Object.defineProperty(ctx, 'isContextLost', {configurable: true, value: () => true});"
            "c.dispatchEvent(new Event('contextlost', {cancelable: true}));")
        self.expect_cannot_draw(clean)
        # Restored: the canvas hears contextrestored, and draws again.
        self.browser.script(
            "const c = document.querySelector('.window canvas.paintbox');"
            "delete c.getContext('2d').isContextLost;"
            "c.dispatchEvent(new Event('contextrestored'));")
        self.expect_change(clean, set(), "the window as it started")
        self.draw(clean, "space")


class Drag(Session):
    """Moving and sizing the window by pointer: one pointer at a time, and
    the caption bar kept where it can be taken again."""

    def test_a_second_finger_is_ignored(self):
        if not self.browser.touch:
            self.skipTest(f"CANNOT RUN in {self.browser.name}: its WebDriver delivers a touch "
                          "pointer as the mouse, so two fingers are one pointer")
        self.start_form()
        frame = self.rect(self.win)
        x, y = self.centre(self.find(".window .caption .title"))
        # Finger 0 holds the caption; finger 1 comes down beside it, moves
        # and lifts; then finger 0 lifts where it came down.
        self.touch({0: ("move", x, y)}, {0: ("down",)},
                   {1: ("move", x + 40, y)}, {1: ("down",)},
                   {1: ("move", x + 120, y + 80)}, {1: ("move", x + 140, y + 90)}, {1: ("up",)},
                   {0: ("up",)})
        self.assertEqual(self.rect(self.win), frame, "the second finger moved nothing")
        # Then the first finger alone moves the window by as much as it moves.
        self.touch({0: ("move", x, y)}, {0: ("down",)},
                   {1: ("move", x + 40, y)}, {1: ("down",)},
                   {0: ("move", x + 15, y + 10)}, {0: ("move", x + 30, y + 20)}, {0: ("up",)},
                   {1: ("move", x + 90, y + 70)}, {1: ("up",)})
        want = (frame[0] + 30, frame[1] + 20)
        self.poll("moved", lambda: self.rect(self.win)[:2] == want)
        self.assertEqual(self.rect(self.win)[:2], want, "moved by the first finger alone")
        self.assertEqual(self.rect(self.win)[2:], frame[2:], "the same size")
        # A finger on an edge while another moves the window sizes nothing.
        x, y = self.centre(self.find(".window .caption .title"))
        corner = self.centre(self.find(".window .edge[data-edge='se']"))
        self.touch({0: ("move", x, y)}, {0: ("down",)},
                   {1: ("move", *corner)}, {1: ("down",)},
                   {1: ("move", corner[0] + 60, corner[1] + 60)}, {1: ("up",)},
                   {0: ("up",)})
        self.assertEqual(self.rect(self.win), (*want, *frame[2:]), "neither moved nor sized")
        self.assertEqual(self.rect(self.find(".window .client"))[2:], FORM_CLIENT)

    def test_a_second_finger_lifted_leaves_the_drag_to_the_first(self):
        if not self.browser.touch:
            self.skipTest(f"CANNOT RUN in {self.browser.name}: its WebDriver delivers a touch "
                          "pointer as the mouse, so two fingers are one pointer")
        self.start_form()
        frame = self.rect(self.win)
        x, y = self.centre(self.find(".window .caption .title"))
        # Finger 1 comes down and lifts while finger 0 holds the caption;
        # finger 0 then goes on moving the window.
        self.touch({0: ("move", x, y)}, {0: ("down",)},
                   {1: ("move", x + 40, y)}, {1: ("down",)}, {1: ("up",)},
                   {0: ("move", x + 15, y + 10)}, {0: ("move", x + 30, y + 20)}, {0: ("up",)})
        want = (frame[0] + 30, frame[1] + 20)
        self.poll("moved", lambda: self.rect(self.win)[:2] == want)
        self.assertEqual(self.rect(self.win), (*want, *frame[2:]), "moved by the first finger")

    def page_size(self):
        return self.browser.viewport()

    def title_in_reach(self):
        """The caption's title (the part that drags): whether all its height
        and 40 pixels of its width at the least are on the page, and the
        middle of that part."""
        width, height = self.page_size()
        # The title's text may sit between pixels (Firefox centres it on a
        # half pixel): the pixels it covers.
        x, y, w, h = self.rect(self.find(".window .caption .title"), whole=False)
        left, right = max(x, 0), min(x + w, width)
        ok = y >= 0 and y + h <= height and right - left >= 40
        return ok, ((left + right) // 2, y + h // 2), (x, y, w, h, width, height)

    def test_caption_stays_within_reach(self):
        self.start_form()
        for dx, dy in ((0, -400), (-2000, 0), (2000, 0), (0, 2000)):
            ok, (x, y), where = self.title_in_reach()
            self.assertTrue(ok, where)
            # The pointer goes as far as the page's edge, the caption with it.
            width, height = self.page_size()
            tx = min(max(x + dx, 0), width - 1)
            ty = min(max(y + dy, 0), height - 1)
            self.drag((x, y), (tx, ty))
            self.assertNotEqual(self.title_in_reach()[1], (x, y), "the window moved")
            ok, _, where = self.title_in_reach()
            self.assertTrue(ok, f"dragged by {(dx, dy)}: the caption's title at {where}")
            # Back to the middle of the page for the next drag.
            _, (x, y), _ = self.title_in_reach()
            self.drag((x, y), (width // 2, height // 3))
        # By the top edge, the window grows no higher than the page.
        top = self.find(".window .edge[data-edge='n']")
        x, y = self.centre(top)
        self.drag((x, y), (x, 0))
        ok, _, where = self.title_in_reach()
        self.assertTrue(ok, f"sized by the top edge: the caption's title at {where}")
        self.assertGreaterEqual(self.rect(self.win)[1], 0)


class Loading(Session):
    """How the page gets its module: once, and whatever type the server
    says it is."""

    def test_module_fetched_once(self):
        self.start_form()
        preload = self.find_all("link[rel='preload'][href='linedraw.wasm']")
        self.assertEqual(len(preload), 1, "the module is preloaded")
        self.assertIsNotNone(preload[0].get_attribute("crossorigin"),
                             "in the fetch's mode, so that the fetch takes the preload")
        console = self.browser.console()
        self.assertEqual(console, [], "nothing said on the console")
        counts = {}
        for _, path, status in self.site.requests:
            if not worker_request(path) and not app_request(path):
                counts[(path, status)] = counts.get((path, status), 0) + 1
        if self.browser.name == "webkit":
            # WebKitGTK's fetch does not take the preloaded response, even
            # with the preload in the fetch's mode (and with the server's
            # no-store left out): it fetches the module a second time, so
            # the count cannot tell a preload in the wrong mode.
            self.skipTest("CANNOT RUN in webkit: its fetch does not take the preload, the "
                          f"module is fetched twice even in the fetch's mode ({counts})")
        self.assertEqual(counts, {("/linedraw.html", 200): 1, ("/linedraw.wasm", 200): 1},
                         "each file fetched once")

    def test_module_of_a_wrong_type_still_loads(self):
        # A server that does not know .wasm: streaming compilation refuses
        # the response, and the loader compiles the bytes instead.
        clean = self.start_form(types={".wasm": "application/octet-stream"})
        self.assertTrue(any(p == "/linedraw.wasm" for _, p, _ in self.site.requests))
        self.draw(clean, "space")

    def test_a_module_that_cannot_be_loaded_is_announced(self):
        """No module (404), and a file that is no module where it should be
        (a server's error page, as HTML): the page says that the program
        could not be loaded, as an alert that a screen reader announces at
        once, in sight on the page; no window, and the state 'failed'."""
        def error_page(folder):
            with open(wasm_path(folder), "w", encoding="utf-8") as f:
                f.write("<!doctype html><title>Not found</title><p>Not found.</p>\n")
        cases = {"missing": (lambda folder: os.remove(wasm_path(folder)), None),
                 "not a module": (error_page, {".wasm": "text/html"})}
        for name, (damage, types) in cases.items():
            with self.subTest(name):
                folder = os.path.join(self.tmp, name.replace(" ", "-"))
                shutil.copytree(ARGS.site, folder)
                damage(folder)
                self.open(folder, types)
                self.assertTrue(self.poll("the page to give up", lambda: self.proc.state()[0]
                                          == "failed"), f"state {self.proc.state()}")
                alerts = [a for a in self.find_all("[role='alert']") if a.is_displayed()]
                self.assertEqual(len(alerts), 1, "one alert in sight")
                self.assertTrue(alerts[0].text.startswith("linedraw could not be loaded"),
                                alerts[0].text)
                x, y, w, h = self.rect(alerts[0], whole=False)
                width, height = self.browser.viewport()
                self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height,
                                f"the alert at {(x, y, w, h)} on the page {(width, height)}")
                self.assertEqual(self.find_all(".window"), [], "no window")
                self.browser.console()  # the failed fetch's own complaint
                self.leave()

    def test_window_put_on_the_page_at_once(self):
        """The window's elements go onto the page in one insertion, and the
        page's icons are made after the window's first paint."""
        clean = self.start_form(inject="""<script>
            window.__insertions = [];
            new MutationObserver(records => {
              for (const r of records) for (const n of r.addedNodes)
                if (n.nodeType === 1) window.__insertions.push([
                  n.tagName.toLowerCase() + (n.className ? '.' + n.className : ''),
                  (r.target.id || r.target.className || r.target.tagName).toString(),
                  performance.now()]);
            }).observe(document, {childList: true, subtree: true});
            // The frames' animation callbacks: a frame's paint follows its own.
            window.__frames = [];
            const frame = t => { __frames.push(performance.now());
                                 if (__frames.length < 120) requestAnimationFrame(frame); };
            requestAnimationFrame(frame);
            </script>""")
        marks = dict(self.poll("the page's marks", lambda: self.browser.script(
            "const m = performance.getEntriesByType('mark').filter(e => e.name.startsWith('linedraw:'))"
            ".map(e => [e.name.slice(9), e.startTime]);"
            "return m.some(e => e[0] === 'painted') ? m : null")))
        # In order (a coarse clock, Firefox's and WebKit's, may give two the
        # same time).
        self.assertLessEqual(marks["main"], marks["shown"])
        self.assertLessEqual(marks["shown"], marks["waiting"])
        self.assertLessEqual(marks["waiting"], marks["painted"])
        insertions = self.browser.script("return window.__insertions")
        # After the parser's own: what the program's start put on the page.
        ours = [i for i in insertions if i[2] >= marks["main"]]
        into_page = [i for i in ours if i[0] == "div.window"]
        self.assertEqual(len(into_page), 1, f"the window inserted once: {ours}")
        inside = [i for i in ours if i[2] <= marks["shown"] and i[1] not in ("desktop", "HEAD")]
        self.assertEqual(inside, [], "nothing put into the page's document piece by piece")
        # The page's icons: in a task after the frame that first showed the
        # window (after its animation callbacks, so after its paint).
        frames = self.browser.script("return window.__frames")
        first = min(t for t in frames if t >= marks["waiting"])
        icons = [i for i in ours if i[0] == "link" and i[1] == "HEAD"]
        self.assertTrue(icons and all(i[2] >= first for i in icons),
                        f"the page's icons after the first paint: {icons}, marks {marks}, "
                        f"first frame {first}")
        self.draw(clean, "space")

    def test_run_script_serves_compressed(self):
        """scripts/web-serve.py, which run.sh --web serves the page with:
        gzip to a browser that takes it, each file with its type (the
        module, the app's manifest and its worker too) and validators that
        give "304 Not Modified" for an unchanged file, and the page works
        from it."""
        import socket
        import urllib.error
        import urllib.request
        import zlib
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        serve = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                             "web-serve.py")
        server = subprocess.Popen([sys.executable, serve, ARGS.site, str(port)])
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.terminate)
        base = f"http://127.0.0.1:{port}/"

        def up():
            try:
                urllib.request.urlopen(base + PAGE, timeout=2).close()
                return True
            except OSError:
                return False
        self.assertTrue(self.poll("the server", up), "the server answers")
        for name, kind in ((PAGE, "text/html"), ("linedraw.wasm", "application/wasm"),
                           ("linedraw.webmanifest", "application/manifest+json"),
                           (WORKER, "text/javascript")):
            request = urllib.request.Request(base + name, headers={"Accept-Encoding": "gzip"})
            with urllib.request.urlopen(request, timeout=10) as r:
                body = r.read()
                self.assertEqual(r.headers["Content-Encoding"], "gzip", name)
                self.assertTrue(r.headers["Content-Type"].startswith(kind), name)
                validators = {"If-None-Match": r.headers["ETag"],
                              "If-Modified-Since": r.headers["Last-Modified"]}
            with open(os.path.join(ARGS.site, name), "rb") as f:
                plain = f.read()
            self.assertEqual(zlib.decompress(body, 16 + zlib.MAX_WBITS), plain, name)
            self.assertLess(len(body), len(plain) // 2, f"{name} compressed")
            # Asked again with either validator: unchanged, nothing sent.
            for header, value in validators.items():
                self.assertIsNotNone(value, f"{name}: no {header}'s validator")
                again = urllib.request.Request(base + name, headers={header: value})
                with self.assertRaises(urllib.error.HTTPError, msg=f"{name}, {header}") as answer:
                    urllib.request.urlopen(again, timeout=10)
                self.assertEqual(answer.exception.code, 304, f"{name}, {header}")
                self.assertEqual(answer.exception.read(), b"", f"{name}, {header}")
        self.browser.open(base + PAGE)
        self.proc = PageProgram(self.browser)
        self.win = self.form()
        sizes = self.browser.script(
            "return performance.getEntriesByType('navigation').concat("
            "performance.getEntriesByType('resource').filter(e => /linedraw\\.wasm$/.test(e.name)))"
            ".map(e => [e.name.split('/').pop(), e.encodedBodySize, e.decodedBodySize])")
        # WebKit fetches the module twice (its fetch does not take the preload).
        self.assertEqual({name for name, _, _ in sizes}, {PAGE, "linedraw.wasm"}, sizes)
        for name, encoded, decoded in sizes:
            self.assertLess(encoded, decoded, f"{name} came compressed")


    def test_run_script_serves_a_changed_file_anew(self):
        """scripts/web-serve.py after a rebuild: a browser's copy of an
        unchanged file is confirmed (304), a changed file is sent again,
        its new bytes, whatever copy the browser holds."""
        import socket
        import urllib.error
        import urllib.request
        folder = os.path.join(self.tmp, "site")
        shutil.copytree(ARGS.site, folder)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        serve = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                             "web-serve.py")
        server = subprocess.Popen([sys.executable, serve, folder, str(port)])
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.terminate)
        url = f"http://127.0.0.1:{port}/{PAGE}"

        def get(etag=None):
            """(status, body, ETag) of the page, asked with If-None-Match."""
            request = urllib.request.Request(url, headers={"If-None-Match": etag} if etag else {})
            try:
                with urllib.request.urlopen(request, timeout=10) as r:
                    return r.status, r.read(), r.headers["ETag"]
            except urllib.error.HTTPError as e:
                return e.code, e.read(), e.headers["ETag"]
            except OSError:
                return None, None, None
        self.assertTrue(self.poll("the server", lambda: get()[0] == 200), "the server answers")
        status, first, etag = get()
        self.assertEqual(get(etag)[0], 304, "an unchanged file confirmed")
        with open(os.path.join(folder, PAGE), "ab") as f:
            f.write(b"<!-- rebuilt -->\n")
        for held in (etag, None):
            with self.subTest(copy_held=held):
                status, body, _ = get(held)
                self.assertEqual((status, body), (200, first + b"<!-- rebuilt -->\n"))


class AccessSession(MessageBoxSession):
    """What assistive tools are told, and the window menu's keys."""

    def axe(self, when):
        """axe-core's whole rule set on the page as it is now: no violation,
        whatever its impact."""
        if not os.path.isfile(AXE):
            self.fail(f"{AXE} is missing: run scripts/install-deps.sh test")
        with open(AXE, encoding="utf-8") as f:
            self.browser.script(f.read())
        found = self.browser.script(
            "return axe.run(document, {resultTypes: ['violations']})"
            ".then(r => r.violations.map(v => ({id: v.id, impact: v.impact,"
            " nodes: v.nodes.map(n => n.target.join(' '))})))"
            ".catch(e => [{id: 'axe failed', impact: String(e), nodes: []}]);")
        self.assertEqual(found, [], f"axe-core's violations {when}")

    def alt_space(self):
        self.browser.chord("Alt", "space")

    def menu_shown(self):
        return [m for m in self.find_all("[role='menu']") if m.is_displayed()]

    def ax_nodes(self):
        """Chromium's accessibility tree (DevTools), or None in another engine."""
        driver = getattr(self.browser, "driver", None)
        if self.browser.name != "chromium" or driver is None:
            return None
        return driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]

    def ax_value(self, node, key):
        return (node.get(key) or {}).get("value")


class Access(AccessSession):
    """axe-core's rules, the drawing area's name and description, the end of
    the program announced."""

    def test_axe_finds_nothing(self):
        clean = self.start_form()
        self.axe("at start")
        self.draw(clean, "space")
        self.axe("after a press")
        self.alt_space()
        self.poll("the window menu", self.menu_shown)
        self.axe("with the window menu open")
        self.key("Escape")
        self.leave()
        folder = self.site_with("no-paint-box", lambda image: replace_resource(
            image, "TFORM1", FORMS.without_object("PaintBox1")))
        self.start_form(folder)
        self.press("space")
        self.message_box()
        self.axe("with the box open")

    def canvas_description(self):
        """The drawing area's description: what its aria-describedby names
        says, and, in Chromium, what its accessibility tree says."""
        canvas = self.find(".window canvas.paintbox")
        ids = canvas.get_attribute("aria-describedby").split()
        said = " ".join(self.find(f"#{i}").prop("textContent") for i in ids)
        nodes = self.ax_nodes()
        if nodes is not None:
            images = [n for n in nodes if self.ax_value(n, "role") == "image"
                      and self.ax_value(n, "name") == "Drawing area"]
            self.assertEqual(len(images), 1, "one image named Drawing area in the tree")
            self.assertEqual(self.ax_value(images[0], "description"), said,
                             "the tree's description is the page's")
        return said

    def test_canvas_is_named_and_described(self):
        clean = self.start_form()
        canvas = self.find(".window canvas.paintbox")
        self.assertEqual(canvas.get_attribute("role"), "img")
        self.assertEqual(canvas.get_attribute("aria-label"), "Drawing area")
        self.assertEqual(self.canvas_description(), "Nothing is drawn.")
        self.draw(clean, "space")
        want = f"A black line is drawn, from (0, 0) to {LINE_END}."
        self.assertEqual(self.poll("the description", lambda: self.canvas_description() == want
                                   and want), want, "set on a press")
        self.minimise_and_restore()
        self.expect_change(clean, set(), "the line wiped")
        self.assertEqual(self.poll("the description",
                                   lambda: self.canvas_description() == "Nothing is drawn."
                                   and "cleared"), "cleared", "cleared on a repaint")

    def test_end_is_announced(self):
        self.start_form()
        status = self.find("#status")
        # A live region from the start, so that what comes into it is read.
        self.assertEqual(status.get_attribute("role"), "status")
        self.assertEqual(status.get_attribute("aria-live"), "polite")
        self.assertEqual(status.prop("textContent"), "")

        def live_region():
            nodes = self.ax_nodes()
            if nodes is None:
                return None
            found = [n for n in nodes if self.ax_value(n, "role") == "status"]
            self.assertEqual(len(found), 1, "one status in the accessibility tree")
            return {p["name"]: p["value"].get("value") for p in found[0].get("properties", [])}
        props = live_region()
        if props is not None:
            self.assertEqual(props.get("live"), "polite", f"a polite live region: {props}")
        self.click_at(*self.centre(self.caption_button("close")))
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(status.text, "linedraw ended with exit status 0.")
        self.assertTrue(status.is_displayed())
        props = live_region()
        if props is not None:
            self.assertEqual(props.get("live"), "polite")
            texts = [self.ax_value(n, "name") for n in self.ax_nodes()
                     if self.ax_value(n, "role") in ("StaticText", "staticText")]
            self.assertIn("linedraw ended with exit status 0.", texts)


class WindowMenu(AccessSession):
    """Windows' window menu, by real keys (WebDriver actions) and clicks:
    Alt+Space or the caption's icon opens it; each item does what its
    caption button or frame does."""

    ITEMS = ["Restore", "Move", "Size", "Minimise", "Maximise", "Close"]
    STEP = 8  # pixels an arrow key moves the window or an edge

    def menu(self):
        shown = self.poll("the window menu", self.menu_shown)
        self.assertTrue(shown, "the window menu is open")
        self.assertEqual(len(shown), 1)
        return shown[0]

    def items(self, menu):
        return menu.find_all("[role='menuitem']")

    def focused_item(self):
        active = self.browser.active()
        return active.get_attribute("aria-label") if active else None

    def enabled(self, menu):
        return [i.get_attribute("aria-label") for i in self.items(menu)
                if i.get_attribute("aria-disabled") != "true"]

    def closed(self):
        return self.poll("the menu to close", lambda: not self.menu_shown())

    def test_alt_space_opens_the_menu(self):
        clean = self.start_form()
        self.alt_space()
        menu = self.menu()
        self.assertEqual(menu.get_attribute("role"), "menu")
        self.assertEqual([i.get_attribute("aria-label") for i in self.items(menu)], self.ITEMS)
        self.assertEqual(self.enabled(menu), self.ITEMS[1:], "Restore greyed in a normal window")
        self.assertEqual(self.focused_item(), "Move", "the first item that can be chosen")
        # Under the caption's icon, in sight.
        icon = self.rect(self.find(".window .caption img.icon"))
        x, y, w, h = self.rect(menu, whole=False)
        self.assertTrue(abs(x - icon[0]) <= 1 and icon[1] + icon[3] <= y, (x, y, icon))
        # Down and Up go round the items that can be chosen; Home and End.
        for key, want in (("Down", "Size"), ("Down", "Minimise"), ("Up", "Size"),
                          ("End", "Close"), ("Down", "Move"), ("Up", "Close"), ("Home", "Move")):
            self.key(key)
            self.assertEqual(self.focused_item(), want, f"after {key}")
        self.key("Escape")
        self.assertTrue(self.closed(), "Escape closes the menu")
        self.assertTrue(self.button_focused(), "the focus back on Button1")
        self.pointer(("move", *REST))
        self.expect_change(clean, set(), "the window as it was")
        self.draw(clean, "space")

    def test_icon_click_opens_the_menu(self):
        clean = self.start_form()
        icon = self.find(".window .caption img.icon")
        self.click_at(*self.centre(icon))
        menu = self.menu()
        self.assertEqual(self.focused_item(), "Move")
        # A second click on the icon closes it (a click, not a double click,
        # which closes the window), as does a click elsewhere.
        time.sleep(DOUBLE_CLICK)
        self.click_at(*self.centre(icon))
        self.assertTrue(self.closed(), "a second click closes it")
        self.assertTrue(self.poll("the focus back on Button1", self.button_focused))
        time.sleep(DOUBLE_CLICK)
        self.click_at(*self.centre(icon))
        self.menu()
        self.click_at(*REST)
        self.assertTrue(self.closed(), "a click off the menu closes it")
        # Chosen by a click: Maximise.
        time.sleep(DOUBLE_CLICK)
        self.click_at(*self.centre(icon))
        menu = self.menu()
        item = [i for i in self.items(menu) if i.get_attribute("aria-label") == "Maximise"][0]
        self.click_at(*self.centre(item))
        self.poll("maximised", lambda: self.window_has_class("maximized"))
        self.assertTrue(self.window_has_class("maximized"), "Maximise from the menu")
        self.assertTrue(self.button_focused())
        self.click_at(*self.centre(self.caption_button("maximize")))
        self.poll("restored", lambda: not self.window_has_class("maximized"))
        self.expect_change(clean, set(), "the window as it started")

    def test_double_click_on_the_icon_closes_the_window(self):
        self.start_form()
        x, y = self.centre(self.find(".window .caption img.icon"))
        self.pointer(("move", x, y), ("down",), ("up",), ("down",), ("up",))
        self.assertEqual(self.wait_exit(), 0, "closed, as by its close button")

    def test_maximise_minimise_and_restore(self):
        clean = self.start_form()
        self.draw(clean, "space")
        self.alt_space()
        self.menu()
        self.key("x")
        self.poll("maximised", lambda: self.window_has_class("maximized"))
        self.assertTrue(self.window_has_class("maximized"), "Maximise (x)")
        self.assertTrue(self.button_focused())
        self.alt_space()
        menu = self.menu()
        self.assertEqual(self.enabled(menu), ["Restore", "Minimise", "Close"],
                         "a maximised window can be restored, minimised or closed")
        self.assertEqual(self.focused_item(), "Restore")
        self.key("Return")
        self.poll("restored", lambda: not self.window_has_class("maximized"))
        self.assertTrue(self.button_focused())
        self.pointer(("move", *REST))
        self.expect_change(clean, set(), "restored, the line wiped as by the caption's buttons")
        self.alt_space()
        self.menu()
        self.key("n")
        self.poll("minimised", lambda: self.window_has_class("minimized"))
        self.assertTrue(self.window_has_class("minimized"), "Minimise (n)")
        # Minimised, Button1 is out of sight; Alt+Space still reaches the window.
        self.alt_space()
        menu = self.menu()
        self.assertEqual(self.enabled(menu), ["Restore", "Move", "Maximise", "Close"])
        self.assertEqual(self.focused_item(), "Restore")
        self.key("Return")
        self.poll("restored", lambda: not self.window_has_class("minimized"))
        self.assertTrue(self.poll("the focus on Button1", self.button_focused))
        self.expect_change(clean, set(), "the window as it started")
        self.draw(clean, "space")

    def test_move_by_the_keys(self):
        clean = self.start_form()
        self.draw(clean, "space")
        frame = self.rect(self.win)
        self.alt_space()
        self.menu()
        self.key("m")
        self.assertTrue(self.closed())
        for key in ("Right", "Right", "Right", "Down", "Down"):
            self.key(key)
        want = (frame[0] + 3 * self.STEP, frame[1] + 2 * self.STEP)
        self.assertEqual(self.rect(self.win)[:2], want, "moved by the arrow keys")
        self.key("Return")
        self.assertEqual(self.rect(self.win), (*want, *frame[2:]), "Enter keeps it there")
        self.assertTrue(self.button_focused())
        # The line moved with the window, and the Enter that ended the move
        # pressed nothing.
        self.origin = self.rect(self.find(".window .client"))[:2]
        shot = self.settled_screen()
        missing = {p for p in self.line_on_screen() if shot.getpixel(p) != (0, 0, 0)}
        self.assertEqual(missing, set(), "the line moved with the window")
        self.expect_quiet(shot, "the Enter that ended the move pressed nothing")
        # Escape puts the window back where the move began.
        self.alt_space()
        self.menu()
        self.key("Down")  # from Move to Size
        self.key("Up")
        self.key("Return")  # Move
        for key in ("Left", "Up", "Up"):
            self.key(key)
        self.assertEqual(self.rect(self.win)[:2], (want[0] - self.STEP, want[1] - 2 * self.STEP))
        self.key("Escape")
        self.assertEqual(self.rect(self.win)[:2], want, "Escape puts it back")
        self.assertTrue(self.button_focused())

    def test_size_by_the_keys(self):
        clean = self.start_form()
        self.draw(clean, "space")
        frame = self.rect(self.win)
        self.alt_space()
        self.menu()
        self.key("s")
        self.assertTrue(self.closed())
        # The first Right takes the right edge, the next ones move it; the
        # same down.
        for key in ("Right", "Right", "Right", "Down", "Down"):
            self.key(key)
        self.key("Return")
        want = (FORM_CLIENT[0] + 2 * self.STEP, FORM_CLIENT[1] + self.STEP)
        self.assertEqual(self.rect(self.find(".window .client"))[2:], want, "sized by the keys")
        self.assertEqual(self.rect(self.win)[:2], frame[:2], "the corner stays")
        shot = self.settled_screen()
        drawn = {p for p in self.line_on_screen() if shot.getpixel(p) != BUTTON_FACE}
        self.assertEqual(drawn, set(), f"the size wiped the line: {screen.describe(drawn)}")
        self.assertTrue(self.button_focused())
        # The left and top edges: the window's corner moves with them.
        self.alt_space()
        self.menu()
        self.key("s")
        for key in ("Left", "Left", "Up", "Up", "Up"):
            self.key(key)
        self.key("Return")
        self.assertEqual(self.rect(self.find(".window .client"))[2:],
                         (want[0] + self.STEP, want[1] + 2 * self.STEP))
        self.assertEqual(self.rect(self.win)[:2], (frame[0] - self.STEP, frame[1] - 2 * self.STEP))
        # Escape puts the size back.
        self.alt_space()
        self.menu()
        self.key("s")
        for key in ("Right", "Right", "Right"):
            self.key(key)
        self.key("Escape")
        self.assertEqual(self.rect(self.find(".window .client"))[2:],
                         (want[0] + self.STEP, want[1] + 2 * self.STEP), "Escape puts it back")
        self.assertTrue(self.button_focused())
        self.expect_quiet(self.settled_screen(), "nothing pressed")

    def test_right_click_on_the_caption_opens_the_menu(self):
        clean = self.start_form()
        x, y = self.centre(self.find(".window .caption .title"))
        self.pointer(("move", x, y), ("down", 2), ("up", 2))
        menu = self.menu()
        mx, my = self.rect(menu, whole=False)[:2]
        self.assertTrue(abs(mx - x) <= 1 and abs(my - y) <= 1,
                        f"at the pointer {(x, y)}: {(mx, my)}")
        self.assertEqual(self.focused_item(), "Move")
        self.key("Escape")
        self.assertTrue(self.closed(), "Escape closes the menu")
        self.assertTrue(self.button_focused(), "the focus back on Button1")
        self.pointer(("move", *REST))
        self.expect_change(clean, set(), "the window as it was")

    def test_menu_stays_on_the_page(self):
        """Opened at the pointer near the page's right edge (the window
        dragged there), the menu is whole on the page, as Windows keeps it
        on the screen."""
        self.start_form()
        width = self.browser.viewport()[0]
        x, y = self.centre(self.find(".window .caption .title"))
        self.drag((x, y), (width - 5, y))
        x, y, w, h = self.rect(self.find(".window .caption .title"), whole=False)
        px = min(x + w, width) - 10
        self.pointer(("move", px, y + h // 2), ("down", 2), ("up", 2))
        mx, my, mw, mh = self.rect(self.menu(), whole=False)
        self.assertTrue(0 <= mx and mx + mw <= width, f"the menu at {mx}, {mw} wide, on a page "
                                                      f"{width} wide")

    def test_move_and_size_are_announced(self):
        """The keys' modes tell a screen reader what the keys do now (a
        polite live region); the end of the mode empties it."""
        self.start_form()
        hint = self.find("#hint")
        self.assertEqual(hint.get_attribute("aria-live"), "polite")
        for letter, text in (("m", "Moving Form1: the arrow keys move it, Enter ends, Escape puts "
                                   "it back."),
                             ("s", "Sizing Form1: the arrow keys move its edges, Enter ends, "
                                   "Escape puts it back.")):
            with self.subTest(letter):
                self.alt_space()
                self.menu()
                self.key(letter)
                self.assertTrue(self.poll("the announcement",
                                          lambda: hint.prop("textContent") == text),
                                hint.prop("textContent"))
                self.key("Escape")
                self.assertTrue(self.poll("the announcement gone",
                                          lambda: hint.prop("textContent") == ""))

    def test_tab_and_alt_close_the_menu(self):
        self.start_form()
        for key in ("Tab", "Alt"):
            with self.subTest(key):
                self.alt_space()
                self.menu()
                self.key(key)
                self.assertTrue(self.closed(), f"{key} closes the menu")
                self.assertTrue(self.poll("the focus back on Button1", self.button_focused))

    def test_a_click_ends_a_move_by_the_keys(self):
        """As on Windows, a click ends a move by the keys where the window
        is; the arrow keys then move nothing."""
        self.start_form()
        frame = self.rect(self.win)
        self.alt_space()
        self.menu()
        self.key("m")
        self.assertTrue(self.closed())
        self.key("Right")
        self.key("Right")
        want = (frame[0] + 2 * self.STEP, frame[1])
        self.assertEqual(self.rect(self.win)[:2], want, "moved by the arrow keys")
        # On the client area, off the button and the drawing area: the
        # focus stays on Button1, as for any click on the window.
        self.origin = self.rect(self.find(".window .client"))[:2]
        self.click_at(*self.screen_of_client(5, 5))
        self.assertTrue(self.poll("the focus back on Button1", self.button_focused))
        self.key("Right")
        self.key("Escape")
        self.assertEqual(self.rect(self.win), (*want, *frame[2:]), "the click kept it there")

    def test_close_from_the_menu_ends_with_status_0(self):
        clean = self.start_form()
        self.draw(clean, "space")
        self.alt_space()
        self.menu()
        self.key("Up")  # round from Move, past the greyed Restore, to Close
        self.assertEqual(self.focused_item(), "Close")
        self.key("Return")
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.find("#status").text, "linedraw ended with exit status 0.")
        self.assertEqual(self.menu_shown(), [], "the menu is gone with the window")


# What makes the page an app: written by the build beside the page, and
# again by a test for a new build of it.
APP_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "components",
                         "backends", "web", "app_files.py")
WORKER_TEMPLATE = os.path.join(os.path.dirname(APP_FILES), "web_worker.js")


class App(Session):
    """The page as an app: a manifest with the program's icons, which
    Chromium finds installable, and a service worker that keeps the build,
    so that a second visit starts without the server, and that gives way to
    a new build's worker after one visit."""

    def manifest(self):
        links = self.find_all("link[rel='manifest']")
        self.assertEqual(len(links), 1, "the page links to its manifest")
        url = links[0].prop("href")
        return url, json.loads(self.fetch(url))

    def test_manifest_and_its_icons(self):
        self.start_form()
        url, manifest = self.manifest()
        theme = self.find("meta[name='theme-color']").get_attribute("content")
        self.assertEqual({k: manifest.get(k) for k in ("name", "short_name", "display",
                                                       "theme_color")},
                         {"name": "linedraw", "short_name": "linedraw",
                          "display": "standalone", "theme_color": theme})
        self.assertEqual(self.browser.script("return new URL(arguments[0], arguments[1]).href",
                                             manifest["start_url"], url), self.site.url(PAGE))
        # The program's icon, each image of it, pixel for pixel.
        images = icon_images()
        sizes = []
        for icon in manifest["icons"]:
            self.assertEqual(icon["type"], "image/png")
            href = self.browser.script("return new URL(arguments[0], arguments[1]).href",
                                       icon["src"], url)
            with Image.open(io.BytesIO(self.fetch(href))) as image:
                w, h = image.size
                self.assertEqual(icon["sizes"], f"{w}x{h}")
                self.assertEqual(premultiplied(image), premultiplied(images[w]),
                                 f"the manifest's icon of {w} x {h}")
                sizes.append(w)
        self.assertEqual(sorted(sizes), sorted(images), "an icon for each image of MAINICON")
        errors = self.browser.installability_errors()
        if errors is None:
            print(f"CANNOT RUN in {self.browser.name}: whether the page can be installed is "
                  "asked of Chromium's DevTools only", file=sys.stderr, flush=True)
        else:
            self.assertEqual(errors, [], "Chromium finds the page installable")

    def reload_without_the_server(self, title="Form1"):
        """The server gone, the page loaded again: its window comes up, and a
        press draws the line."""
        url = self.site.url(PAGE)
        self.site.close()
        self.site = None
        self.browser.open(url)
        self.proc = PageProgram(self.browser)
        self.win = self.form(title)
        self.origin = self.rect(self.find(".window .client"))[:2]
        self.draw(self.settled_screen())

    def test_second_visit_without_the_server(self):
        self.start_form()
        self.worker_ready()
        self.reload_without_the_server()

    def test_new_build_replaces_the_old(self):
        folder = os.path.join(self.tmp, "site")
        shutil.copytree(ARGS.site, folder)
        self.start_form(folder)
        self.worker_ready()
        old = worker_build(folder)
        # A new build: another page (its head says so) and another module
        # (its window's caption is Form2), with its own worker.
        page = os.path.join(folder, PAGE)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        with open(page, "w", encoding="utf-8") as f:
            f.write(text.replace("<head>", '<head><meta name="build" content="new">', 1))
        with open(wasm_path(folder), "rb") as f:
            image = bytearray(f.read())
        form = Resources(image).data("TFORM1")
        caption = b"\x07Caption\x06\x05Form1"
        self.assertEqual(form.count(caption), 1)
        replace_resource(image, "TFORM1", form.replace(caption, caption[:-1] + b"2"))
        with open(wasm_path(folder), "wb") as f:
            f.write(image)
        subprocess.run([sys.executable, APP_FILES, folder, "linedraw", ARGS.icon, WORKER_TEMPLATE],
                       check=True, timeout=TIMEOUT)
        new = worker_build(folder)
        self.assertNotEqual(new, old)
        # One visit gives the new page with the new module, never one with
        # the other's; its worker takes the old one's place, and keeps the
        # new build alone.
        self.browser.open(self.site.url(PAGE))
        self.proc = PageProgram(self.browser)
        self.form("Form2")
        self.assertEqual(len(self.find_all("meta[name='build'][content='new']")), 1, "the new page")
        kept = self.poll("the new build kept, the old one dropped", lambda: (
            lambda keys: keys if [k.rsplit(" ", 1)[1] for k in keys] == [new] else None)(
                self.browser.script("return caches.keys()")))
        self.assertTrue(kept, f"kept: {self.browser.script('return caches.keys()')}")
        self.reload_without_the_server("Form2")
        self.assertEqual(len(self.find_all("meta[name='build'][content='new']")), 1,
                         "the new page, kept")


# The device pixel ratios the page is checked at besides 1: a whole one, and
# a fractional one (a laptop's 150 %) where the engine's driver can show it
# (WebKitGTK scales by whole numbers only).
RATIOS = (2, 1.5)


def footprint(ratio, origin, pixels):
    """The device pixels that program pixels cover when the canvas, at
    `origin` (CSS pixels), is scaled by `ratio` to the nearest pixel: those
    whose centre falls inside a pixel's square (`inside`), and those whose
    centre falls on the border of one (`border`: a scaling may give such a
    device pixel to either side). Exact: the ratio and origin as fractions."""
    r = Fraction(ratio).limit_denominator(100)
    ox, oy = (Fraction(v) * r for v in origin)

    def cells(start, n):
        """Device cells across one axis: {cell: on a border} for pixel n."""
        out = {}
        for i in range(math.floor(start + n * r) - 1, math.ceil(start + (n + 1) * r) + 1):
            c = (i + Fraction(1, 2) - start) / r
            if n < c < n + 1:
                out[i] = False
            elif c in (n, n + 1):
                out[i] = True
        return out
    inside, border = set(), set()
    for x, y in pixels:
        for i, bx in cells(ox, x).items():
            for j, by in cells(oy, y).items():
                (border if bx or by else inside).add((i, j))
    return inside, border - inside


class Scale(Session):
    """The page at device pixel ratios above 1 (a phone's, a laptop's, a
    Mac's screen): each of the program's pixels covers whole device pixels
    in its own colour, with no smoothing; the window keeps its size in CSS
    pixels; the caption's icon is the image of MAINICON that fits. Each
    ratio is a browser of its own, started at that ratio."""

    @classmethod
    def setUpClass(cls):
        cls.browser = None

    @classmethod
    def tearDownClass(cls):
        pass

    def test_black_pixels_and_fitting_icon_at_each_ratio(self):
        ratios = [r for r in RATIOS if engines.can_scale(ARGS.engine, r)]
        print(f"ratios {ratios} in {ARGS.engine}", file=sys.stderr, flush=True)
        self.assertIn(2, ratios, "ratio 2 is checked in every engine")
        for ratio in ratios:
            with self.subTest(ratio=ratio):
                self.browser = engines.start(ARGS.engine, *VIEWPORT, scale=ratio)
                try:
                    self.check_ratio(ratio)
                finally:
                    self.leave()
                    self.browser.quit()
                    self.browser = None

    def check_ratio(self, ratio):
        before = self.start_form()
        self.assertEqual(self.browser.script("return devicePixelRatio"), ratio)
        # The window keeps its size in CSS pixels.
        client = self.rect(self.find(".window .client"))
        self.assertEqual(client[2:], FORM_CLIENT, "the client area's size in CSS pixels")
        area = self.rect(self.find(".window canvas"))
        self.assertEqual((area[0] - client[0], area[1] - client[1], *area[2:]), AREA)
        # The caption's icon: the narrowest image as many device pixels
        # across as its 16 CSS pixels cover; at a whole ratio, shown pixel
        # for pixel.
        images = icon_images()
        fits = min(s for s in images if s >= 16 * ratio)
        icon = self.find(".window .caption img.icon")
        self.assertEqual(icon.prop("naturalWidth"), fits, "the caption's icon image")
        if float(ratio).is_integer():
            x, y, _, _ = (int(v * ratio) for v in self.rect(icon))
            want = composite(images[fits], before.getpixel((x - 1, y + fits // 2)))
            got = before.crop((x, y, x + fits, y + fits))
            wrong = [(i, j) for j in range(fits) for i in range(fits)
                     if not close_enough(got.getpixel((i, j)), want.getpixel((i, j)))]
            self.assertEqual(wrong, [], f"the caption's icon at {ratio}, pixel for pixel")
        # A press: the line's pixels, each on whole device pixels, in black,
        # and nothing else changed.
        self.press("mouse")
        self.poll("the line drawn", lambda: screen.diff(before, self.grab()))
        after = self.settled_screen()
        changed = screen.diff(before, after)
        inside, border = footprint(ratio, area[:2], LINE)
        grey = {p for p in changed if after.getpixel(p) != (0, 0, 0)}
        self.assertEqual(grey, set(), f"not pure black at {ratio}: {screen.describe(grey)}, "
                         f"{sorted({after.getpixel(p) for p in grey})[:8]}")
        outside = changed - inside - border
        self.assertEqual(outside, set(), f"changed off the line at {ratio}")
        missing = inside - changed
        self.assertEqual(missing, set(), f"parts of the line's pixels not drawn at {ratio}")
        if float(ratio).is_integer():
            self.assertEqual(len(changed), len(LINE) * ratio * ratio,
                             f"each pixel a {ratio} x {ratio} block")


class Phone(Session):
    """A phone's screen and finger: Chromium's mobile emulation (a 360 x 640
    screen of two device pixels to the CSS pixel, touch input), pressed by
    WebDriver's touch pointer, checked by screenshots."""

    MOBILE = {"width": 360, "height": 640, "pixelRatio": 2.0, "touch": True}

    @classmethod
    def setUpClass(cls):
        if ARGS.engine != "chromium":
            raise unittest.SkipTest(f"CANNOT RUN in {ARGS.engine}: a phone's screen and touch "
                                    "are Chromium's mobile emulation here")
        cls.browser = engines.Chromium(*VIEWPORT, mobile=cls.MOBILE)

    def viewport(self):
        """The visual viewport: its place and size in CSS pixels, its scale."""
        return self.browser.script(
            "return [visualViewport.offsetLeft, visualViewport.offsetTop,"
            " visualViewport.width, visualViewport.height, visualViewport.scale]")

    def test_whole_window_in_sight(self):
        self.start_form()
        meta = self.find_all("meta[name='viewport']")
        self.assertEqual(len(meta), 1, "a viewport declaration")
        description = self.find_all("meta[name='description']")
        self.assertEqual(len(description), 1, "a page description")
        self.assertGreater(len(description[0].get_attribute("content")), 20)
        self.assertTrue(self.browser.script("return matchMedia('(pointer: coarse)').matches"),
                        "the page sees a finger")
        left, top, width, height, scale = self.poll(
            "the viewport to fit", lambda: (lambda v: v if v[2] >= 470 else None)(self.viewport()))
        x, y, w, h = self.rect(self.win)
        self.assertTrue(left <= x and x + w <= left + width and top <= y and y + h <= top + height,
                        f"the window {(x, y, w, h)} in the viewport {(left, top, width, height)}")
        # On the screen: the screenshot is the phone's 360 x 640, the window's
        # frame inside it, the button face in the middle of its client area.
        shot = self.grab()
        self.assertEqual(shot.size, (720, 1280), "the phone's screen, two device pixels a CSS pixel")
        k = shot.size[0] / width
        self.assertAlmostEqual(k, 2 * scale, places=2)
        client = self.rect(self.find(".window .client"))
        middle = (int((client[0] + 5 - left) * k), int((client[1] + 5 - top) * k))
        self.assertEqual(shot.getpixel(middle), BUTTON_FACE, "the client area on the screen")
        self.assertLessEqual((x + w - left) * k, shot.size[0], "the right edge on the screen")

    def test_a_tap_presses_once(self):
        self.start_form()
        self.browser.script(
            "window.clicks = 0; document.querySelector('.window .client button.push')"
            ".addEventListener('click', () => window.clicks++);")
        before = self.settled_screen()
        left, top, width, _, _ = self.viewport()
        k = before.size[0] / width
        x, y = self.button_centre()
        self.touch({0: ("move", x, y)}, {0: ("down",)}, {0: ("up",)})
        self.poll("a change on the screen", lambda: screen.diff(before, self.grab()))
        after = self.settled_screen()
        self.expect_quiet(after, "one tap, one press")
        self.assertEqual(self.browser.script("return window.clicks"), 1, "one click")
        # What changed is the line, scaled to the screen: dark pixels, each
        # near the line's, and the line's whole length covered.
        changed = screen.diff(before, after)
        self.assertTrue(changed, "the tap drew")
        ends = [((self.origin[0] + AREA[0] + px - left) * k, (self.origin[1] + AREA[1] + py - top) * k)
                for px, py in (LINE[0], LINE[-1])]
        (ax, ay), (bx, by) = ends
        length = math.hypot(bx - ax, by - ay)
        for p in changed:
            cross = abs((bx - ax) * (ay - p[1]) - (ax - p[0]) * (by - ay)) / length
            along = ((p[0] - ax) * (bx - ax) + (p[1] - ay) * (by - ay)) / length
            self.assertLessEqual(cross, 2 * k, f"changed pixel {p} on the line")
            self.assertTrue(-2 * k <= along <= length + 2 * k, f"changed pixel {p} on the line")
        self.assertLess(min(luminance(after.getpixel(p)) for p in changed), 64, "drawn black")
        covered = {int(((p[0] - ax) * (bx - ax) + (p[1] - ay) * (by - ay)) / length / k)
                   for p in changed}
        self.assertGreaterEqual(len(covered), 0.9 * length / k, "the whole line")

    def test_a_finger_holds_the_edges_and_the_caption(self):
        self.start_form()
        caption = self.rect(self.find(".window .caption"))
        self.assertGreaterEqual(caption[3], 32, "a caption bar a finger can hold")
        for button in ("minimize", "maximize", "close"):
            w, h = self.rect(self.caption_button(button))[2:]
            self.assertGreaterEqual((w, h), (44, 32), f"the {button} button for a finger")
        for edge in self.find_all(".window .edge"):
            name = edge.get_attribute("data-edge")
            w, h = self.rect(edge)[2:]
            self.assertGreaterEqual(min(w, h) if len(name) == 2 else
                                    (h if name in "ns" else w), 16, f"edge {name}: {(w, h)}")
        # The corner held by a finger outside the frame: the window sized.
        x, y, w, h = self.rect(self.win)
        self.touch({0: ("move", x + w + 6, y + h + 6)}, {0: ("down",)},
                   {0: ("move", x + w - 14, y + h - 4)}, {0: ("move", x + w - 34, y + h - 24)},
                   {0: ("up",)})
        want = (FORM_CLIENT[0] - 40, FORM_CLIENT[1] - 30)
        self.poll("sized", lambda: self.rect(self.find(".window .client"))[2:] == want)
        self.assertEqual(self.rect(self.find(".window .client"))[2:], want, "sized by a finger")
        # The caption by a finger: the window moved.
        x, y, w, h = self.rect(self.win)
        tx, ty = self.centre(self.find(".window .caption .title"))
        self.touch({0: ("move", tx, ty)}, {0: ("down",)}, {0: ("move", tx, ty + 20)},
                   {0: ("move", tx, ty + 40)}, {0: ("up",)})
        self.poll("moved", lambda: self.rect(self.win)[:2] == (x, y + 40))
        self.assertEqual(self.rect(self.win)[:2], (x, y + 40), "moved by a finger")

    def test_each_edge_reaches_past_the_frame(self):
        """Each edge reaches 12 px out past the frame on its sides, and a
        finger 6 px outside the frame, on each side and at each corner,
        takes that edge: moved 20 px inwards, it sizes the window by as much
        on that side. (Chromium moves a touch that hits nothing onto an
        element near it, so the finger alone would not show a reach lost.)"""
        self.start_form()
        for edge in ("n", "ne", "e", "se", "s", "sw", "w", "nw"):
            with self.subTest(edge=edge):
                x, y, w, h = self.rect(self.win)
                ex, ey, ew, eh = self.rect(self.find(f".window .edge[data-edge='{edge}']"))
                reach = {"n": y - ey, "s": ey + eh - (y + h), "w": x - ex, "e": ex + ew - (x + w)}
                self.assertEqual({reach[side] for side in edge}, {12},
                                 f"the reach past the frame: {reach}")
                cw, ch = self.rect(self.find(".window .client"))[2:]
                fx = x - 6 if "w" in edge else x + w + 6 if "e" in edge else x + w // 2
                fy = y - 6 if "n" in edge else y + h + 6 if "s" in edge else y + h // 2
                dx = 20 if "w" in edge else -20 if "e" in edge else 0
                dy = 20 if "n" in edge else -20 if "s" in edge else 0
                self.touch({0: ("move", fx, fy)}, {0: ("down",)},
                           {0: ("move", fx + dx // 2, fy + dy // 2)},
                           {0: ("move", fx + dx, fy + dy)}, {0: ("up",)})
                want = (cw - abs(dx), ch - abs(dy))
                self.poll("sized", lambda: self.rect(self.find(".window .client"))[2:] == want)
                self.assertEqual(self.rect(self.find(".window .client"))[2:], want,
                                 "the client size")
                self.assertEqual(self.rect(self.win)[:2], (x + max(dx, 0), y + max(dy, 0)),
                                 "the opposite sides stay where they were")


def main():
    global ARGS, FORMS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True, help="the web build's folder (linedraw.html, ...)")
    parser.add_argument("--formtool", required=True)
    parser.add_argument("--form", required=True, help="the readable description")
    parser.add_argument("--icon", required=True, help="the Windows icon file")
    parser.add_argument("--engine", choices=engines.ENGINES, default="chromium",
                        help="the browser engine to run the checks in")
    ARGS, rest = parser.parse_known_args()
    FORMS = FormTool(ARGS.formtool, ARGS.form, TIMEOUT)
    for name in (PAGE, "linedraw.wasm"):
        if not os.path.isfile(os.path.join(ARGS.site, name)):
            sys.exit(f"test_web: {name} is not in {ARGS.site}: build the web preset first")
    why = engines.missing(ARGS.engine)
    if not why and ARGS.engine != "chromium" and any(r.split(".")[0] == "Phone" for r in rest):
        why = "a phone's screen and touch are Chromium's mobile emulation here"
    if why:
        print(f"test_web: CANNOT RUN in {ARGS.engine}: {why}", file=sys.stderr, flush=True)
        sys.exit(77)
    print(f"test_web: {ARGS.site} in {ARGS.engine}", flush=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
