#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The web benchmark's table (markdown) from web_bench.py's JSON."""
import argparse
import json
import statistics
import subprocess
import time

# The 32-bit Windows executable, stripped (bench/README.md): what the web
# build's transfer is held against.
WIN32_EXE_BYTES = 225280


def cell(s, digits):
    """A median with its interquartile range."""
    return f"{s['median']:.{digits}f} ({s['q1']:.{digits}f}–{s['q3']:.{digits}f})"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--json", required=True)
    p.add_argument("--runs", type=int, required=True)
    p.add_argument("--command", help="the command that made the figures "
                   "(default: bench/run-web-bench.sh RUNS)")
    p.add_argument("--own", action="append", default=[], metavar="PAGE=MODULE_FLOOR",
                   help="the program's own start-up: PAGE's CPU to its first frame less "
                   "that of the module floor of its module")
    a = p.parse_args()
    with open(a.json) as f:
        r = json.load(f)
    tree = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                          text=True).stdout.strip()
    s = r["summary"]
    retries = len(r.get("incomplete_traces", []))
    command = a.command or f"bench/run-web-bench.sh {a.runs}"
    print(f"Made by `{command}` on "
          f"{time.strftime('%Y-%m-%d at %H:%M UTC', time.gmtime())}, tree {tree}, headless "
          f"Chromium {r['chromium']}, in {r['seconds']} s; load average (1, 5, 15 min) "
          f"{r['load_before']} before, {r['load_after']} after. {a.runs} runs of each page, "
          f"interleaved; each cell is the median with the interquartile range in brackets; the "
          f"ratio is the median of the per-pair ratios linedraw/floor, with their interquartile "
          f"range, their full range and how often linedraw was the slower of the pair. "
          f"Navigations made again for an incomplete trace: {retries}.")
    print()
    print("| figure | linedraw | floor | ratio (IQR; range; linedraw slower) | target | |")
    print("|---|---|---|---|---|---|")
    rows = [("painted", "start-up: navigation → the window's first frame as it stays (ms)",
             "≤ 1.10×", 1.10, 1),
            ("handled", "start-up: navigation → the first press handled (ms)", "≤ 1.10×", 1.10, 1),
            ("painted_cpu", "start-up CPU, renderer: navigation → that first frame (ms)", "—",
             None, 1),
            ("handled_cpu", "start-up CPU, renderer: navigation → the first press handled (ms)",
             "—", None, 1),
            ("fcp", "first contentful paint, the browser's Paint Timing (ms)", "—", None, 1),
            ("press", "press → frame with all 301 pixels (ms)", "≤ 1.10×", 1.10, 2),
            ("drawn", "press → all 301 pixels on the canvas (ms)", "—", None, 2)]
    for key, label, target, limit, digits in rows:
        v = s[key]
        sp = v["spread"]
        met = "" if limit is None else ("met" if v["ratio"] <= limit else "**missed**")
        print(f"| {label} | {cell(sp['linedraw'], digits)} | {cell(sp['floor'], digits)} | "
              f"{v['ratio']:.3f} ({sp['ratio']['q1']:.2f}–{sp['ratio']['q3']:.2f}; "
              f"{v['ratio_min']:.2f}–{v['ratio_max']:.2f}; {v['slower']}/{a.runs}) | "
              f"{target} | {met} |")
    ls, fs = r["sizes"]["linedraw"], r["sizes"]["floor"]
    met = "met" if ls["gzip"] < WIN32_EXE_BYTES else "**missed**"
    print(f"| transfer, gzip -9 (bytes) | {ls['gzip']} | {fs['gzip']} | "
          f"{ls['gzip'] / fs['gzip']:.1f} | < {WIN32_EXE_BYTES} (win32 exe) | {met} |")
    print(f"| transfer, as served (bytes) | {ls['bytes']} | {fs['bytes']} | "
          f"{ls['bytes'] / fs['bytes']:.1f} | — | |")
    parts = ", ".join(f"{name} {v[0]} ({v[1]} gzip)" for name, v in ls["files"].items())
    print()
    print(f"linedraw's files: {parts}.")
    print()
    print("Where the start-up goes, ms after the navigation's start (medians; the navigation "
          "without input, then the first press handled in the one with input):")
    print()
    print("| | linedraw | floor |")
    print("|---|---|---|")
    marks = [("linedraw.js", "the script has arrived"), ("linedraw.wasm", "the .wasm has arrived"),
             ("dom", "the document parsed (DOMContentLoaded)"),
             ("running", "the program's loop first waits for input (Form1 shown)"),
             ("fcp", "first contentful paint"),
             ("painted", "the window's first frame as it stays"),
             ("handled", "the first press handled")]
    for mark, label in marks:
        cells = []
        for name in ("linedraw", "floor"):
            if mark in ("painted", "handled"):
                values = [run[mark] for run in r["runs"][name]]
            else:
                values = [run["phases"].get(mark) for run in r["runs"][name]]
                values = [v for v in values if v is not None]
            cells.append(f"{statistics.median(values):.1f}" if values else "—")
        print(f"| {label} | {cells[0]} | {cells[1]} |")
    others(r)
    own(r, [pair.split("=", 1) for pair in a.own])
    warm(r)


