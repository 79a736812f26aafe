# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""A static folder served on localhost and a real headless Chromium driven
through WebDriver (Selenium, Debian's chromedriver): what the web suite
(tests/web) and the web benchmark (bench/web_bench.py) share.

    Site(folder, types)      serves `folder` on 127.0.0.1 (a port of its own)
                             in a thread; every file fresh (no-store), every
                             request recorded; `types` maps an extension to
                             the content type to say instead of its own
    Browser(width, height)   Chromium, headless, in a fresh profile that is
                             removed again; `driver` is the WebDriver session
    browser.screenshot()     the viewport as the browser itself renders it
                             (CDP Page.captureScreenshot), a PIL RGB image in
                             which pixel (x, y) is CSS pixel (x, y)

Chromium is started with everything that would reach out of this machine
switched off (background networking, component updates, sync, QUIC, first
run), since the machines that run the tests have no network beyond
localhost, and with the scale factor and colour profile fixed, so that a
canvas pixel written black is (0, 0, 0) in the screenshot and a CSS pixel is
one screenshot pixel.
"""
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

# Debian's packages: chromium and chromium-driver. The launcher script
# /usr/bin/chromium only adds the desktop's settings; the browser itself is
# started directly.
CHROMIUM_CANDIDATES = ("/usr/lib/chromium/chromium", "/usr/bin/chromium")
CHROMEDRIVER = "/usr/bin/chromedriver"


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".html": "text/html"}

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

    def __init__(self, folder, types=None):
        self.folder = os.path.abspath(folder)
        if not os.path.isdir(self.folder):
            raise FileNotFoundError(f"no folder {self.folder} to serve")
        handler = functools.partial(_Handler, directory=self.folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.httpd.requests = []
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


def chromium():
    for path in CHROMIUM_CANDIDATES:
        if os.access(path, os.X_OK):
            return path
    raise FileNotFoundError("Chromium is not installed (Debian package chromium)")


class Browser:
    """Headless Chromium under chromedriver, in a profile of its own."""

    def __init__(self, width=1280, height=960, page_load_strategy="normal", extra_args=()):
        if not os.access(CHROMEDRIVER, os.X_OK):
            raise FileNotFoundError(f"{CHROMEDRIVER} is missing (Debian package chromium-driver)")
        self.tmp = tempfile.mkdtemp(prefix="linedraw-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium()
        options.page_load_strategy = page_load_strategy
        args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--disable-default-apps", "--disable-domain-reliability",
                "--metrics-recording-only", "--password-store=basic",
                f"--user-data-dir={os.path.join(self.tmp, 'profile')}",
                f"--window-size={width},{height}",
                "--force-device-scale-factor=1", "--force-color-profile=srgb",
                "--hide-scrollbars"]
        args += list(extra_args)
        # Chromium's sandbox needs user namespaces it cannot have as root.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        for arg in args:
            options.add_argument(arg)
        # The page's console, for the message of a failing test.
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

    def screenshot(self):
        """The viewport as the browser renders it, RGB, one pixel per CSS pixel."""
        return screen.decode(self.driver.get_screenshot_as_png())

    def console(self):
        """What the page wrote to its console since the last call."""
        try:
            return [f"{e.get('level')}: {e.get('message')}" for e in self.driver.get_log("browser")]
        except Exception as e:  # the browser may be what failed
            return [f"(console not readable: {e})"]

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)
