#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""How much each figure moved between two runs of the same benchmark
command: the JSON of x11_bench.py or web_bench.py, twice.

    compare_runs.py FIRST.json SECOND.json

Per figure, each program's median and the ratio in both runs, and the
change from the first to the second in per cent; the largest change is what
bench/README.md quotes as the figure's repeatability."""
import json
import sys


def moved(a, b):
    return 100.0 * (b - a) / a if a else float("nan")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1].strip())
    runs = []
    for path in sys.argv[1:]:
        with open(path) as f:
            runs.append(json.load(f))
    first, second = (r["summary"] for r in runs)
    for i, r in enumerate(runs, 1):
        print(f"run {i}: load average {r.get('load_before')} before, {r.get('load_after')} after")
    print()
    print("| figure | linedraw 1 → 2 | moved | floor 1 → 2 | moved | ratio 1 → 2 | moved |")
    print("|---|---|---|---|---|---|---|")
    for key in first:
        if key not in second:
            continue
        cells = []
        for side in ("linedraw", "floor", "ratio"):
            a, b = first[key][side], second[key][side]
            digits = 3 if side == "ratio" else 1
            cells += [f"{a:.{digits}f} → {b:.{digits}f}", f"{moved(a, b):+.1f} %"]
        print(f"| {key} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