def cpu(r, name):
    return [run["painted_cpu"] for run in r["runs"][name]]


def own(r, pairs):
    """Each page's start-up beyond the module floor of its own module."""
    if not pairs:
        return
    print()
    print("The program's own start-up: renderer CPU to the first frame, the page less the "
          "module floor of its module, in the same runs: the difference of the medians, and "
          "the median of the differences within each round (with their interquartile range).")
    print()
    print("| page | module floor | page CPU (ms) | module floor CPU (ms) | own: of the medians (ms) "
          "| own: median of the rounds' (ms) |")
    print("|---|---|---|---|---|---|")
    for page, floor in pairs:
        a, b = cpu(r, page), cpu(r, floor)
        rounds = [x - y for x, y in zip(a, b)]
        q = statistics.quantiles(rounds, n=4, method="inclusive") if len(rounds) > 1 else rounds * 3
        print(f"| {page} | {floor} | {statistics.median(a):.1f} | {statistics.median(b):.1f} | "
              f"{statistics.median(a) - statistics.median(b):.1f} | "
              f"{statistics.median(rounds):.1f} ({q[0]:.1f}–{q[2]:.1f}) |")


def warm(r):
    """The later visits (web_bench.py --warm), against the floor's."""
    if not r.get("warm"):
        return
    print()
    print("A later visit (web_bench.py --warm: the files revalidated, the browser's disk caches "
          "warm, a new renderer process), against the floor's later visit; median (interquartile "
          "range), the ratio the median of the per-pair ratios:")
    print()
    print("| page | first frame (ms) | ratio | CPU to first frame (ms) | ratio "
          "| first contentful paint (ms) |")
    print("|---|---|---|---|---|---|")
    for name, s in r["warm"].items():
        cells = [name]
        for key in ("painted", "painted_cpu"):
            sp = s[key]["spread"]
            cells += [cell(sp[name], 1),
                      f"{s[key]['ratio']:.3f} ({sp['ratio']['q1']:.2f}–{sp['ratio']['q3']:.2f})"]
        cells.append(cell(s["fcp"]["spread"][name], 1))
        print("| " + " | ".join(cells) + " |")


def others(r):
    """The other pages, if the run had any (web_bench.py --program,
    --module): each against the floor, and linedraw beside them."""
    if not r.get("others"):
        return
    print()
    print("The other pages, in the same runs: other builds of linedraw's page, and module floors "
          "(the floor page plus the download, compile and instantiation of a module, imports "
          "stubbed, none of its code run). Each cell is the "
          "median with the interquartile range in brackets; a ratio is the median of the "
          "per-pair ratios to the floor, with their interquartile range. CPU beyond the floor "
          "is the page's median renderer CPU to its first frame less the floor's.")
    print()
    print("| page | module, bytes (gzip -9) | page, bytes (gzip -9) | first frame (ms) | ratio "
          "| first press handled (ms) | ratio | CPU to first frame (ms) | ratio "
          "| CPU beyond the floor (ms) | CPU to first press (ms) | ratio "
          "| compiled; instantiated (ms) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    floor_cpu = r["summary"]["painted_cpu"]["floor"]
    pages = [("linedraw", r["summary"])] + list(r["others"].items())
    for name, s in pages:
        files = r["sizes"][name]["files"]
        module = files.get(name + ".wasm") or files.get("linedraw.wasm")
        cells = [name, f"{module[0]} ({module[1]})",
                 f"{r['sizes'][name]['bytes']} ({r['sizes'][name]['gzip']})"]
        for key in ("painted", "handled", "painted_cpu", "handled_cpu"):
            sp = s[key]["spread"]
            if key == "handled_cpu":
                cells.append(f"{s['painted_cpu'][name] - floor_cpu:.1f}")
            cells += [cell(sp[name], 1),
                      f"{s[key]['ratio']:.3f} ({sp['ratio']['q1']:.2f}–{sp['ratio']['q3']:.2f})"]
        marks = []
        for mark in ("bound:compiled", "bound:instantiated"):
            values = [run["phases"].get(mark) for run in r["runs"][name]]
            values = [v for v in values if v is not None]
            marks.append(f"{statistics.median(values):.1f}" if values else "—")
        cells.append("; ".join(marks))
        print("| " + " | ".join(cells) + " |")
    print()
    print(f"Floor: first frame {cell(r['summary']['painted']['spread']['floor'], 1)} ms, first "
          f"press handled {cell(r['summary']['handled']['spread']['floor'], 1)} ms, CPU to first "
          f"frame {cell(r['summary']['painted_cpu']['spread']['floor'], 1)} ms, CPU to first press "
          f"handled {cell(r['summary']['handled_cpu']['spread']['floor'], 1)} ms.")


if __name__ == "__main__":
    main()
