#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Where the web page's start-up goes: the marks the page puts on its own
timeline (web_page.js: performance.mark "linedraw:instantiated", ":main",
":shown", ":waiting", ":painted"), the arrival of each file, the document's
parsing and the browser's first paints, over several starts in one headless
Chromium, with the floor page's first paint beside them. No keys are sent
and no probe runs: the page starts alone.

    web_startup_profile.py --site build/web --floor bench/floor [--runs 11]
                           [--compare OTHER_BUILD_FOLDER]

Prints, for each step, the median time after the navigation's start (ms),
its range, and the median over the starts of each start's own step from the
previous one (steps of one start add up; medians of times do not). With
--compare, another build of the page (the page's file named linedraw.html
there too) is started in turn with the first, for a before and after.
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import Browser, Site  # noqa: E402

COLLECT = """
const nav = performance.getEntriesByType('navigation')[0];
const out = {html: nav.responseEnd, dom: nav.domContentLoadedEventEnd};
for (const e of performance.getEntriesByType('resource')) {
  const name = e.name.split('/').pop();
  if (name.endsWith('.js') || name.endsWith('.wasm')) out[name.replace(/^.*\\./, '')] = e.responseEnd;
}
for (const e of performance.getEntriesByType('paint')) out[e.name] = e.startTime;
for (const e of performance.getEntriesByType('mark'))
  if (e.name.startsWith('linedraw:')) out[e.name.slice(9)] = e.startTime;
return out;
"""

STEPS = [("html", "the page has arrived"), ("js", "the script has arrived"),
         ("wasm", "the module has arrived"), ("dom", "the document parsed (DOMContentLoaded)"),
         ("instantiated", "the module instantiated"), ("main", "main() called"),
         ("shown", "the window shown (showForm)"), ("waiting", "the loop's first wait"),
         ("first-paint", "first paint"), ("first-contentful-paint", "first contentful paint"),
         ("painted", "a task after the window's first frame (linedraw:painted)")]


def start(browser, url, until, timeout=30):
    browser.driver.get("about:blank")
    browser.driver.get(url)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        got = browser.driver.execute_script(COLLECT)
        if until in got:
            time.sleep(0.3)  # the marks after the first paint
            return browser.driver.execute_script(COLLECT)
        time.sleep(0.02)
    sys.exit(f"web_startup_profile: {url}: no {until} after {timeout} s")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--site", required=True)
    p.add_argument("--floor", required=True)
    p.add_argument("--runs", type=int, default=11)
    p.add_argument("--compare", help="another build's folder, started in turn with --site's")
    args = p.parse_args()
    browser = Browser(1280, 960)
    pages = [("linedraw", args.site, "linedraw.html"), ("floor", args.floor, "floor.html")]
    if args.compare:
        pages.insert(1, ("compared", args.compare, "linedraw.html"))
    sites = {name: Site(folder) for name, folder, _ in pages}
    runs = {name: [] for name, _, _ in pages}
    load = os.getloadavg()[0]
    try:
        for name, _, page in pages:
            start(browser, sites[name].url(page), "first-contentful-paint")  # warm-up
        for i in range(args.runs):
            order = pages if i % 2 == 0 else pages[::-1]
            for name, _, page in order:
                runs[name].append(start(browser, sites[name].url(page), "first-contentful-paint"))
    finally:
        browser.quit()
        for site in sites.values():
            site.close()
    print(f"{args.runs} starts each; load average {load:.2f} before, {os.getloadavg()[0]:.2f} after")
    for name, folder, _ in pages:
        print(f"\n{name} ({folder}): ms after the navigation's start, median [range];"
              " median step from the row above")
        previous = None
        for key, label in STEPS:
            values = [r[key] for r in runs[name] if key in r]
            if not values:
                continue
            m = statistics.median(values)
            step = ""
            if previous is not None:
                steps = [r[key] - r[previous] for r in runs[name] if key in r and previous in r]
                step = f"  (step {statistics.median(steps):6.1f})"
            print(f"  {label:52} {m:7.1f} [{min(values):6.1f}-{max(values):6.1f}]{step}")
            previous = key


if __name__ == "__main__":
    main()
