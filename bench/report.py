#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The results table of run-bench.sh, in Markdown, from its raw outputs."""
import argparse
import json
import os
import subprocess
import time


def host_ns_per_pixel(path):
    """Median CPU time of one line / 301, per benchmark. CPU time rather than
    wall time: the machine is shared, and a preempted iteration's wall time
    says nothing about DrawLine."""
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            out[b["run_name"]] = b["cpu_time"] * unit / 301
    return out


def qemu_version():
    """The qemu-user that runs 32-bit programs here, or None where the
    kernel runs them itself."""
    import glob
    for entry in glob.glob("/proc/sys/fs/binfmt_misc/*"):
        try:
            with open(entry) as f:
                text = f.read()
        except OSError:
            continue
        if "enabled" in text and "magic 7f454c4601010100000000000000000002000300" in text:
            interp = next(l.split()[1] for l in text.splitlines() if l.startswith("interpreter "))
            out = subprocess.run([interp, "--version"], capture_output=True, text=True).stdout
            return out.splitlines()[0] if out else interp
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("--sizes", required=True)
    p.add_argument("--wine", required=True)
    p.add_argument("--wine32", help="the same figures for the 32-bit builds (emulated)")
    p.add_argument("--runs", required=True)
    a = p.parse_args()

    host = host_ns_per_pixel(a.host)
    sizes = {}
    with open(a.sizes) as f:
        for line in f:
            name, arch, size, *dlls = line.split()
            sizes[(name, arch)] = (int(size), dlls)
    with open(a.wine) as f:
        wine = json.load(f)
    s = wine["summary"]

    try:
        commit = subprocess.run(["git", "describe", "--always", "--dirty"], capture_output=True,
                                text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit = "?"

    def met(ok):
        return "met" if ok else "**missed**"

    def kib(n):
        return f"{n / 1024:.1f} KiB ({n} B)"

    rows = []
    for key, label in [("shown", "start-up: process start → window shown (ms)"),
                       ("ready", "start-up: process start → button takes a press (ms)"),
                       ("press", "press → all 301 pixels on screen (ms)")]:
        v = s[key]
        rows.append(f"| {label} | {v['linedraw']:.1f} | {v['floor']:.1f} | {v['ratio']:.3f} "
                    f"({v['ratio_min']:.2f}–{v['ratio_max']:.2f}) | ≤ 1.10× | {met(v['ratio'] <= 1.10)} |")
    for key, label in [("press_cpu_ms", "press: CPU time of the program's process (ms)"),
                       ("press_server_cpu_ms", "press: CPU time of the Wine server (ms)")]:
        v = s[key]
        rows.append(f"| {label} | {v['linedraw']:.2f} | {v['floor']:.2f} | {v['ratio']:.3f} "
                    f"({v['ratio_min']:.2f}–{v['ratio_max']:.2f}) | — | — |")
    if a.wine32:
        with open(a.wine32) as f:
            s32 = json.load(f)["summary"]
        emulated = "" if qemu_version() is None else ", emulated"
        for key, label in [("shown", "start-up → window shown"), ("ready", "start-up → takes a press"),
                           ("press", "press → all 301 pixels on screen")]:
            v = s32[key]
            rows.append(f"| 32-bit{emulated}: {label} (ms) | {v['linedraw']:.1f} | {v['floor']:.1f} | "
                        f"{v['ratio']:.3f} ({v['ratio_min']:.2f}–{v['ratio_max']:.2f}) | ≤ 1.10× | "
                        f"{met(v['ratio'] <= 1.10)} |")
    v = s["peak_kib"]
    rows.append(f"| peak memory under Wine, VmHWM (KiB) | {v['linedraw']:.0f} | {v['floor']:.0f} | "
                f"{v['ratio']:.3f} ({v['ratio_min']:.2f}–{v['ratio_max']:.2f}) | — | — |")
    for arch in ("win32", "win64"):
        n, _ = sizes[("linedraw", arch)]
        f_, _ = sizes[("floor", arch)]
        rows.append(f"| size, stripped, {arch} | {kib(n)} | {kib(f_)} | {n / f_:.2f} | ≤ 256 KiB | "
                    f"{met(n <= 256 * 1024)} |")
    for arch in ("win32", "win64"):
        dl = " ".join(sizes[("linedraw", arch)][1])
        df = " ".join(sizes[("floor", arch)][1])
        system = all(d.upper() in {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL",
                                   "MSVCRT.DLL", "ADVAPI32.DLL"} for d in sizes[("linedraw", arch)][1])
        rows.append(f"| imports, {arch} | {dl} | {df} | — | system DLLs only | {met(system)} |")
    hd, hp, hc = host["DrawLine/headless"], host["PlainLoop"], host["DrawLine/counting"]
    rows.append(f"| host DrawLine, headless canvas (CPU ns/pixel) | {hd:.2f} | {hp:.2f} (plain loop) | "
                f"{hd / hp:.2f} | ≤ 3× | {met(hd / hp <= 3)} |")
    rows.append(f"| host DrawLine, counting canvas (CPU ns/pixel) | {hc:.2f} | {hp:.2f} (plain loop) | "
                f"{hc / hp:.2f} | (≤ 3×) | {met(hc / hp <= 3)} |")

    print(f"Made by `bench/run-bench.sh {a.runs}` on {time.strftime('%Y-%m-%d %H:%M %Z')}, "
          f"tree {commit}, {os.cpu_count()} cores. Wine figures: 64-bit builds under "
          f"`/usr/lib/wine/wine64`"
          f"{'; 32-bit rows under `/usr/lib/wine/wine` through ' + (qemu_version() or 'the kernel') if a.wine32 else ''}"
          f", {a.runs} runs of each program interleaved A B A B; "
          f"medians; ratio = median of the per-pair ratios linedraw/floor (range in brackets). "
          f"Screen polling resolution {wine['poll_resolution_ms']:.1f} ms; Space every "
          f"{wine['press_period_ms']:.0f} ms for the start-up-to-press figure. Settled client "
          f"areas of the two programs "
          f"{'identical' if wine['identical_client_areas'] else 'DIFFERENT'}. "
          f"Load average before the Wine runs: {wine.get('load_before', '?')}, after: "
          f"{os.getloadavg()[0]:.2f}.")
    print()
    print("| figure | linedraw | floor | ratio | target | |")
    print("|---|---|---|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
