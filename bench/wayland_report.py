#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The Wayland benchmark's table (markdown) from wayland_bench.py's JSON and
the sizes file run-wayland-bench.sh writes ("name bytes stripped-bytes libs...")."""
import argparse
import json
import subprocess
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--sizes", required=True)
    p.add_argument("--json", required=True)
    p.add_argument("--runs", type=int, required=True)
    a = p.parse_args()
    with open(a.json) as f:
        r = json.load(f)
    sizes = {}
    with open(a.sizes) as f:
        for line in f:
            name, size, stripped, *libs = line.split()
            sizes[name] = (int(size), int(stripped), libs)
    tree = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                          text=True).stdout.strip()
    s = r["summary"]
    print(f"Made by `bench/run-wayland-bench.sh {a.runs}` on "
          f"{time.strftime('%Y-%m-%d at %H:%M UTC', time.gmtime())}, tree {tree}; load average "
          f"{r['load_before']} before, {r['load_after']} after; the compositor's output at "
          f"{r['refresh_mhz'] / 1000:g} Hz. {a.runs} runs of each program, interleaved; medians; "
          f"the ratio is the median of the per-pair ratios linedraw/floor, their range in "
          f"brackets, and how often linedraw was the slower of the pair. The settled client "
          f"areas of the two programs were "
          f"{'identical, pixel for pixel' if r['identical_client_areas'] else 'DIFFERENT'}.")
    print()
    print("| figure | linedraw | floor | ratio | target | |")
    print("|---|---|---|---|---|---|")
    rows = [("shown", "start-up: process start → first whole frame (ms)", "≤ 1.10×", 1.10, 2),
            ("press", "press → the frame with all 301 pixels (ms)", "≤ 1.10×", 1.10, 3),
            ("press_cpu_ms", "press: CPU time of the program (ms)", "—", None, 3),
            ("peak_kib", "peak memory, VmHWM (KiB)", "—", None, 0)]
    for key, label, target, limit, digits in rows:
        v = s[key]
        met = "" if limit is None else ("met" if v["ratio"] <= limit else "**missed**")
        print(f"| {label} | {v['linedraw']:.{digits}f} | {v['floor']:.{digits}f} | "
              f"{v['ratio']:.3f} ({v['ratio_min']:.2f}–{v['ratio_max']:.2f}; slower in "
              f"{v['slower']}/{a.runs}) | {target} | {met} |")
    ls, fs = sizes["linedraw"], sizes["floor"]
    print(f"| size as built (bytes) | {ls[0]} | {fs[0]} | {ls[0] / fs[0]:.2f} | — | |")
    print(f"| size stripped (bytes) | {ls[1]} | {fs[1]} | {ls[1] / fs[1]:.2f} | — | |")
    print(f"| shared libraries | {' '.join(ls[2])} | {' '.join(fs[2])} | — | — | |")


if __name__ == "__main__":
    main()
