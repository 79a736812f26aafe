#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""What V8 spends on a page's WebAssembly as it starts, from Chromium's trace
(category v8.wasm): the module's streaming compilation and instantiation,
and the functions compiled lazily, on their first call, as the program runs.
Chromium compiles a module's functions only when they are first called, so
the first is about the module and the second about the code the program's
start runs.

    web_wasm_trace.py --site build/web [--runs 5]
                      [--program NAME=FOLDER]... [--module NAME=FILE.wasm]...

The pages and their serving are web_bench.py's (linedraw's page, other
builds of it with --program, module floor pages with --module); each start
is a navigation without input, traced from its start to SETTLE after its
load, pages in turn. Prints, per page, the medians over the starts of: CPU
of the outermost v8.wasm events other than lazy compilation (the streaming
compilation's steps on every thread, the instantiation), the number of
functions compiled lazily and the CPU that took."""
import argparse
import statistics
import sys

import web_bench


def wasm_cpu(trace):
    """(compile and instantiate CPU ms, functions compiled lazily, their CPU
    ms) of the page's renderer: the outermost v8.wasm events per thread."""
    by_thread = {}
    for e in trace.events:
        if (e.get("pid") == trace.renderer and e.get("ph") == "X"
                and "v8.wasm" in e.get("cat", "").split(",")):
            by_thread.setdefault(e["tid"], []).append(e)
    module = lazy = 0.0
    functions = 0
    for events in by_thread.values():
        events.sort(key=lambda e: (e["ts"], -e.get("dur", 0)))
        inside_until = None
        for e in events:
            if inside_until is not None and e["ts"] < inside_until:
                continue  # nested in an event already counted
            inside_until = e["ts"] + e.get("dur", 0)
            cpu = e.get("tdur", e.get("dur", 0)) / 1e3
            if e["name"] == "wasm.CompileLazy":
                lazy += cpu
                functions += 1
            else:
                module += cpu
    return module, functions, lazy


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--site", required=True, help="the web build's folder")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--program", dest="programs", action="append", type=web_bench.program_arg,
                   default=[], metavar="NAME=FOLDER")
    p.add_argument("--module", dest="modules", action="append", type=web_bench.module_arg,
                   default=[], metavar="NAME=FILE.wasm")
    args = p.parse_args()
    args.floor = args.site  # the floor page is not started here
    web_bench.TRACE_CATEGORIES += ",v8.wasm"
    bench = web_bench.Bench(args)
    names = [n for n in bench.pages if n != "floor"]
    results = {n: [] for n in names}
    try:
        for i in range(args.runs):
            for name in names if i % 2 == 0 else names[::-1]:
                trace, _ = bench.traced(name, settle=web_bench.SETTLE)
                results[name].append(wasm_cpu(trace))
    finally:
        bench.close()
    print(f"{args.runs} starts of each page, headless Chromium {bench.version}; medians")
    print()
    print("| page | compile and instantiate, CPU (ms) | functions compiled lazily | their CPU (ms) |")
    print("|---|---|---|---|")
    for name in names:
        module, functions, lazy = (statistics.median(r[i] for r in results[name]) for i in range(3))
        print(f"| {name} | {module:.2f} | {functions:.0f} | {lazy:.2f} |")


if __name__ == "__main__":
    sys.exit(main())
