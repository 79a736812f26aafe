#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Start-up and press latency of linedraw's web build and of the floor page
(bench/floor/floor.html), in one headless Chromium; and what each page
costs to transfer.

    web_bench.py --site build/web --floor bench/floor --runs 21 --out result.json
    web_bench.py --report result.json [--own PAGE=MODULE_FLOOR]...   (its tables, in Markdown)

Both pages show a 437 x 291 canvas (class "paintbox") and a focused button
"Button1"; a click draws the 301 Bresenham pixels from the canvas's (0, 0) to
(300, 200) in black. Each is served from its own folder on 127.0.0.1, every
file fresh (no-store), so each navigation downloads and compiles everything
again: a cold start every time.

The start-up figures come from the browser's own clock and trace, not from
when the benchmark saw something: the machine is shared, and a benchmark
that polls the page competes with it for the CPU. Each run of a page is two
navigations of the same browser, with Chromium's tracing on (CDP Tracing,
categories TRACE_CATEGORIES), each to a host name never used before
(FRESH_HOST): a cold start in a renderer process that has run none of our
pages, from a blank document loaded from that host first:

  paint navigation, no input. The trace's Screenshot events are the frames
     the browser drew, each with its time; the page's settled picture is the
     last frame of an unmeasured warm-up navigation (SETTLE_WARM_UP after the
     load). Figures:
       painted      navigation start (the trace's navigationStart of the
                    page's document, which is also the document's time origin)
                    to the first frame equal to the settled picture: the
                    window, as it stays, first on the screen;
       painted_cpu  CPU time of the page's renderer process (every thread:
                    the page's main thread, the module's compile threads, the
                    raster and compositor threads) over the same interval,
                    from the thread times (tdur) of the trace's top-level
                    tasks;
       fcp          the browser's first contentful paint (Paint Timing).
     The run fails if the last frame (SETTLE after the load) is not the
     settled picture.
  input navigation, Space pressed and released every PRESS_PERIOD from the
     navigation on (through a DevTools connection of the benchmark's own, as
     chromedriver holds commands back during a navigation). A probe given to
     every document before its own scripts (Page.addScriptToEvaluateOnNewDocument)
     only listens: at each release of Space it notes the event's time stamp
     (the browser's time of the input) and, once, whether the line is already
     on the canvas. Figures:
       handled      navigation start to the dispatch of the release of the
                    first press the page handled: the last release before the
                    first one that found the line drawn (to within one
                    PRESS_PERIOD: a press handled in a later task than its
                    release may be credited to the next one). The dispatch,
                    not the event's time stamp: a busy page dispatches the
                    keys it queued late, and takes a press when it gets to it;
       handled_cpu  CPU time of the renderer process over that interval.
     Then, in the settled page, PRESSES_PER_START presses, each a WebDriver
     key action, the canvas cleared by the probe between them:
       press        from the release of Space (its time stamp) to the start of
                    the first animation frame whose canvas holds all 301
                    pixels: the frame that puts them on the screen;
       drawn        the same press to the moment the probe first saw all 301
                    pixels on the canvas (it looks between tasks while armed).
     After the presses the browser's screenshot must hold the line.

Runs alternate A B, B A, ... (pages interleaved, so both see the same load).

With --module NAME=FILE.wasm (again for more), a module floor page per module
joins the runs, interleaved with the others (A B C, C B A, ...): the floor
page plus the download, compile and instantiation of that module, with its
imports stubbed and none of its code run (bench/floor/module-floor.html,
served from a folder made for the run, with FILE.wasm copied in as
NAME.wasm). FILE "empty" is the smallest module there is, its 8-byte header.
Each such page has the same figures as linedraw, with its ratios to the
floor; what it takes more than the floor is what any page that runs that
module must take before it shows the window.

With --program NAME=FOLDER (again for more), another build of linedraw's
page (FOLDER/linedraw.html and its module) joins the runs the same way.

With --warm, linedraw, the floor and each --program page are also measured
on a later visit (pages NAME:warm, in the same rounds): served from a
server of their own that asks the browser to revalidate every file
(Cache-Control: no-cache, with Last-Modified, so a second request gets a
304) and so lets it keep them, with V8's caches of the script and the
module, on disk. Each such run visits the page's URL under a fresh host
name VISITS_BEFORE times, leaving for another site after each (so that the
measured visit starts in a new renderer process: nothing in memory, the
disk caches warm), then takes the paint navigation's figures on the next
visit (painted, painted_cpu, fcp; no input).
"""
import argparse
import functools
import gzip
import itertools
import json
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import harness  # noqa: E402
import screen  # noqa: E402
from browser import Browser, Site, _Handler  # noqa: E402
from form import LINE  # noqa: E402

import trio  # noqa: E402
import trio_websocket  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PRESSES_PER_START = 5
PRESS_PERIOD = 0.010
TIMEOUT = 30.0
# How long after the document's load a paint navigation's trace goes on (its
# last frame must be the settled picture), and a warm-up's.
SETTLE = 1.5
SETTLE_WARM_UP = 3.0
TRACE_ATTEMPTS = 3
PAGES = {"linedraw": "linedraw.html", "floor": "floor.html"}
# The module floor's page, a template with the program's module's name in it.
MODULE_FLOOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor", "module-floor.html")
# The smallest valid module: the magic number and the version, no sections.
EMPTY_MODULE = b"\0asm\1\0\0\0"
# A host name per navigation. A page's site (its scheme and host) decides
# which renderer process runs it; one that ran the same site before has
# V8's caches of its script and module warm, and whether the browser reuses
# it is the browser's choice. A site never seen makes every start a cold
# one, in a renderer that has run no page before.
FRESH_HOST = "http://n{n}.localhost:{port}/"
# Top-level tasks with their thread times, navigationStart, the paint
# timings, and the frames drawn.
TRACE_CATEGORIES = "toplevel,blink.user_timing,loading"
SCREENSHOTS = "disabled-by-default-devtools.screenshot"
# The figures, per run; those in CPU are CPU milliseconds, the rest wall ms.
KEYS = ("painted", "handled", "painted_cpu", "handled_cpu", "fcp", "press", "drawn")
# Those of a later visit (--warm).
WARM_KEYS = ("painted", "painted_cpu", "fcp")
# Visits before the measured one: Chromium keeps a script's compiled code
# from its second load on, a module's once it has been compiled; and how
# long each visit stays after its load, for those caches to be written.
VISITS_BEFORE = 2
VISIT_STAY = 1.0
WARM = ":warm"

# The probe. Every document gets it before its own scripts. It listens and
# reads the canvas, nothing more; it does no work of its own until a key is
# released or __bench.arm() starts a watch for the complete line: between
# tasks (a MessageChannel round, which no timer clamps) for "drawn", and in
# each animation frame for "frame".
PROBE = r"""
(() => {
  const P = window.__bench = { keyups: [], handled: null, drawn: null, frame: null,
                               armed: false, running: null };
  // When the program's loop first waits for input (linedraw's page marks
  // body[data-state="running"]; the floor has no such mark): where the time
  // goes, not a figure the ratio is taken of.
  new MutationObserver(() => {
    if (P.running === null && document.body && document.body.dataset.state === "running")
      P.running = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-state"] });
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
  // Before the page's own handlers: the first release to find the line
  // already drawn ends the start-up's search; the release before it drew.
  // The time of a release's dispatch (now), not its time stamp (when the
  // browser took the key): a busy page dispatches queued keys late, and the
  // press is handled when the page gets to it.
  let dispatched = null;
  addEventListener("keyup", e => {
    if (e.key !== " ") return;
    if (P.handled === null && dispatched !== null && complete()) P.handled = dispatched;
    dispatched = performance.now();
    P.keyups.push(e.timeStamp);
  }, true);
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
})();
""" % json.dumps([list(p) for p in LINE])


def gzip_size(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), compresslevel=9, mtime=0))


def transfer(folder, names):
    """{file: (bytes, gzip -9 bytes)} and the totals, of the files there
    are (the page's script is inside the page once the build puts it there)."""
    files = {n: (os.path.getsize(os.path.join(folder, n)), gzip_size(os.path.join(folder, n)))
             for n in names if os.path.isfile(os.path.join(folder, n))}
    return {"files": files, "bytes": sum(v[0] for v in files.values()),
            "gzip": sum(v[1] for v in files.values())}


class IncompleteTrace(Exception):
    """A trace that lacks events of its navigation (the renderer had not
    handed them over when the trace ended)."""


class Trace:
    """What the figures need from one navigation's trace events."""

    def __init__(self, events, page_url):
        starts = [e for e in events if e.get("name") == "navigationStart"
                  and e.get("args", {}).get("data", {}).get("documentLoaderURL") == page_url]
        if len(starts) != 1:
            raise IncompleteTrace(f"{len(starts)} navigation starts of {page_url}")
        # A renderer's events reach the trace when it flushes them at the
        # trace's end; one that has not flushed them all in time lacks later
        # ones, such as the first contentful paint.
        navigation = starts[0]["args"]["data"].get("navigationId")
        if not any(e.get("name") == "firstContentfulPaint"
                   and e.get("args", {}).get("data", {}).get("navigationId") == navigation
                   for e in events):
            raise IncompleteTrace(f"no first contentful paint of {page_url}")
        self.start = starts[0]["ts"]          # µs, the browser's monotonic clock
        self.renderer = starts[0]["pid"]
        self.events = events
        # Frames the browser drew: (µs, the JPEG's bytes as text).
        self.frames = sorted((e["ts"], e["args"]["snapshot"]) for e in events
                             if e.get("name") == "Screenshot" and e.get("ts", 0) >= self.start)

    def ms(self, ts):
        return (ts - self.start) / 1e3

    def cpu_ms(self, end):
        """CPU time of the renderer's threads between the navigation's start
        and `end` (µs): the thread times of its outermost top-level tasks, a
        task that straddles a bound counted in proportion."""
        by_thread = {}
        for e in self.events:
            if (e.get("pid") == self.renderer and e.get("ph") == "X" and "tdur" in e
                    and "toplevel" in e.get("cat", "").split(",")):
                by_thread.setdefault(e["tid"], []).append(e)
        total = 0.0
        for tasks in by_thread.values():
            tasks.sort(key=lambda e: e["ts"])
            busy_until = None
            for e in tasks:
                t0, t1 = e["ts"], e["ts"] + e.get("dur", 0)
                if busy_until is not None and t0 < busy_until:
                    continue  # inside a task already counted
                busy_until = t1
                inside = min(t1, end) - max(t0, self.start)
                if inside <= 0:
                    continue
                total += e["tdur"] * (inside / (t1 - t0) if t1 > t0 else 1.0)
        return total / 1e3


class DevTools:
    """A connection of its own to the page's DevTools target (Selenium's
    Python packages bring trio and trio-websocket): tracing, and key presses
    during a navigation, which chromedriver would hold back until the
    navigation is over. Keys go through the same Input.dispatchKeyEvent that
    chromedriver's key actions use."""

    SPACE = {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32,
             "nativeVirtualKeyCode": 32}

    def __init__(self, address):
        with urllib.request.urlopen(f"http://{address}/json/list", timeout=TIMEOUT) as r:
            targets = [t for t in json.load(r) if t["type"] == "page"]
        if len(targets) != 1:
            sys.exit(f"web_bench: {len(targets)} pages in the browser, expected one")
        self.url = targets[0]["webSocketDebuggerUrl"]

    def navigate(self, page_url, *, settle=None, period=None):
        """Navigates to `page_url` with tracing on. With `settle`, no input:
        the trace ends `settle` seconds after the document's load. With
        `period`, Space every `period` seconds from the navigation on, until
        the probe has seen a press handled. Returns the trace's events and,
        with `period`, the release of the press handled (ms of the
        document's clock)."""
        return trio.run(self._navigate, page_url, settle, period)

    async def _navigate(self, page_url, settle, period):
        ids = itertools.count(1)
        answers, arrived, events = {}, {}, []
        complete = trio.Event()
        here = "location.href === %s && window.__bench" % json.dumps(page_url)
        # Trace data arrives in messages of several MB.
        async with trio_websocket.open_websocket_url(self.url, max_message_size=1 << 28) as ws:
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

            async def evaluate(expression):
                result = await call("Runtime.evaluate", returnByValue=True,
                                    expression=f"{here} ? ({expression}) : null")
                return result["result"].get("value")

            async def read():
                while True:
                    message = json.loads(await ws.get_message())
                    if message.get("id") in arrived:
                        answers[message["id"]] = message
                        arrived[message["id"]].set()
                    elif message.get("method") == "Tracing.dataCollected":
                        events.extend(message["params"]["value"])
                    elif message.get("method") == "Tracing.tracingComplete":
                        complete.set()

            async def press():
                # Sent without waiting for each answer: while the page is
                # busy the browser queues them, as it queues a user's keys.
                while True:
                    t = trio.current_time()
                    await send("Input.dispatchKeyEvent", type="keyDown", text=" ", **self.SPACE)
                    await send("Input.dispatchKeyEvent", type="keyUp", **self.SPACE)
                    await trio.sleep_until(t + period)

            handled = None
            with trio.fail_after(TIMEOUT + (settle or 0)):
                async with trio.open_nursery() as nursery:
                    nursery.start_soon(read)
                    categories = TRACE_CATEGORIES + ("," + SCREENSHOTS if settle else "")
                    await call("Tracing.start", categories=categories,
                               transferMode="ReportEvents")
                    await call("Page.navigate", url=page_url)
                    if period:
                        async with trio.open_nursery() as keys:
                            keys.start_soon(press)
                            while handled is None:
                                await trio.sleep(0.05)
                                handled = await evaluate("__bench.handled")
                            keys.cancel_scope.cancel()
                        await trio.sleep(0.2)
                    else:
                        while not await evaluate("document.readyState === 'complete'"):
                            await trio.sleep(0.05)
                        await trio.sleep(settle)
                    await call("Tracing.end")
                    await complete.wait()
                    nursery.cancel_scope.cancel()
        return events, handled


class _Revalidated(_Handler):
    """Each file to be revalidated before use (a 304 where it has not
    changed: SimpleHTTPRequestHandler's Last-Modified and If-Modified-Since),
    and so kept by the browser, rather than the test server's no-store."""

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super(_Handler, self).end_headers()


def revalidated_site(folder):
    site = Site(folder)
    site.httpd.RequestHandlerClass = functools.partial(_Revalidated, directory=site.folder)
    return site


class Bench:
    def __init__(self, args):
        self.args = args
        # Every navigation gets a host name of its own (FRESH_HOST), which
        # the browser resolves to the sites' address: a site it has never
        # seen, so a renderer process that has run no page.
        self.browser = Browser(1280, 960, page_load_strategy="none",
                               extra_args=["--host-resolver-rules=MAP *.localhost 127.0.0.1"])
        self.navigations = itertools.count(1)
        self.driver = self.browser.driver
        self.driver.execute_cdp_cmd("Page.enable", {})
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        self.sites = {"linedraw": Site(args.site), "floor": Site(args.floor)}
        self.pages = dict(PAGES)
        for name, folder in args.programs:
            self.sites[name] = Site(folder)
            self.pages[name] = PAGES["linedraw"]
        if args.modules:
            self.sites_made = tempfile.mkdtemp(prefix="web-bench-modules-")
            for name, _ in args.modules:
                self.sites[name] = Site(self.sites_made)
                self.pages[name] = name + ".html"
            self.modules = module_floors(self.sites_made, args.modules)
        if getattr(args, "warm", False):
            for name, folder in [("linedraw", args.site), ("floor", args.floor)] + args.programs:
                self.sites[name + WARM] = revalidated_site(folder)
                self.pages[name + WARM] = self.pages[name]
        self.version = self.driver.capabilities.get("browserVersion")
        self.devtools = DevTools(self.driver.capabilities["goog:chromeOptions"]["debuggerAddress"])
        self.settled = {}
        self.incomplete = []

    def close(self):
        self.browser.quit()
        for site in self.sites.values():
            site.close()
        if self.args.modules:
            shutil.rmtree(self.sites_made)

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

    def host(self, name):
        """A host name not used before for page `name`'s server."""
        return FRESH_HOST.format(n=next(self.navigations),
                                 port=self.sites[name].httpd.server_address[1])

    def fresh_host(self, name, host=None):
        """An address on page `name`'s server under a host name not used
        before (or `host`), with an empty document loaded from it: its renderer process
        is up, and so in the trace, before the page's navigation starts (a
        renderer started during a trace may hand its first events over too
        late for it). The page's URL under that host."""
        host = host or self.host(name)
        # No such file: the server's short error page.
        self.driver.get(host + "__blank")
        self.wait("the blank page", lambda: self.probe(
            f"location.href === {json.dumps(host + '__blank')} && "
            "document.readyState === 'complete' || null"))
        return host + self.pages[name]

    def traced(self, name, host=None, **how):
        """A navigation of its own to page `name` (DevTools.navigate), made
        again, up to TRACE_ATTEMPTS times, while its trace is incomplete:
        (trace, handled)."""
        for attempt in range(TRACE_ATTEMPTS):
            url = self.fresh_host(name, host)
            events, handled = self.devtools.navigate(url, **how)
            try:
                return Trace(events, url), handled
            except IncompleteTrace as e:
                self.incomplete.append(f"{name}: {e}")
                print(f"web_bench: {name}: incomplete trace ({e}), navigating again",
                      file=sys.stderr, flush=True)
        sys.exit(f"web_bench: {name}: {TRACE_ATTEMPTS} incomplete traces in a row")

    def paint(self, name, settle, host=None):
        """A navigation without input: (trace, the phases of the start-up)."""
        trace, _ = self.traced(name, host, settle=settle)
        if not trace.frames:
            sys.exit(f"web_bench: {name}: no frames in the trace")
        # Where the start-up went: each file's arrival, the document's
        # parsing, the program's loop first waiting, the first contentful paint.
        phases = self.probe(
            "Object.assign({dom: performance.getEntriesByType('navigation')[0]"
            ".domContentLoadedEventEnd, running: __bench.running,"
            " fcp: (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime},"
            " Object.fromEntries(performance.getEntriesByType('resource')"
            ".map(e => [e.name.split('/').pop(), e.responseEnd])),"
            " Object.fromEntries(performance.getEntriesByType('mark')"
            ".filter(e => e.name.startsWith('bound:')).map(e => [e.name, e.startTime])))")
        return trace, phases

    def warm_up(self, name):
        """The page's settled picture: the last frame long after its load."""
        trace, _ = self.paint(name, SETTLE_WARM_UP)
        self.settled[name] = trace.frames[-1][1]
        self.start_up(name)

    def start_up(self, name):
        """The input navigation: (the release handled, trace)."""
        trace, handled = self.traced(name, period=PRESS_PERIOD)
        return handled, trace

    def warm_run(self, name):
        """A later visit of page `name` (a NAME:warm): its paint figures."""
        host = self.host(name)
        url = host + self.pages[name]
        for _ in range(VISITS_BEFORE):
            self.driver.get(url)
            self.wait("an earlier visit's load", lambda: self.probe(
                f"location.href === {json.dumps(url)} && document.readyState === 'complete' "
                "|| null"))
            time.sleep(VISIT_STAY)
            # Another site: the page's renderer process goes.
            self.fresh_host("floor")
        trace, phases = self.paint(name, SETTLE, host)
        base = name[:-len(WARM)]
        if trace.frames[-1][1] != self.settled[base]:
            sys.exit(f"web_bench: {name}: the page's last frame is not its settled picture")
        painted = next(ts for ts, shot in trace.frames if shot == self.settled[base])
        return {"painted": trace.ms(painted), "painted_cpu": trace.cpu_ms(painted),
                "fcp": phases["fcp"], "phases": phases, "frames": len(trace.frames)}

    def run(self, name):
        if name.endswith(WARM):
            return self.warm_run(name)
        trace, phases = self.paint(name, SETTLE)
        if trace.frames[-1][1] != self.settled[name]:
            sys.exit(f"web_bench: {name}: the page's last frame, {SETTLE} s after its load, is "
                     f"not its settled picture")
        painted = next(ts for ts, shot in trace.frames if shot == self.settled[name])
        if phases.get("fcp") is None:
            sys.exit(f"web_bench: {name}: no first contentful paint")

        handled, input_trace = self.start_up(name)
        # The same marks without the screenshots' cost: how much the paint
        # navigation's tracing of frames slows the page.
        input_phases = self.probe(
            "({running: __bench.running,"
            " fcp: (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime})")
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
        return {"painted": trace.ms(painted), "painted_cpu": trace.cpu_ms(painted),
                "fcp": phases["fcp"], "phases": phases, "input_phases": input_phases,
                "frames": len(trace.frames),
                "handled": handled,
                "handled_cpu": input_trace.cpu_ms(input_trace.start + handled * 1e3),
                "press": statistics.median(presses), "presses": presses,
                "drawn": statistics.median(drawn), "drawn_all": drawn}

    def measure(self):
        names = list(self.pages)
        for name in names:  # warm-up, unmeasured
            if not name.endswith(WARM):
                self.warm_up(name)
        width = max(map(len, names))
        done = {name: 0 for name in names}

        def run(name):
            r = self.run(name)
            done[name] += 1
            if name.endswith(WARM):
                print(f"{done[name]:3} {name:{width}} painted {r['painted']:6.1f} ms "
                      f"({r['painted_cpu']:5.1f} CPU)  fcp {r['fcp']:6.1f}",
                      file=sys.stderr, flush=True)
            else:
                print(f"{done[name]:3} {name:{width}} painted {r['painted']:6.1f} ms "
                      f"({r['painted_cpu']:5.1f} CPU)  handled {r['handled']:6.1f} ms "
                      f"({r['handled_cpu']:5.1f} CPU)  fcp {r['fcp']:6.1f}  press "
                      f"{r['press']:5.2f}  drawn {r['drawn']:5.2f}", file=sys.stderr, flush=True)
            return r
        return harness.measure(names, self.args.runs, [run])


def module_floors(folder, modules):
    """The module floor pages in `folder`, one per (name, module file): its
    page and its module. {name: the two files' sizes (transfer())}."""
    with open(MODULE_FLOOR, encoding="utf-8") as f:
        template = f.read()
    if template.count('"linedraw.wasm"') != 2:
        sys.exit(f"web_bench: {MODULE_FLOOR} does not name linedraw.wasm twice (preload, fetch)")
    sizes = {}
    for name, path in modules:
        target = os.path.join(folder, name + ".wasm")
        if path == "empty":
            with open(target, "wb") as f:
                f.write(EMPTY_MODULE)
        else:
            shutil.copyfile(path, target)
        with open(os.path.join(folder, name + ".html"), "w", encoding="utf-8") as f:
            f.write(template.replace('"linedraw.wasm"', json.dumps(name + ".wasm")))
        sizes[name] = transfer(folder, (name + ".html", name + ".wasm"))
    return sizes


def named(text, what):
    name, sep, path = text.partition("=")
    if not sep or not name or not path or name in PAGES or "/" in name:
        raise argparse.ArgumentTypeError(f"NAME={what}, not {text!r}")
    return name, path


def module_arg(text):
    name, path = named(text, "FILE.wasm (or NAME=empty)")
    if path != "empty" and not os.path.isfile(path):
        raise argparse.ArgumentTypeError(f"no module {path}")
    return name, path


def program_arg(text):
    name, folder = named(text, "FOLDER")
    if not os.path.isfile(os.path.join(folder, PAGES["linedraw"])):
        raise argparse.ArgumentTypeError(f"no {PAGES['linedraw']} in {folder}")
    return name, folder


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def summaries(runs, others):
    """The summaries of the raw result: linedraw's, each other page's, each
    later visit's (against the floor's)."""
    return {"summary": harness.summarise(runs, KEYS),
            "others": {name: harness.summarise(runs, KEYS, program=name) for name in others},
            "warm": {name: harness.summarise(runs, WARM_KEYS, program=name, floor="floor" + WARM)
                     for name in runs if name.endswith(WARM)}}


# The 32-bit Windows executable, stripped (bench/README.md): what the web
# build's transfer is held against.
WIN32_EXE_BYTES = 225280
FIGURES = [
    harness.Figure("painted", "start-up: navigation → the window's first frame as it stays (ms)", 1,
                   "≤ 1.10×", 1.10),
    harness.Figure("handled", "start-up: navigation → the first press handled (ms)", 1, "≤ 1.10×",
                   1.10),
    harness.Figure("painted_cpu", "start-up CPU, renderer: navigation → that first frame (ms)", 1),
    harness.Figure("handled_cpu", "start-up CPU, renderer: navigation → the first press handled (ms)",
                   1),
    harness.Figure("fcp", "first contentful paint, the browser's Paint Timing (ms)", 1),
    harness.Figure("press", "press → frame with all 301 pixels (ms)", 2, "≤ 1.10×", 1.10),
    harness.Figure("drawn", "press → all 301 pixels on the canvas (ms)", 2)]
# Where the start-up goes: the marks of web_bench's phases, in order.
MARKS = [("linedraw.js", "the script has arrived"), ("linedraw.wasm", "the .wasm has arrived"),
         ("dom", "the document parsed (DOMContentLoaded)"),
         ("running", "the program's loop first waits for input (Form1 shown)"),
         ("fcp", "first contentful paint"),
         ("painted", "the window's first frame as it stays"),
         ("handled", "the first press handled")]


def phase_median(r, name, mark):
    """The median time of a mark over a page's runs, or "—"."""
    if mark in ("painted", "handled"):
        values = [run[mark] for run in r["runs"][name]]
    else:
        values = [run["phases"].get(mark) for run in r["runs"][name]]
        values = [v for v in values if v is not None]
    return f"{statistics.median(values):.1f}" if values else "—"


def ratio_iqr(v):
    """A ratio with its interquartile range."""
    q = v["spread"]["ratio"]
    return f"{v['ratio']:.3f} ({q['q1']:.2f}–{q['q3']:.2f})"


def report(r, command, own_pairs=()):
    """The table (markdown) from the raw result; `command` made it; with
    `own_pairs` ((page, module floor)...), the program's own start-up."""
    n = harness.rounds_of(r)
    others = [name for name in r["runs"] if name not in PAGES and not name.endswith(WARM)]
    s = summaries(r["runs"], others)
    retries = len(r.get("incomplete_traces", []))
    out = [f"Made by `{command or f'bench/run-web-bench.sh {n}'}` on "
           f"{time.strftime('%Y-%m-%d at %H:%M UTC', time.gmtime())}, tree {harness.tree()}, "
           f"headless Chromium {r['chromium']}, in {r['seconds']} s; load average (1, 5, 15 min) "
           f"{r['load_before']} before, {r['load_after']} after. {n} runs of each page, "
           f"interleaved; each cell is the median with the interquartile range in brackets; the "
           f"ratio is the median of the per-pair ratios linedraw/floor, with their interquartile "
           f"range, their full range and how often linedraw was the slower of the pair. "
           f"Navigations made again for an incomplete trace: {retries}.",
           "",
           harness.header(["figure", "linedraw", "floor", "ratio (IQR; range; linedraw slower)",
                           "target", ""]),
           *harness.figure_rows(s["summary"], FIGURES, n, quartiles=True, slower="")]
    ls, fs = r["sizes"]["linedraw"], r["sizes"]["floor"]
    out += [harness.row(["transfer, gzip -9 (bytes)", ls["gzip"], fs["gzip"],
                         f"{ls['gzip'] / fs['gzip']:.1f}", f"< {WIN32_EXE_BYTES} (win32 exe)",
                         harness.met(ls["gzip"] < WIN32_EXE_BYTES)]),
            harness.row(["transfer, as served (bytes)", ls["bytes"], fs["bytes"],
                         f"{ls['bytes'] / fs['bytes']:.1f}", "—", ""]),
            "",
            "linedraw's files: "
            + ", ".join(f"{name} {v[0]} ({v[1]} gzip)" for name, v in ls["files"].items()) + ".",
            "",
            "Where the start-up goes, ms after the navigation's start (medians; the navigation "
            "without input, then the first press handled in the one with input):",
            "",
            harness.header(["", "linedraw", "floor"])]
    out += [harness.row([label, phase_median(r, "linedraw", mark), phase_median(r, "floor", mark)])
            for mark, label in MARKS]
    out += other_pages(r, s, others) + own(r, own_pairs) + warm(s["warm"])
    return "\n".join(out)


def other_pages(r, s, others):
    """The other pages, if the run had any (--program, --module): each
    against the floor, and linedraw beside them."""
    if not others:
        return []
    out = ["", "The other pages, in the same runs: other builds of linedraw's page, and module "
           "floors (the floor page plus the download, compile and instantiation of a module, "
           "imports stubbed, none of its code run). Each cell is the median with the "
           "interquartile range in brackets; a ratio is the median of the per-pair ratios to the "
           "floor, with their interquartile range. CPU beyond the floor is the page's median "
           "renderer CPU to its first frame less the floor's.",
           "",
           harness.header(["page", "module, bytes (gzip -9)", "page, bytes (gzip -9)",
                           "first frame (ms)", "ratio", "first press handled (ms)", "ratio",
                           "CPU to first frame (ms)", "ratio", "CPU beyond the floor (ms)",
                           "CPU to first press (ms)", "ratio", "compiled; instantiated (ms)"])]
    floor_cpu = s["summary"]["painted_cpu"]["floor"]
    for name, t in [("linedraw", s["summary"])] + [(name, s["others"][name]) for name in others]:
        files = r["sizes"][name]["files"]
        module = files.get(name + ".wasm") or files.get("linedraw.wasm")
        cells = [name, f"{module[0]} ({module[1]})",
                 f"{r['sizes'][name]['bytes']} ({r['sizes'][name]['gzip']})"]
        for key in ("painted", "handled", "painted_cpu", "handled_cpu"):
            if key == "handled_cpu":
                cells.append(f"{t['painted_cpu'][name] - floor_cpu:.1f}")
            cells += [harness.cell(t[key]["spread"][name], 1), ratio_iqr(t[key])]
        cells.append("; ".join(phase_median(r, name, mark)
                               for mark in ("bound:compiled", "bound:instantiated")))
        out.append(harness.row(cells))
    floor = {key: harness.cell(s["summary"][key]["spread"]["floor"], 1)
             for key in ("painted", "handled", "painted_cpu", "handled_cpu")}
    out += ["", f"Floor: first frame {floor['painted']} ms, first press handled "
            f"{floor['handled']} ms, CPU to first frame {floor['painted_cpu']} ms, CPU to first "
            f"press handled {floor['handled_cpu']} ms."]
    return out


def own(r, pairs):
    """Each page's start-up beyond the module floor of its own module."""
    if not pairs:
        return []
    out = ["", "The program's own start-up: renderer CPU to the first frame, the page less the "
           "module floor of its module, in the same runs: the difference of the medians, and "
           "the median of the differences within each round (with their interquartile range).",
           "",
           harness.header(["page", "module floor", "page CPU (ms)", "module floor CPU (ms)",
                           "own: of the medians (ms)", "own: median of the rounds' (ms)"])]
    for page, floor in pairs:
        a, b = ([run["painted_cpu"] for run in r["runs"][name]] for name in (page, floor))
        ma, mb = statistics.median(a), statistics.median(b)
        out.append(harness.row([page, floor, f"{ma:.1f}", f"{mb:.1f}", f"{ma - mb:.1f}",
                                harness.cell(harness.spread([x - y for x, y in zip(a, b)]), 1)]))
    return out


def warm(summaries):
    """The later visits (--warm), against the floor's."""
    if not summaries:
        return []
    out = ["", "A later visit (web_bench.py --warm: the files revalidated, the browser's disk "
           "caches warm, a new renderer process), against the floor's later visit; median "
           "(interquartile range), the ratio the median of the per-pair ratios:",
           "",
           harness.header(["page", "first frame (ms)", "ratio", "CPU to first frame (ms)", "ratio",
                           "first contentful paint (ms)"])]
    for name, t in summaries.items():
        out.append(harness.row([name, harness.cell(t["painted"]["spread"][name], 1),
                                ratio_iqr(t["painted"]),
                                harness.cell(t["painted_cpu"]["spread"][name], 1),
                                ratio_iqr(t["painted_cpu"]),
                                harness.cell(t["fcp"]["spread"][name], 1)]))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--site", help="the web build's folder")
    p.add_argument("--floor", help="the floor page's folder")
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--module", dest="modules", action="append", type=module_arg, default=[],
                   metavar="NAME=FILE.wasm", help="a module floor page for this module")
    p.add_argument("--program", dest="programs", action="append", type=program_arg, default=[],
                   metavar="NAME=FOLDER", help="another build of linedraw's page")
    p.add_argument("--warm", action="store_true",
                   help="also a later visit of linedraw, of the floor and of each --program page")
    p.add_argument("--out", help="the raw result (JSON) to write")
    p.add_argument("--command", help="with --report: the command that made the figures "
                   "(default: bench/run-web-bench.sh RUNS)")
    p.add_argument("--own", action="append", default=[], metavar="PAGE=MODULE_FLOOR",
                   help="with --report: the program's own start-up: PAGE's CPU to its first "
                   "frame less that of the module floor of its module")
    harness.command_line(
        p, ("site", "floor", "out"), lambda args: measure(p, args),
        lambda r, args: report(r, args.command, [pair.split("=", 1) for pair in args.own]))


def measure(p, args):
    names = [name for name, _ in args.programs + args.modules]
    if len(set(names)) != len(names):
        p.error(f"a page's name given twice: {names}")
    sizes = {"linedraw": transfer(args.site, ("linedraw.html", "linedraw.js", "linedraw.wasm")),
             "floor": transfer(args.floor, ("floor.html",))}
    load_before, started = loadavg(), time.time()
    bench = Bench(args)
    try:
        runs = bench.measure()
    finally:
        bench.close()
    for name, folder in args.programs:
        sizes[name] = transfer(folder, ("linedraw.html", "linedraw.js", "linedraw.wasm"))
    for name, _ in args.modules:
        sizes[name] = bench.modules[name]
    result = {"runs": runs, **summaries(runs, names),
              "sizes": sizes, "load_before": load_before, "load_after": loadavg(),
              "seconds": round(time.time() - started), "chromium": bench.version,
              "incomplete_traces": bench.incomplete}
    harness.write(args.out, result)


if __name__ == "__main__":
    main()
