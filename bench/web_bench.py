#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Start-up and press latency of linedraw's web build and of the floor page
(bench/floor/floor.html), in one headless Chromium; and what each page
costs to transfer.

    web_bench.py --site build/web --floor bench/floor --runs 15 --out result.json

Both pages show a 437 x 291 canvas (class "paintbox") and a focused button
"Button1"; a click draws the 301 Bresenham pixels from the canvas's (0, 0) to
(300, 200) in black, each pixel its own fillRect(x, y, 1, 1). Each is served
from its own folder on 127.0.0.1, every file fresh (no-store), so each
navigation loads and compiles everything again.

Runs alternate A B B A ..., each a fresh navigation of the same browser.
Before each document's own scripts, the browser runs a small probe (a
script given to the browser for every new document, CDP
Page.addScriptToEvaluateOnNewDocument) that calls nothing of the page: it
notes when key events arrive and watches the canvas's pixels. Per run:

  ready      navigation start (the document's time origin) to the release
             of Space (as the page received it) of the first press that drew
             the line, with Space pressed and released every PRESS_PERIOD
             from the navigation on: when the button first takes a press,
             give or take one period (keys sent before the button has the
             focus, or before the program listens, go nowhere);
  ready_drawn  the same start to that line complete on the canvas;
  press      in the settled page, from the release of Space as the browser
             received it (the event's time stamp) to the start of the first
             animation frame whose canvas holds all 301 pixels: the frame
             that puts them on the screen; the median of PRESSES_PER_START
             presses, the canvas cleared between them by the probe;
  drawn      the same press to the moment the probe first sees all 301
             pixels on the canvas (it looks between tasks, so this is the
             press's handling, queueing included, to within a look's time).

Input is WebDriver actions (key events the browser delivers as a user's).
After the presses the screenshot of the browser itself must hold the line.
"""
import argparse
import gzip
import itertools
import json
import os
import statistics
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import screen  # noqa: E402
from browser import Browser, Site  # noqa: E402
from form import LINE  # noqa: E402

import trio  # noqa: E402
import trio_websocket  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PRESSES_PER_START = 5
PRESS_PERIOD = 0.010
TIMEOUT = 30.0
PAGES = {"linedraw": "linedraw.html", "floor": "floor.html"}

# The probe. Every document gets it before its own scripts; it only listens
# and reads the canvas. __bench.arm() starts a watch for the complete line:
# between tasks (a MessageChannel round, which no timer clamps) for
# "drawn", and in each animation frame for "frame".
PROBE = r"""
(() => {
  const P = window.__bench = { keyups: [], drawn: null, frame: null, armed: false,
                               running: null };
  // When the program's loop first waits for input (linedraw's page marks
  // body[data-state="running"]; the floor has no such mark).
  new MutationObserver(() => {
    if (P.running === null && document.body && document.body.dataset.state === "running")
      P.running = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-state"] });
  addEventListener("keyup", e => { if (e.key === " ") P.keyups.push(e.timeStamp); }, true);
  const line = %s;
  let context = null;
  function complete() {
    if (!context) {
      const c = document.querySelector("canvas.paintbox");
      if (!c) return false;
      context = c.getContext("2d");
      if (!context) throw new Error("the drawing area has no 2D context");
    }
    // The last pixel first: the line is drawn in order.
    if (context.getImageData(300, 200, 1, 1).data[3] !== 255) return false;
    const d = context.getImageData(0, 0, 301, 201).data;
    for (const [x, y] of line) {
      const i = 4 * (y * 301 + x);
      if (d[i] || d[i + 1] || d[i + 2] || d[i + 3] !== 255) return false;
    }
    return true;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    if (!P.armed) return;
    if (P.drawn === null && complete()) P.drawn = performance.now();
    if (P.drawn === null) channel.port2.postMessage(0);
  };
  function frame(t) {
    if (!P.armed) return;
    if (P.frame === null && P.drawn !== null && complete()) P.frame = performance.now();
    if (P.frame === null) requestAnimationFrame(frame);
  }
  P.arm = () => {
    P.keyups = []; P.drawn = null; P.frame = null; P.armed = true;
    channel.port2.postMessage(0);
    requestAnimationFrame(frame);
  };
  P.clear = () => {
    P.armed = false;
    const c = document.querySelector("canvas.paintbox");
    c.getContext("2d").clearRect(0, 0, c.width, c.height);
  };
  // From the start: the start-up run watches for the first line.
  P.arm();
})();
""" % json.dumps([list(p) for p in LINE])


def gzip_size(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), compresslevel=9, mtime=0))


def transfer(folder, names):
    """{file: (bytes, gzip -9 bytes)} and the totals."""
    files = {n: (os.path.getsize(os.path.join(folder, n)), gzip_size(os.path.join(folder, n)))
             for n in names}
    return {"files": files, "bytes": sum(v[0] for v in files.values()),
            "gzip": sum(v[1] for v in files.values())}


class DevTools:
    """A connection of its own to the page's DevTools target (Selenium's
    Python packages bring trio and trio-websocket). chromedriver holds every
    command back while a navigation is under way; the start-up run must
    press keys during the navigation, so it talks to the browser directly,
    with the same Input.dispatchKeyEvent that chromedriver's key actions use."""

    SPACE = {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32,
             "nativeVirtualKeyCode": 32}

    def __init__(self, address):
        with urllib.request.urlopen(f"http://{address}/json/list", timeout=TIMEOUT) as r:
            targets = [t for t in json.load(r) if t["type"] == "page"]
        if len(targets) != 1:
            sys.exit(f"web_bench: {len(targets)} pages in the browser, expected one")
        self.url = targets[0]["webSocketDebuggerUrl"]

    def startup(self, page_url, period):
        """Navigates to `page_url` and presses Space every `period` seconds
        until the probe has seen the line; its time (ms after the
        navigation's start, the document's own clock)."""
        return trio.run(self._startup, page_url, period)

    async def _startup(self, page_url, period):
        ids = itertools.count(1)
        answers, arrived = {}, {}
        async with trio_websocket.open_websocket_url(self.url) as ws:
            async def send(method, **params):
                i = next(ids)
                arrived[i] = trio.Event()
                await ws.send_message(json.dumps({"id": i, "method": method, "params": params}))
                return i

            async def call(method, **params):
                i = await send(method, **params)
                await arrived[i].wait()
                message = answers.pop(i)
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]

            async def read():
                while True:
                    message = json.loads(await ws.get_message())
                    if message.get("id") in arrived:
                        answers[message["id"]] = message
                        arrived[message["id"]].set()

            async def press():
                # Sent without waiting for each answer: while the page is
                # busy the browser queues them, as it queues a user's keys.
                while True:
                    t = trio.current_time()
                    await send("Input.dispatchKeyEvent", type="keyDown", text=" ", **self.SPACE)
                    await send("Input.dispatchKeyEvent", type="keyUp", **self.SPACE)
                    await trio.sleep_until(t + period)

            with trio.fail_after(TIMEOUT):
                async with trio.open_nursery() as nursery:
                    nursery.start_soon(read)
                    await call("Page.navigate", url=page_url)
                    nursery.start_soon(press)
                    while True:
                        result = await call("Runtime.evaluate", returnByValue=True, expression=(
                            "location.href === %s && window.__bench ? __bench.drawn : null"
                            % json.dumps(page_url)))
                        value = result["result"].get("value")
                        if value is not None:
                            nursery.cancel_scope.cancel()
                            return value
                        await trio.sleep(0.02)


class Bench:
    def __init__(self, args):
        self.args = args
        self.browser = Browser(1280, 960, page_load_strategy="none")
        self.driver = self.browser.driver
        self.driver.execute_cdp_cmd("Page.enable", {})
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        self.sites = {"linedraw": Site(args.site), "floor": Site(args.floor)}
        self.load_before = round(os.getloadavg()[0], 2)
        self.version = self.driver.capabilities.get("browserVersion")
        self.devtools = DevTools(self.driver.capabilities["goog:chromeOptions"]["debuggerAddress"])

    def close(self):
        self.browser.quit()
        for site in self.sites.values():
            site.close()

    def probe(self, expression):
        return self.driver.execute_script(f"return window.__bench ? {expression} : null")

    def space(self):
        ActionChains(self.driver).key_down(Keys.SPACE).key_up(Keys.SPACE).perform()

    def wait(self, what, fn):
        deadline = time.monotonic() + TIMEOUT
        while True:
            value = fn()
            if value is not None:
                return value
            if time.monotonic() > deadline:
                sys.exit(f"web_bench: timed out waiting for {what}; "
                         f"console: {self.browser.console()}")
            time.sleep(0.005)

    def run(self, name):
        self.driver.get("about:blank")
        self.wait("the blank page", lambda: self.probe(
            "location.href === 'about:blank' && document.readyState === 'complete' || null"))
        # Space every PRESS_PERIOD from the navigation on, until a press drew.
        drawn_at = self.devtools.startup(self.sites[name].url(PAGES[name]), PRESS_PERIOD)
        # The press that drew: the last release before the line was complete.
        keyups = self.probe("__bench.keyups")
        taken = max((k for k in keyups if k <= drawn_at), default=None)
        if taken is None:
            sys.exit(f"web_bench: {name}: a line with no key release before it")
        # Settled: the loading over and nothing pending (presses sent after
        # the one that drew may still arrive: they find the line drawn).
        self.wait("the page's load", lambda: self.probe(
            "document.readyState === 'complete' ? true : null"))
        count = [-1]

        def quiet():
            now = self.probe("__bench.keyups.length")
            if now == count[0]:
                return True
            count[0] = now
            time.sleep(0.3)
            return None
        self.wait("the last key of the start-up", quiet)
        # Where the start-up went: each file's arrival, the document's
        # parsing, the program's loop first waiting.
        phases = self.probe(
            "Object.assign({dom: performance.getEntriesByType('navigation')[0]"
            ".domContentLoadedEventEnd, running: __bench.running},"
            " Object.fromEntries(performance.getEntriesByType('resource')"
            ".map(e => [e.name.split('/').pop(), e.responseEnd])))")
        time.sleep(0.3)
        presses, drawn = [], []
        for _ in range(PRESSES_PER_START):
            self.probe("__bench.clear()")
            time.sleep(0.05)
            self.probe("__bench.arm()")
            self.space()
            result = self.wait("the line", lambda: self.probe(
                "__bench.frame !== null ? [__bench.keyups, __bench.drawn, __bench.frame] : null"))
            keyups, t_drawn, t_frame = result
            if len(keyups) != 1:
                sys.exit(f"web_bench: {name}: {len(keyups)} key releases seen for one press")
            presses.append(t_frame - keyups[0])
            drawn.append(t_drawn - keyups[0])
        shot = self.browser.screenshot()
        client = self.driver.execute_script(
            "const r = document.querySelector('canvas.paintbox').getBoundingClientRect();"
            "return [r.left, r.top];")
        missing = [p for p in LINE if shot.getpixel((int(client[0]) + p[0], int(client[1]) + p[1]))
                   != (0, 0, 0)]
        if missing:
            sys.exit(f"web_bench: {name}: the screenshot lacks {screen.describe(missing)}")
        return {"ready": taken, "ready_drawn": drawn_at, "phases": phases,
                "press": statistics.median(presses), "presses": presses,
                "drawn": statistics.median(drawn), "drawn_all": drawn}

    def measure(self):
        runs = {"linedraw": [], "floor": []}
        for name in ("linedraw", "floor"):  # warm-up, unmeasured
            self.run(name)
        for i in range(self.args.runs):
            order = ("linedraw", "floor") if i % 2 == 0 else ("floor", "linedraw")
            for name in order:
                runs[name].append(self.run(name))
                r = runs[name][-1]
                print(f"{name:8} ready {r['ready']:7.1f} ms (drawn {r['ready_drawn']:7.1f})  press {r['press']:6.2f} ms  "
                      f"drawn {r['drawn']:6.3f} ms", file=sys.stderr, flush=True)
        return runs


def summarise(runs, keys):
    out = {}
    for key in keys:
        a = [r[key] for r in runs["linedraw"]]
        b = [r[key] for r in runs["floor"]]
        ratios = [x / y if y else float("nan") for x, y in zip(a, b)]
        out[key] = {"linedraw": statistics.median(a), "floor": statistics.median(b),
                    "ratio": statistics.median(ratios), "ratio_min": min(ratios),
                    "ratio_max": max(ratios), "slower": sum(1 for r in ratios if r > 1)}
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--site", required=True, help="the web build's folder")
    p.add_argument("--floor", required=True, help="the floor page's folder")
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    sizes = {"linedraw": transfer(args.site, ("linedraw.html", "linedraw.js", "linedraw.wasm")),
             "floor": transfer(args.floor, ("floor.html",))}
    bench = Bench(args)
    try:
        runs = bench.measure()
    finally:
        bench.close()
    result = {"runs": runs, "summary": summarise(runs, ("ready", "ready_drawn", "press", "drawn")),
              "sizes": sizes, "load_before": bench.load_before,
              "load_after": round(os.getloadavg()[0], 2), "chromium": bench.version}
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
