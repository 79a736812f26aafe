# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""A static folder served on localhost and a real browser driven through
WebDriver, in any of three engines: what the web suite (tests/web) and the
web benchmark (bench/web_bench.py) share.

    Site(folder, types=None, inject=None)
                                serves `folder` on 127.0.0.1 (a port of its
                                own) in a thread; every file fresh
                                (no-store), every request recorded; `types`
                                maps an extension to the content type to say
                                instead of its own; `inject` is HTML put at
                                the start of each page's head
    start(engine, width, height, scale=1)
                                a fresh browser of that engine ("chromium",
                                "webkit", "firefox") in a profile of its own,
                                its viewport width x height CSS pixels, at
                                device pixel ratio `scale`
    can_scale(engine, scale)    whether that engine's driver can set the
                                ratio `scale` (WebKitGTK: whole numbers)
    ENGINES                     the engines' names

What a browser offers the tests (one meaning in every engine; a test uses
nothing else, so that one definition of the checks runs in all three):

    b.open(url)                 load a page and wait for its load event
    b.script(body, *args)       run `body` as a function's body in the page:
                                `arguments` are the args, `return` gives the
                                result (a returned promise is awaited);
                                numbers, strings, lists, dicts and elements
                                go both ways
    b.find(css), b.find_all(css), b.active()
                                Element(s): the first, every, the focused one
    b.pointer(*steps, kind="mouse")
                                real pointer input in one sequence: ("move",
                                x, y) in viewport CSS pixels, ("down",),
                                ("up",), ("pause", ms); kind "touch" is a
                                finger where b.touch is true (WebKitGTK's
                                WebDriver makes it a mouse)
    b.fingers(*ticks)           several touch pointers at once, tick by tick
                                ({finger: step}), where b.touch is true
    b.keys(*steps), b.key(name), b.chord(*names)
                                real key input: ("down", name), ("up", name);
                                a key pressed and released; keys held in
                                turn, then released in reverse. Names: those
                                of KEYS, or a character
    b.screenshot()              the viewport as the browser renders it, a
                                PIL RGB image of its device pixels: at ratio
                                1, pixel (x, y) = CSS pixel (x, y)
    b.scale                     the device pixel ratio it was started at
    b.installability_errors()   why the browser would not install the page
                                as an app ([] if it would), or None where
                                its driver cannot ask (all but Chromium)
    b.console()                 what the page wrote to its console since the
                                last call: ["error: ...", "warning: ...", ...]
    b.viewport(), b.set_viewport(width, height)
    b.hide_and_show()           the page hidden, then shown again: another
                                tab in front, then this one (WebKit: the
                                browser's window minimised and restored,
                                since MiniBrowser leaves a page behind a new
                                tab visible)
    b.quit()

    Element: e.rect ({x, y, width, height}, viewport CSS pixels), e.text
    (innerText), e.tag_name, e.get_attribute(name) (the HTML attribute),
    e.prop(name) (the DOM property), e.is_displayed(), e.find(css),
    e.find_all(css); == is the same node.

Each engine is the Debian package's, with nothing that would reach out of
this machine (the machines that run the tests have no network beyond
localhost), at a scale factor of one unless asked for another:

- Chromium (chromium, chromium-driver): headless, through Selenium and
  chromedriver; the console from its log; the ratio by
  --force-device-scale-factor.
- WebKit (webkit2gtk-driver, libwebkit2gtk-4.1-0): WebKitGTK's MiniBrowser
  through Selenium and WebKitWebDriver, on a private Xvfb screen (it has no
  headless mode). WebKitWebDriver keeps no console log, so each served page
  starts with a small recorder of the console (CONSOLE_RECORDER, given to
  Site as `inject`): there console() sees what the page's scripts write and
  what they throw, not the browser's own warnings. The ratio by GDK_SCALE.
- Firefox (firefox-esr): headless, over WebDriver BiDi (bidi.py; Debian has
  no geckodriver); the console from BiDi's log events; the ratio by
  browsingContext.setViewport's devicePixelRatio.
