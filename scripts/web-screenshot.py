#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Serves the web build's folder on localhost, opens the page in headless
Chromium, presses the button with the keyboard (it has the focus when the
window opens), saves a PNG of the window with the line, then closes the
window and checks that the program ended with status 0.

    web-screenshot.py SITE_DIR OUT.png
"""
import functools
import http.server
import shutil
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

CHROMIUM_FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--force-device-scale-factor=1", "--window-size=1280,1024"]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def wait_for(driver, what, test, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit(f"web-screenshot: {what} did not happen within {timeout:.0f} s")


def main():
    site, out = sys.argv[1:3]
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/linedraw.html"
    print(f"serving {url}", flush=True)
    profile = tempfile.mkdtemp(prefix="linedraw-chromium-")
    options = webdriver.ChromeOptions()
    for flag in CHROMIUM_FLAGS + [f"--user-data-dir={profile}"]:
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    try:
        driver.get(url)
        state = lambda: driver.execute_script("return document.body.dataset.state")
        wait_for(driver, "the window showing", lambda: state() == "running")
        window = driver.find_element(By.CSS_SELECTOR, ".window")
        ActionChains(driver).send_keys(" ").perform()
        # The press is done when the line's last pixel is on the canvas.
        wait_for(driver, "the line", lambda: driver.execute_script(
            "return document.querySelector('.window canvas').getContext('2d')"
            ".getImageData(300, 200, 1, 1).data[3] === 255"))
        time.sleep(0.2)  # one more frame on the screen
        with open(out, "wb") as f:
            f.write(window.screenshot_as_png)
        driver.find_element(By.CSS_SELECTOR, ".window button.close").click()
        wait_for(driver, "the program's end", lambda: state() == "ended")
        status = driver.execute_script("return document.body.dataset.exitStatus")
        if status != "0":
            raise SystemExit(f"web-screenshot: the program ended with status {status}")
        print(out)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
