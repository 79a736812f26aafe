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


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--json", required=True)
    p.add_argument("--runs", type=int, required=True)
    a = p.parse_args()
    with open(a.json) as f:
        r = json.load(f)
    tree = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                          text=True).stdout.strip()
    s = r["summary"]
    print(f"Made by `bench/run-web-bench.sh {a.runs}` on "
          f"{time.strftime('%Y-%m-%d at %H:%M UTC', time.gmtime())}, tree {tree}, headless "
          f"Chromium {r['chromium']}; load average {r['load_before']} before, {r['load_after']} "
          f"after. {a.runs} runs of each page, interleaved; medians; the ratio is the median of "
          f"the per-pair ratios linedraw/floor, their range in brackets, and how often linedraw "
          f"was the slower of the pair.")
    print()
    print("| figure | linedraw | floor | ratio | target | |")
    print("|---|---|---|---|---|---|")
    rows = [("ready", "start-up: navigation → button takes a press (ms)", "≤ 1.10×", 1.10, 1),
            ("ready_drawn", "start-up: navigation → that press's line on the canvas (ms)", "—",
             None, 1),
            ("press", "press → frame with all 301 pixels (ms)", "≤ 1.10×", 1.10, 2),
            ("drawn", "press → all 301 pixels on the canvas (ms)", "—", None, 2)]
    for key, label, target, limit, digits in rows:
        v = s[key]
        met = "" if limit is None else ("met" if v["ratio"] <= limit else "**missed**")
        print(f"| {label} | {v['linedraw']:.{digits}f} | {v['floor']:.{digits}f} | "
              f"{v['ratio']:.3f} ({v['ratio_min']:.2f}–{v['ratio_max']:.2f}; slower in "
              f"{v['slower']}/{a.runs}) | {target} | {met} |")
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
    print("Where the start-up goes, ms after the navigation's start (medians):")
    print()
    print("| | linedraw | floor |")
    print("|---|---|---|")
    marks = [("linedraw.js", "the script has arrived"), ("linedraw.wasm", "the .wasm has arrived"),
             ("dom", "the document parsed (DOMContentLoaded)"),
             ("running", "the program's loop first waits for input (Form1 shown)"),
             (None, "the first press taken")]
    for mark, label in marks:
        cells = []
        for name in ("linedraw", "floor"):
            if mark is None:
                values = [run["ready"] for run in r["runs"][name]]
            else:
                values = [run["phases"].get(mark) for run in r["runs"][name]]
                values = [v for v in values if v is not None]
            cells.append(f"{statistics.median(values):.1f}" if values else "—")
        print(f"| {label} | {cells[0]} | {cells[1]} |")


if __name__ == "__main__":
    main()