"""
import base64
import functools
import http.server
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

ENGINES = ("chromium", "webkit", "firefox")

# Debian's packages. The launcher script /usr/bin/chromium only adds the
# desktop's settings, and /usr/bin/firefox-esr is a shell wrapper: the
# browsers themselves are started directly.
CHROMIUM_CANDIDATES = ("/usr/lib/chromium/chromium", "/usr/bin/chromium")
CHROMEDRIVER = "/usr/bin/chromedriver"
WEBKITDRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER_CANDIDATES = ("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                          "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                          "/usr/libexec/webkit2gtk-4.1/MiniBrowser")
FIREFOX_CANDIDATES = ("/usr/lib/firefox-esr/firefox-esr",)
PACKAGES = {"chromium": "chromium chromium-driver python3-selenium",
            "webkit": "webkit2gtk-driver libwebkit2gtk-4.1-0 python3-selenium xvfb",
            "firefox": "firefox-esr python3-websocket"}

# How long one pointer move takes: the pointer passes the points between,
# as a hand's does.
MOVE_MS = 100

# WebDriver's keys, by the names the tests use (X11's keysym names where
# there is one). Return is the main Enter key (code "Enter"), KP_Enter the
# keypad's (code "NumpadEnter").
KEYS = {"space": "\ue00d", "Return": "\ue006", "KP_Enter": "\ue007", "Escape": "\ue00c",
        "Tab": "\ue004", "BackSpace": "\ue003", "Delete": "\ue017",
        "Shift": "\ue008", "Control": "\ue009", "Alt": "\ue00a", "Meta": "\ue03d",
        "Left": "\ue012", "Up": "\ue013", "Right": "\ue014", "Down": "\ue015",
        "Home": "\ue011", "End": "\ue010", "Page_Up": "\ue00e", "Page_Down": "\ue00f",
        **{f"F{n}": chr(0xe031 + n - 1) for n in range(1, 13)}}

# What an Element answers, each a script run in its page with the element
# as arguments[0] (or the document, for find and find_all from the top).
ELEMENT_SCRIPTS = {
    "rect": "const r = arguments[0].getBoundingClientRect();"
            "return {x: r.x, y: r.y, width: r.width, height: r.height};",
    "text": "return arguments[0].innerText;",
    "tag": "return arguments[0].tagName.toLowerCase();",
    "attribute": "return arguments[0].getAttribute(arguments[1]);",
    "prop": "const v = arguments[0][arguments[1]];"
            "return v === undefined ? null : v;",
    # Displayed: in the document, laid out with a box, not hidden by
    # visibility or content-visibility, nor transparent.
    "displayed": "const e = arguments[0];"
                 "return e.isConnected && e.getClientRects().length > 0"
                 " && e.checkVisibility({visibilityProperty: true, opacityProperty: true});",
    "find": "return (arguments[0] || document).querySelector(arguments[1]);",
    "find_all": "return Array.from((arguments[0] || document).querySelectorAll(arguments[1]));",
}

# The console recorder for an engine whose WebDriver keeps no console log
# (WebKit): the page's console calls, uncaught errors and unhandled
# rejections, and resources that failed to load, kept in the page for
# console() to take.
CONSOLE_RECORDER = """<script>/* the test suite's console recorder */
(function () {
  var kept = [];
  Object.defineProperty(window, '__testConsole', {value: kept});
  var levels = {error: 'error', warn: 'warning', info: 'info', log: 'info', debug: 'debug'};
  Object.keys(levels).forEach(function (name) {
    var original = console[name];
    console[name] = function () {
      try {
        kept.push(levels[name] + ': ' + Array.prototype.map.call(arguments, function (a) {
          return a instanceof Error ? String(a) + (a.stack ? '\\n' + a.stack : '') : String(a);
        }).join(' '));
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });
  addEventListener('error', function (e) {
    if (e.target && e.target !== window && e.target.tagName)
      kept.push('error: failed to load ' + (e.target.src || e.target.href || e.target.tagName));
    else
      kept.push('error: uncaught ' + (e.error || e.message));
  }, true);
  addEventListener('unhandledrejection', function (e) {
    kept.push('error: unhandled rejection: ' + e.reason);
  });
})();
</script>
"""


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".html": "text/html", ".webmanifest": "application/manifest+json"}

    def send_head(self):
        inject = self.server.inject
        path = self.translate_path(self.path)
        if not inject or not path.endswith(".html") or not os.path.isfile(path):
            return super().send_head()
        with open(path, "rb") as f:
            page = f.read()
        head = re.search(rb"<head[^>]*>", page, re.I)
        at = head.end() if head else 0
        page = page[:at] + b"\n" + inject.encode() + page[at:]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        return io.BytesIO(page)

    def guess_type(self, path):
        # A test may have the server say another type for some files (a
        # server that does not know .wasm, say).
        types = getattr(self.server, "types", None) or {}
        ext = os.path.splitext(str(path))[1]
        return types.get(ext) or super().guess_type(path)

    def end_headers(self):
        # Every navigation loads the files again: a start-up is a start-up.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.server.requests.append((self.command, self.path, int(code) if str(code).isdigit()
                                     else code))

    def log_message(self, *args):
        pass


class Site:
    """A folder served over HTTP on 127.0.0.1, in a thread of this process."""

    def __init__(self, folder, types=None, inject=None):
        self.folder = os.path.abspath(folder)
        if not os.path.isdir(self.folder):
            raise FileNotFoundError(f"no folder {self.folder} to serve")
        handler = functools.partial(_Handler, directory=self.folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.httpd.requests = []
        self.httpd.inject = inject
        self.httpd.types = dict(types or {})
        self.thread = threading.Thread(target=self.httpd.serve_forever, name="site", daemon=True)
        self.thread.start()

    @property
    def requests(self):
        """(method, path, status) of every request served so far."""
        return list(self.httpd.requests)

    def url(self, path=""):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=10)


class NotInstalled(Exception):
    """An engine this machine does not have."""


def first_executable(candidates, what):
    for path in candidates:
        if os.access(path, os.X_OK):
            return path
    raise NotInstalled(f"{what} is not installed")


def _module(name, package):
    if importlib.util.find_spec(name) is None:
        raise NotInstalled(f"Python's {name} is not installed ({package})")


def missing(engine):
    """Why `engine` cannot run here (what is missing, which packages bring
    it), or None."""
    try:
        if engine == "chromium":
            first_executable(CHROMIUM_CANDIDATES, "Chromium")
            first_executable((CHROMEDRIVER,), "chromedriver")
            _module("selenium", "python3-selenium")
        elif engine == "webkit":
            first_executable((WEBKITDRIVER,), "WebKitWebDriver")
            first_executable(MINIBROWSER_CANDIDATES, "WebKitGTK's MiniBrowser")
            if not shutil.which("Xvfb"):
                raise NotInstalled("Xvfb is not installed")
            _module("selenium", "python3-selenium")
        elif engine == "firefox":
            first_executable(FIREFOX_CANDIDATES, "Firefox")
            _module("websocket", "python3-websocket")
        else:
            return f"no engine {engine!r}: one of {', '.join(ENGINES)}"
    except NotInstalled as e:
        return f"{e} (Debian packages {PACKAGES[engine]}: scripts/install-deps.sh test)"
    return None


class Element:
    """An element of the page, as its engine refers to it."""

    def __init__(self, engine, handle, key):
        self.engine, self.handle, self.key = engine, handle, key

    def _run(self, what, *args):
        return self.engine.script(ELEMENT_SCRIPTS[what], self, *args)

    @property
    def rect(self):
        return self._run("rect")

    @property
    def text(self):
        return self._run("text")

    @property
    def tag_name(self):
        return self._run("tag")

    def get_attribute(self, name):
        return self._run("attribute", name)

    def prop(self, name):
        return self._run("prop", name)

    def is_displayed(self):
        return bool(self._run("displayed"))

    def find(self, css):
        return self.engine.script(ELEMENT_SCRIPTS["find"], self, css)

    def find_all(self, css):
        return self.engine.script(ELEMENT_SCRIPTS["find_all"], self, css)

    def __eq__(self, other):
        return isinstance(other, Element) and self.key == other.key

    def __hash__(self):
        return hash(self.key)

    def __repr__(self):
        return f"<Element {self.key}>"


class Engine:
    """What every engine offers the tests (the module's docstring); each
    engine supplies the primitives: _run_script, _perform, open,
    screenshot, console, set_viewport, hide_and_show, quit."""

    name = None
    # Inserted at the start of each page's head by the test's Site.
    page_probe = None
    keys_table = KEYS
    # A pointer of kind "touch" comes to the page as a touch.
    touch = True
    # The device pixel ratio the page is shown at: device pixels to a CSS
    # pixel, and screenshot pixels to a CSS pixel.
    scale = 1

    @classmethod
    def can_scale(cls, scale):
        """Whether the engine's driver can show a page at ratio `scale`."""
        return scale == 1

    # -- the page ---------------------------------------------------------------

    def script(self, body, *args):
        return self._run_script(body, list(args))

    def find(self, css):
        return self.script(ELEMENT_SCRIPTS["find"], None, css)

    def find_all(self, css):
        return self.script(ELEMENT_SCRIPTS["find_all"], None, css)

    def active(self):
        return self.script("return document.activeElement;")

    def installability_errors(self):
        """Why the browser would not install the page as an app ([] when it
        would), or None where its driver cannot ask (all but Chromium)."""
        return None

    def viewport(self):
        return tuple(self.script("return [innerWidth, innerHeight];"))

    def blank(self):
        self.open("about:blank")

    # -- input ------------------------------------------------------------------

    def pointer(self, *steps, kind="mouse"):
        actions = []
        for step in steps:
            if step[0] == "move":
                actions.append({"type": "pointerMove", "x": int(step[1]), "y": int(step[2]),
                                "duration": MOVE_MS, "origin": "viewport"})
            elif step[0] == "down":
                actions.append({"type": "pointerDown", "button": 0})
            elif step[0] == "up":
                actions.append({"type": "pointerUp", "button": 0})
            elif step[0] == "pause":
                actions.append({"type": "pause", "duration": int(step[1])})
            else:
                raise ValueError(f"no pointer step {step!r}")
        self._perform([{"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                        "actions": actions}])

    def fingers(self, *ticks):
        """Several touch pointers at once, tick by tick: each tick maps a
        finger's number to ("move", x, y), ("down",) or ("up",); a finger
        not named in a tick waits through it."""
        numbers = sorted({f for tick in ticks for f in tick})
        sources = []
        for f in numbers:
            actions = []
            for tick in ticks:
                step = tick.get(f)
                if step is None:
                    actions.append({"type": "pause", "duration": 0})
                elif step[0] == "move":
                    actions.append({"type": "pointerMove", "x": int(step[1]), "y": int(step[2]),
                                    "duration": 0, "origin": "viewport"})
                elif step[0] in ("down", "up"):
                    actions.append({"type": "pointerDown" if step[0] == "down" else "pointerUp",
                                    "button": 0})
                else:
                    raise ValueError(f"no finger step {step!r}")
            sources.append({"type": "pointer", "id": f"finger{f}",
                            "parameters": {"pointerType": "touch"}, "actions": actions})
        self._perform(sources)

    def key_value(self, name):
        if name in self.keys_table:
            return self.keys_table[name]
        if len(name) == 1:
            return name
        raise KeyError(f"no key {name!r}")

    def keys(self, *steps):
        actions = []
        for how, name in steps:
            if how not in ("down", "up"):
                raise ValueError(f"no key step {how!r}")
            actions.append({"type": "keyDown" if how == "down" else "keyUp",
                            "value": self.key_value(name)})
        self._perform([{"type": "key", "id": "keyboard", "actions": actions}])

    def key(self, name):
        self.keys(("down", name), ("up", name))

    def chord(self, *names):
        self.keys(*[("down", n) for n in names], *[("up", n) for n in reversed(names)])


# -- Chromium and WebKit, through Selenium -----------------------------------------

class _Selenium(Engine):
    driver = None

    def _wrap(self, value):
        from selenium.webdriver.remote.webelement import WebElement
        if isinstance(value, WebElement):
            return Element(self, value, value.id)
        if isinstance(value, list):
            return [self._wrap(v) for v in value]
        if isinstance(value, dict):
            return {k: self._wrap(v) for k, v in value.items()}
        return value

    def _unwrap(self, value):
        if isinstance(value, Element):
            return value.handle
        if isinstance(value, (list, tuple)):
            return [self._unwrap(v) for v in value]
        if isinstance(value, dict):
            return {k: self._unwrap(v) for k, v in value.items()}
        return value

    def _run_script(self, body, args):
        return self._wrap(self.driver.execute_script(body, *self._unwrap(args)))

    def _perform(self, sources):
        from selenium.webdriver.remote.command import Command
        self.driver.execute(Command.W3C_ACTIONS, {"actions": sources})

    def open(self, url):
        self.driver.get(url)

    def screenshot(self):
        return screen.decode(self.driver.get_screenshot_as_png())

    def _settled_viewport(self, want, timeout=5.0):
        """The viewport once it is `want`, or once it has stopped changing
        (a window's new size comes after the command that asked for it)."""
        deadline = time.monotonic() + timeout
        last, since = self.viewport(), time.monotonic()
        while last != want and time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.viewport()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since > 0.5:
                break
        return last

    def set_viewport(self, width, height):
        """The window sized so that its viewport is width x height: the
        browser's own parts (a toolbar) added to that. At a fractional
        ratio a window is a whole number of device pixels, and not every
        viewport can be had: there, one at most two CSS pixels larger."""
        want = (width, height)
        outer = (width, height)
        slack = 0 if float(self.scale).is_integer() else 2
        for _ in range(3):
            self.driver.set_window_size(*outer)
            inner = self._settled_viewport(want)
            if all(0 <= got - asked <= slack for got, asked in zip(inner, want)):
                return
            outer = (outer[0] + width - inner[0] + (slack and 1),
                     outer[1] + height - inner[1] + (slack and 1))
        raise AssertionError(f"{self.name}: a viewport of {width} x {height} asked for, "
                             f"{self.viewport()} given")

    def hide_and_show(self):
        mine = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.close()
        self.driver.switch_to.window(mine)


class Chromium(_Selenium):
    """Headless Chromium under chromedriver. Everything that would reach out
    of this machine is switched off (background networking, component
    updates, sync, QUIC, first run, and any name lookup); the colour
    profile is fixed, so that a canvas pixel written black is (0, 0, 0) in
    the screenshot, and the scale factor, so that a CSS pixel is `scale`
    screenshot pixels across."""

    name = "chromium"

    def __init__(self, width=1280, height=960, page_load_strategy="normal", extra_args=(),
                 mobile=None, scale=1):
        """`mobile`: Chromium's mobile emulation, as chromedriver's
        deviceMetrics (width, height, pixelRatio, touch): a phone's screen,
        its touch input and its viewport declaration."""
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        first_executable((CHROMEDRIVER,), "chromedriver (Debian package chromium-driver)")
        self.tmp = tempfile.mkdtemp(prefix="linedraw-chromium-")
        self.scale = scale
        options = webdriver.ChromeOptions()
        options.binary_location = first_executable(CHROMIUM_CANDIDATES,
                                                   "Chromium (Debian package chromium)")
        options.page_load_strategy = page_load_strategy
        args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--disable-default-apps", "--disable-domain-reliability",
                "--metrics-recording-only", "--password-store=basic",
                f"--user-data-dir={os.path.join(self.tmp, 'profile')}",
                f"--window-size={width},{height}",
                f"--force-device-scale-factor={scale}", "--force-color-profile=srgb",
                "--hide-scrollbars",
                # No name is looked up: what the flags above miss (the
                # search engine's, the updater's) fails here and now.
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]
        # The caller's own switches come last: Chromium takes the last of a
        # repeated switch (the benchmark's own --host-resolver-rules, say).
        args += list(extra_args)
        # Chromium's sandbox needs user namespaces it cannot have as root.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        for arg in args:
            options.add_argument(arg)
        if mobile:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": dict(mobile)})
        # The page's console, for console().
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.log_path = os.path.join(self.tmp, "chromedriver.log")
        service = Service(CHROMEDRIVER, log_path=self.log_path)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            shutil.rmtree(self.tmp, ignore_errors=True)
            raise
        self.driver.set_script_timeout(30)
        self.driver.set_page_load_timeout(60)
        # The window's size is not quite the viewport's in headless mode
        # (the phone's screen is the emulation's).
        if not mobile:
            self.set_viewport(width, height)

    @classmethod
    def can_scale(cls, scale):
        return scale >= 1

    def installability_errors(self):
        answer = self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
        return [e.get("errorId") for e in answer.get("installabilityErrors", [])]

    LEVELS = {"SEVERE": "error", "WARNING": "warning", "INFO": "info", "DEBUG": "debug"}

    def console(self):
        try:
            return [f"{self.LEVELS.get(e.get('level'), e.get('level'))}: {e.get('message')}"
                    for e in self.driver.get_log("browser")]
        except Exception as e:  # the browser may be what failed
            return [f"(console not readable: {e})"]

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)


# The engine that the web benchmark drives (bench/web_bench.py).
Browser = Chromium


class Xvfb:
    """A private X screen for a browser that has no headless mode."""

    def __init__(self, tmp, size="1600x1200"):
        read, write = os.pipe()
        self.log = open(os.path.join(tmp, "xvfb.log"), "wb")
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      f"{size}x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write)
        with os.fdopen(read, "rb") as r:
            number = r.readline().strip()
        if not number:
            self.stop()
            with open(os.path.join(tmp, "xvfb.log")) as f:
                raise RuntimeError(f"Xvfb did not start: {f.read()}")
        self.display = f":{number.decode()}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class WebKit(_Selenium):
    """WebKitGTK's MiniBrowser under WebKitWebDriver, on an Xvfb screen of
    its own. Selenium 4.8 asks for the legacy capabilities `version` and
    `platform`, which WebKitWebDriver refuses ("Failed to match
    capabilities"): they are left out. Browser arguments given replace the
    driver's own, so `--automation` is among them."""

    name = "webkit"
    page_probe = CONSOLE_RECORDER
    touch = False

    @classmethod
    def can_scale(cls, scale):
        # GTK 3 scales a window by a whole number (GDK_SCALE) only.
        return scale >= 1 and float(scale).is_integer()

    def __init__(self, width=1280, height=960, scale=1):
        from selenium.webdriver.remote.webdriver import WebDriver as Remote
        from selenium.webdriver.webkitgtk.options import Options
        from selenium.webdriver.webkitgtk.service import Service

        class W3COptions(Options):
            def to_capabilities(self):
                caps = super().to_capabilities()
                caps.pop("version", None)
                caps.pop("platform", None)
                return caps

        driver = first_executable((WEBKITDRIVER,), "WebKitWebDriver")
        options = W3COptions()
        options.binary_location = first_executable(MINIBROWSER_CANDIDATES, "MiniBrowser")
        options.add_argument("--automation")
        self.tmp = tempfile.mkdtemp(prefix="linedraw-webkit-")
        self.xvfb = self.service = self.driver = None
        self.scale = int(scale)
        try:
            self.xvfb = Xvfb(self.tmp, f"{1600 * self.scale}x{1200 * self.scale}")
            env = dict(os.environ, DISPLAY=self.xvfb.display)
            # Its own caches and settings, in the temporary folder.
            for var, sub in (("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_DATA_HOME", "data")):
                env[var] = os.path.join(self.tmp, sub)
            env.pop("WAYLAND_DISPLAY", None)
            env["GDK_BACKEND"] = "x11"
            env["GDK_SCALE"] = str(self.scale)
            self.log_path = os.path.join(self.tmp, "webkitdriver.log")
            self.service = Service(driver, log_path=self.log_path, env=env)
            self.service.start()
            self.driver = Remote(command_executor=self.service.service_url, options=options)
            self.driver.set_script_timeout(30)
            self.driver.set_page_load_timeout(60)
            self.set_viewport(width, height)
        except Exception:
            self.quit()
            raise

    def hide_and_show(self):
        """The browser's window minimised, then restored to its size: a tab
        opened in front leaves the page visible in MiniBrowser."""
        size = self.viewport()
        self.driver.minimize_window()
        deadline = time.monotonic() + 10
        while self.script("return document.visibilityState;") != "hidden":
            if time.monotonic() > deadline:
                raise AssertionError("webkit: the page is still visible in a minimised window")
            time.sleep(0.05)
        self.set_viewport(*size)

    def console(self):
        try:
            return self.script("const k = window.__testConsole; return k ? k.splice(0) : [];")
        except Exception as e:  # the browser may be what failed
            return [f"(console not readable: {e})"]

    def quit(self):
        try:
            if self.driver:
                self.driver.quit()
        finally:
            try:
                if self.service:
                    self.service.stop()
            finally:
                if self.xvfb:
                    self.xvfb.stop()
                shutil.rmtree(self.tmp, ignore_errors=True)


# -- Firefox, over WebDriver BiDi ---------------------------------------------------

class Firefox(Engine):
    """Headless Firefox ESR over WebDriver BiDi (bidi.py). Under BiDi the
    space bar is the key " "."""

    name = "firefox"
    keys_table = {**KEYS, "space": " "}

    @classmethod
    def can_scale(cls, scale):
        return scale >= 1

    def __init__(self, width=1280, height=960, scale=1):
        import bidi
        self.tmp = tempfile.mkdtemp(prefix="linedraw-firefox-")
        self.session = None
        self.scale = scale
        try:
            self.session = bidi.Firefox(first_executable(FIREFOX_CANDIDATES, "Firefox"),
                                        self.tmp, width, height)
            self.session.subscribe(["log.entryAdded"])
            # The tab Firefox starts with does not have the keyboard focus
            # in headless mode (document.hasFocus() is false, and a key
            # does not press a focused button); a tab opened by BiDi has.
            first = self.session.top_context()
            self.context = self.session.command("browsingContext.create",
                                                {"type": "tab"})["context"]
            self.session.command("browsingContext.close", {"context": first})
            self.set_viewport(width, height)
        except Exception:
            self.quit()
            raise

    def _run_script(self, body, args):
        return self.session.call(self.context, body, args,
                                 wrap=lambda shared: Element(self, shared, shared),
                                 unwrap=lambda e: e.handle if isinstance(e, Element) else None)

    def _perform(self, sources):
        self.session.command("input.performActions", {"context": self.context,
                                                      "actions": sources})

    def open(self, url):
        self.session.command("browsingContext.navigate",
                             {"context": self.context, "url": url, "wait": "complete"},
                             timeout=60)

    def screenshot(self):
        shot = self.session.command("browsingContext.captureScreenshot",
                                    {"context": self.context, "origin": "viewport"})
        return screen.decode(base64.b64decode(shot["data"]))

    def console(self):
        out = []
        for event in self.session.take_events("log.entryAdded"):
            source = event.get("source", {})
            if source.get("context") not in (None, self.context):
                continue
            level = {"warn": "warning"}.get(event.get("level"), event.get("level"))
            # An error nobody caught comes as a "javascript" entry; it says
            # so, as Chromium's log and WebKit's recorder do.
            uncaught = "uncaught " if event.get("type") == "javascript" else ""
            out.append(f"{level}: {uncaught}{event.get('text')}")
        return out

    def set_viewport(self, width, height):
        self.session.command("browsingContext.setViewport",
                             {"context": self.context,
                              "viewport": {"width": width, "height": height},
                              "devicePixelRatio": self.scale})

    def hide_and_show(self):
        other = self.session.command("browsingContext.create",
                                     {"type": "tab", "background": False})["context"]
        self.session.command("browsingContext.close", {"context": other})
        self.session.command("browsingContext.activate", {"context": self.context})

    def quit(self):
        try:
            if self.session:
                self.session.close()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)


def can_scale(engine, scale):
    """Whether `engine`'s driver can show a page at device pixel ratio
    `scale`."""
    return {"chromium": Chromium, "webkit": WebKit, "firefox": Firefox}[engine].can_scale(scale)


def start(engine, width=1280, height=960, scale=1):
    """A fresh browser of `engine` at device pixel ratio `scale` (one of the
    engine's SCALES); NotInstalled if this machine lacks it."""
    why = missing(engine)
    if why:
        raise NotInstalled(why)
    kind = {"chromium": Chromium, "webkit": WebKit, "firefox": Firefox}[engine]
    if not kind.can_scale(scale):
        raise ValueError(f"{engine}'s driver cannot show a page at a ratio of {scale}")
    return kind(width, height, scale=scale)
