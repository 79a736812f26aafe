#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Serves the web build's folder on localhost, opens the page in headless
Chromium, presses the button with the keyboard (it has the focus when the
window opens), saves a PNG of the window with the line, then closes the
window and checks that the program ended with status 0.

    web-screenshot.py SITE_DIR OUT.png

The page is served, and Chromium started, as the web suite does it
(tests/support/browser.py): the same switches, so nothing reaches out of
this machine, not even a name lookup.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from browser import Chromium, Site  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def wait_for(what, test, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit(f"web-screenshot: {what} did not happen within {timeout:.0f} s")


def main():
    site_dir, out = sys.argv[1:3]
    site = Site(site_dir)
    url = site.url("linedraw.html")
    print(f"serving {url}", flush=True)
    browser = None
    try:
        browser = Chromium(width=1280, height=1024)
        browser.open(url)
        state = lambda: browser.script("return document.body.dataset.state")
        wait_for("the window showing", lambda: state() == "running")
        browser.key("space")
        # The press is done when the line's last pixel is on the canvas.
        wait_for("the line", lambda: browser.script(
            "return document.querySelector('.window canvas').getContext('2d')"
            ".getImageData(300, 200, 1, 1).data[3] === 255"))
        # On the screen once a frame has been drawn since: the second
        # animation frame's callback runs after the first one's frame.
        browser.script("return new Promise(function (done) {"
                       " requestAnimationFrame(function () { requestAnimationFrame(done); }); })")
        with open(out, "wb") as f:
            f.write(browser.driver.find_element(By.CSS_SELECTOR, ".window").screenshot_as_png)
        browser.driver.find_element(By.CSS_SELECTOR, ".window button.close").click()
        wait_for("the program's end", lambda: state() == "ended")
        status = browser.script("return document.body.dataset.exitStatus")
        if status != "0":
            raise SystemExit(f"web-screenshot: the program ended with status {status}")
        print(out)
    finally:
        if browser:
            browser.quit()
        site.close()


if __name__ == "__main__":
    main()
