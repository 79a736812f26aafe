# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What every benchmark of a program beside its floor does alike, whatever
the screen: the runs of each variant (the program, the floor, any others)
interleaved round by round, a settled picture or refusal, the medians and
spreads of each figure with the ratios to the floor, and the Markdown table.

A benchmark's runner keeps what its platform makes different: how a program
is started, what is measured, and which figures its table shows (`Figure`).

    measure(names, rounds, [run], alternate=True)   {name: [one dict a run]}
    settle(look, ...), refuse_different(...)         a picture settled; two the same
    summarise(runs, keys, times=())                  {key: medians, ratio, spread}
    figure_rows(summary, figures, rounds, ...)       the table's rows
    native_table(result, sizes, ...)                 a native program's whole table
    command_line(parser, ...)                        measure, or --report JSON
"""
import json
import math
import os
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

# A settled picture: two looks this far apart that agree.
SETTLE_INTERVAL = 0.3
# The native programs' figures, and those of them that are times.
NATIVE_KEYS = ("shown", "press", "press_cpu_ms", "peak_kib")
NATIVE_TIMES = ("shown", "press")


def order(names, rounds, alternate=True):
    """Round by round, the order the variants run in: each once a round, in
    the order given; with `alternate`, reversed every other round (A B, B A,
    ...), so that none always follows another."""
    names = list(names)
    for i in range(rounds):
        yield i, names if not alternate or i % 2 == 0 else names[::-1]


def measure(names, rounds, passes, alternate=True, progress=None):
    """The runs of each variant, interleaved (`order`). A round makes each
    pass in turn, each over every variant in the round's order; a pass
    (`run(name)`, a dict of figures) adds its figures to the variant's run
    of the round. `progress(round, runs)` after each round."""
    runs = {name: [] for name in names}
    for i, names_now in order(names, rounds, alternate):
        for p, run in enumerate(passes):
            for name in names_now:
                if p == 0:
                    runs[name].append(run(name))
                else:
                    runs[name][-1].update(run(name))
        if progress:
            progress(i, runs)
    return runs


def settle(look, what, prog, timeout=20.0, interval=SETTLE_INTERVAL):
    """What `look()` sees once two looks `interval` apart agree; the
    benchmark refuses a picture that has not settled within `timeout`."""
    last = look()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(interval)
        now = look()
        if now == last:
            return now
        last = now
    sys.exit(f"{prog}: {what} did not settle")


def refuse_different(prog, a, b, width, bpp, names=("linedraw", "floor")):
    """Ends the benchmark unless the two programs' settled client areas, `a`
    and `b` (rows of `width` pixels of `bpp` bytes), are the same pixel for
    pixel: two programs that do not show the same window do not do the same
    work, and their figures would not compare."""
    if a == b:
        return
    if len(a) != len(b):
        sys.exit(f"{prog}: the settled client areas of {names[0]} and {names[1]} differ in size")
    diff = [(i // bpp % width, i // bpp // width) for i in range(0, len(a), bpp)
            if a[i:i + bpp] != b[i:i + bpp]]
    xs, ys = [x for x, _ in diff], [y for _, y in diff]
    sys.exit(f"{prog}: the settled client areas of {names[0]} and {names[1]} differ in "
             f"{len(diff)} pixels, from ({min(xs)}, {min(ys)}) to ({max(xs)}, {max(ys)}) of the "
             f"client area: they do not show the same window, so their figures would not compare")


def spread(values):
    """Median, quartiles (inclusive, as a spreadsheet's) and range."""
    q = statistics.quantiles(values, n=4, method="inclusive") if len(values) > 1 else values * 3
    return {"median": statistics.median(values), "q1": q[0], "q3": q[2],
            "min": min(values), "max": max(values)}


def ratios(a, b):
    """The ratio of each pair of runs, a round's program to its floor; not a
    number where the floor's figure is 0."""
    return [x / y if y else math.nan for x, y in zip(a, b)]


def summarise(runs, keys, times=(), program="linedraw", floor="floor"):
    """Per figure in `keys`: the medians of `program` and `floor` (keyed
    by the program's name and "floor"), the median of the per-round ratios
    program/floor with their range, how many rounds the program was the
    slower of the pair, and each spread. The figures in `times` are seconds
    and are given in ms."""
    out = {}
    for key in keys:
        a = [r[key] for r in runs[program]]
        b = [r[key] for r in runs[floor]]
        rs = ratios(a, b)
        # Scaled after: the ratios and medians are those of the figures as taken.
        scale = 1e3 if key in times else 1
        sa, sb = ({k: v * scale for k, v in spread(x).items()} for x in (a, b))
        sr = spread(rs)
        out[key] = {program: sa["median"], "floor": sb["median"], "ratio": sr["median"],
                    "ratio_min": sr["min"], "ratio_max": sr["max"],
                    "slower": sum(1 for r in rs if r > 1),
                    "spread": {program: sa, "floor": sb, "ratio": sr}}
    return out


@dataclass
class Figure:
    """A row of the table: the summary's `key`, its label, the digits of
    its medians, its target in words and the ratio that meets it."""
    key: str
    label: str
    digits: int
    target: str = "—"
    limit: float = None


def row(cells):
    """A Markdown table row; an empty cell stays empty."""
    return "|" + "|".join(f" {c} " if c != "" else " " for c in cells) + "|"


def header(cells):
    return row(cells) + "\n" + "|" + "---|" * len(cells)


def met(ok):
    return "met" if ok else "**missed**"


def cell(s, digits):
    """A median with its interquartile range."""
    return f"{s['median']:.{digits}f} ({s['q1']:.{digits}f}–{s['q3']:.{digits}f})"


def figure_rows(summary, figures, rounds, quartiles=False, slower="slower in ", unjudged="",
                program="linedraw"):
    """The rows of `figures`: each variant's median (with `quartiles`, and
    its interquartile range), the ratio with, in brackets, the ratios'
    interquartile range (with `quartiles`), their range and (unless
    `slower` is None) how many of the `rounds` the program was the slower;
    the target and whether it is met (`unjudged` where it has none)."""
    out = []
    for f in figures:
        v = summary[f.key]
        if quartiles:
            sp = v["spread"]
            values = [cell(sp[program], f.digits), cell(sp["floor"], f.digits)]
            within = [f"{sp['ratio']['q1']:.2f}–{sp['ratio']['q3']:.2f}"]
        else:
            values = [f"{v[program]:.{f.digits}f}", f"{v['floor']:.{f.digits}f}"]
            within = []
        within.append(f"{v['ratio_min']:.2f}–{v['ratio_max']:.2f}")
        if slower is not None:
            within[-1] += f"; {slower}{v['slower']}/{rounds}"
        judged = unjudged if f.limit is None else met(v["ratio"] <= f.limit)
        cells = [f.label, *values, f"{v['ratio']:.3f} ({'; '.join(within)})", f.target, judged]
        out.append("| " + " | ".join(cells) + " |")
    return out


def native_size_rows(path):
    """The rows of a native program's sizes and shared libraries beside the
    floor's, from the sizes file setup.sh's native_sizes writes ("name bytes
    stripped-bytes libs..." a line)."""
    sizes = {}
    with open(path) as f:
        for line in f:
            name, size, stripped, *libs = line.split()
            sizes[name] = (int(size), int(stripped), libs)
    ls, fs = sizes["linedraw"], sizes["floor"]
    return [f"| size as built (bytes) | {ls[0]} | {fs[0]} | {ls[0] / fs[0]:.2f} | — | |",
            f"| size stripped (bytes) | {ls[1]} | {fs[1]} | {ls[1] / fs[1]:.2f} | — | |",
            f"| shared libraries | {' '.join(ls[2])} | {' '.join(fs[2])} | — | — | |"]


def rounds_of(result, program="linedraw"):
    """How many rounds a benchmark's raw result holds."""
    return len(result["runs"][program])


def tree(*how):
    """The commit measured, as `git rev-parse --short HEAD` names it, or as
    `git HOW...` does; "?" outside a checkout."""
    try:
        return subprocess.run(["git", *(how or ("rev-parse", "--short", "HEAD"))],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def load_average():
    """The 1-minute load average, rounded as the tables give it."""
    return round(os.getloadavg()[0], 2)


def read(path):
    with open(path) as f:
        return json.load(f)


def write(path, result):
    with open(path, "w") as f:
        json.dump(result, f, indent=1)


def print_round(i, rounds, runs, times):
    """A line as each round ends: each variant's `times` ((key, digits)...,
    seconds given in ms) and peak memory."""
    print(f"run {i + 1}/{rounds}: " + "; ".join(
        f"{n} " + " ".join(f"{key} {r[-1][key] * 1e3:.{digits}f} ms" for key, digits in times)
        + f" peak {r[-1]['peak_kib']} KiB" for n, r in runs.items()), flush=True)


def print_summary(summary, rounds, program="linedraw"):
    """Each figure's medians and ratio, as the runners print them when done."""
    for key, s in summary.items():
        print(f"{key}: {program} {s[program]:.4g}, floor {s['floor']:.4g}, "
              f"ratio {s['ratio']:.3f} (pairs {s['ratio_min']:.3f}..{s['ratio_max']:.3f}, "
              f"{program} slower in {s['slower']} of {rounds})")


def native_figures(shown, press):
    """A native program's rows: the labels of its start-up and its press,
    which each screen takes in its own way, then CPU and memory."""
    return [Figure("shown", shown, 2, "≤ 1.10×", 1.10), Figure("press", press, 3, "≤ 1.10×", 1.10),
            Figure("press_cpu_ms", "press: CPU time of the program (ms)", 3),
            Figure("peak_kib", "peak memory, VmHWM (KiB)", 0)]


def native_result(prog, progs, references, width, bpp, rounds, run, load_before, extra):
    """A native program beside its floor (`progs`, {name: executable}),
    once their settled client areas (`references`, rows of `width` pixels
    of `bpp` bytes) are the same: the interleaved rounds (`run(name, executable)`), a line
    as each ends, and the raw result, with what `extra()` adds to it."""
    refuse_different(prog, *references, width, bpp)
    print("settled client areas identical", flush=True)
    runs = measure(progs, rounds, [lambda name: run(name, progs[name])],
                   progress=lambda i, runs: print_round(i, rounds, runs, [("shown", 1), ("press", 2)]))
    result = {"load_before": load_before, "load_after": load_average(), **extra(), "runs": runs,
              "identical_client_areas": True, "summary": summarise(runs, NATIVE_KEYS, NATIVE_TIMES)}
    print_summary(result["summary"], rounds)
    return result


def native_table(r, sizes, figures, command, output="", polling=""):
    """The table (markdown) of a native program's raw result `r` and its
    sizes file (`native_size_rows`): the figures, then the sizes; `output` and
    `polling` are what the caption says of the screen."""
    n = rounds_of(r)
    s = summarise(r["runs"], NATIVE_KEYS, NATIVE_TIMES)
    return "\n".join([
        f"Made by `{command} {n}` on {time.strftime('%Y-%m-%d at %H:%M UTC', time.gmtime())}, "
        f"tree {tree()}; load average {r['load_before']} before, {r['load_after']} after{output}. "
        f"{n} runs of each program, interleaved; medians; the ratio is the median of the per-pair "
        f"ratios linedraw/floor, their range in brackets, and how often linedraw was the slower "
        f"of the pair.{polling} The settled client areas of the two programs were "
        f"{'identical, pixel for pixel' if r['identical_client_areas'] else 'DIFFERENT'}.",
        "",
        header(["figure", "linedraw", "floor", "ratio", "target", ""]),
        *figure_rows(s, figures, n),
        *native_size_rows(sizes)])


def command_line(p, needed, measure, report, report_needs=()):
    """A runner's command line: with --report JSON, `report(result, args)`
    printed (a table from a raw result); else `measure(args)`, given the
    options `needed`."""
    p.add_argument("--report", metavar="JSON", help="print the table of this raw result instead "
                   "of measuring")
    args = p.parse_args()
    if args.report:
        missing = [f"--{o}" for o in report_needs if getattr(args, o) is None]
        if missing:
            p.error(f"--report needs {', '.join(missing)}")
        print(report(read(args.report), args))
    else:
        missing = [f"--{o}" for o in needed if getattr(args, o) is None]
        if missing:
            p.error(f"measuring needs {', '.join(missing)}")
        measure(args)
