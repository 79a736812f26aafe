#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Start-up, press latency and peak memory of two Windows programs under Wine,
measured from the X screen. Run it inside tests/e2e/wine-sandbox.sh (private
Xvfb, private prefix, virtual desktop with screen coordinates = Win32 screen
coordinates); run-bench.sh does that.

    wine_bench.py --a linedraw.exe --b floor.exe --where where.exe --runs 15 --out result.json
    wine_bench.py --report result.json [--report32 result32.json] --host host.json \\
        --sizes sizes.txt                              (run-bench.sh's table, in Markdown)

Both programs must show the same window: "Form1" with a 462x395 client area,
a 437x291 drawing area at (13, 16) and a button with the focus; a press draws
the 301 Bresenham pixels from area (0, 0) to (300, 200) in black.

Each run starts a fresh process of the program (the Wine server and desktop
stay up, warmed by one unmeasured start of each program) and kills it at the
end. Runs alternate A B A B. What is measured, per run:

  shown      process start (just before the loader is started) to the first
             screenshot whose whole client area equals the program's settled
             client area (taken once in the warm-up start);
  ready      process start to the first screenshot holding the whole line,
             while Space is pressed and released every PRESS_PERIOD from the
             process start on: the first moment the button is taking presses,
             plus one press's latency, give or take one period. Made in a
             start of its own, because the presses change what the screen
             shows while the window comes up;
  press      after the window has settled, the release of Space (the moment
             the button clicks) to the first screenshot holding the whole
             line; the median of PRESSES_PER_START presses, the line wiped
             between them by a repaint of the client area ("where.exe
             erase") and the screen back to the settled window;
  press_cpu_ms, press_server_cpu_ms
             CPU time (scheduler statistics of every thread) that the
             program's process and the Wine server spent from the release
             of Space to the complete line, median over the presses;
  peak_kib   VmHWM of the Wine process hosting the program, read after the
             presses.

Screenshots are XGetImage calls of just the region looked at (the client area,
or the line's bounding box), taken back to back with POLL_SLEEP between them;
their mean duration is reported as the polling resolution.

Input is XTest key events sent to the X server, which Wine reads as real
keyboard input; the pointer is parked at the screen's corner, off the window.
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from screen_bench import (AREA, LINE, TIMEOUT, ScreenBench, black_line_pixels,  # noqa: E402
                          cpu_ns, peak_kib)

PRESSES_PER_START = 5
PRESS_PERIOD = 0.020   # Space down, 10 ms, up, 10 ms
POLL_SLEEP = 0.001
# The figures summarised, and those of them that are times.
KEYS = ("shown", "ready", "press", "press_cpu_ms", "press_server_cpu_ms", "peak_kib")
TIMES = ("shown", "ready", "press")


class Bench(ScreenBench):
    prog = "wine_bench"
    poll_sleep = POLL_SLEEP

    # -- geometry ------------------------------------------------------------

    def line_rect(self):
        return (self.origin[0] + AREA[0], self.origin[1] + AREA[1], 301, 201)

    def line_complete(self):
        data, bpl = self.x.grab(*self.line_rect())
        for px, py in LINE:
            i = py * bpl + 4 * px
            if data[i] or data[i + 1] or data[i + 2]:
                return False
        return True

    def line_pixels_black(self):
        return black_line_pixels(*self.x.grab(*self.line_rect()))

    # -- processes -----------------------------------------------------------

    def launch(self, exe):
        t0 = time.perf_counter()
        proc = subprocess.Popen([self.args.wine, exe], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        return proc, t0

    def stop(self, proc):
        proc.kill()
        proc.wait(timeout=TIMEOUT)
        # The window is gone from the screen before the next start.
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline:
            if self.origin is None or self.client_shot() not in self.reference.values():
                if self.origin is None or self.line_pixels_black() < 301:
                    break
            time.sleep(0.02)
        time.sleep(0.3)

    def wineserver_pid(self):
        """The Wine server of this session's prefix (others may be running)."""
        prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open(f"/proc/{pid}/comm") as f:
                        if not f.read().startswith("wineserver"):
                            continue
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        if prefix in f.read().split(b"\0"):
                            return int(pid)
                except OSError:
                    pass
        return None

    def where(self):
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline:
            r = subprocess.run([self.args.wine, self.args.where], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
            if r.returncode == 0 and r.stdout.split():
                v = list(map(int, r.stdout.split()))
                return (v[0], v[1]), tuple(v[2:5])
            time.sleep(0.2)
        sys.exit("wine_bench: no window titled Form1 appeared")

    def warm_up(self, name, exe):
        proc, _ = self.launch(exe)
        origin, face = self.where()
        if self.origin is None:
            self.origin, self.face = origin, face
        elif origin != self.origin:
            sys.exit(f"wine_bench: {name}'s client area is at {origin}, not {self.origin}")
        self.reference[name] = self.settle(name)
        self.stop(proc)

    # -- the measurements ----------------------------------------------------

    def erase(self, proc, ref):
        """The line wiped by a repaint of the client area; back to `ref`."""
        subprocess.run([self.args.wine, self.args.where, "erase"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        self.poll(proc, time.perf_counter(), lambda: self.client_shot() == ref, "the repaint")

    def run_shown_press(self, name, exe):
        ref = self.reference[name]
        proc, t0 = self.launch(exe)
        shown = self.poll(proc, t0, lambda: self.client_shot() == ref, "the window")
        self.settle(name)
        presses, cpu, server_cpu = [], [], []
        server = self.wineserver_pid()
        for i in range(PRESSES_PER_START):
            if i:
                self.erase(proc, ref)
                time.sleep(0.1)
            self.x.key(True)
            time.sleep(0.030)
            c0, s0 = cpu_ns(proc.pid), cpu_ns(server)
            self.x.key(False)
            t1 = time.perf_counter()
            presses.append(self.poll(proc, t1, self.line_complete, "the line"))
            cpu.append((cpu_ns(proc.pid) - c0) / 1e6)
            server_cpu.append((cpu_ns(server) - s0) / 1e6)
        time.sleep(0.2)
        peak = peak_kib(proc.pid)
        self.stop(proc)
        return {"shown": shown, "press": statistics.median(presses), "presses": presses,
                "press_cpu_ms": statistics.median(cpu),
                "press_server_cpu_ms": statistics.median(server_cpu), "peak_kib": peak}

    def run_ready(self, name, exe):
        proc, t0 = self.launch(exe)
        state = {"next": t0, "down": False}

        def hammer():
            now = time.perf_counter()
            if now >= state["next"]:
                state["down"] = not state["down"]
                self.x.key(state["down"])
                state["next"] = now + PRESS_PERIOD / 2
        ready = self.poll(proc, t0, self.line_complete, "the line while pressing", hammer)
        if state["down"]:
            self.x.key(False)
        self.stop(proc)
        return {"ready": ready}

    def main(self):
        progs = {"linedraw": self.args.a, "floor": self.args.b}
        for name, exe in progs.items():
            self.warm_up(name, exe)
        same = self.reference["linedraw"] == self.reference["floor"]
        print(f"client origin {self.origin}, button face {self.face}; "
              f"settled client areas {'identical' if same else 'DIFFER'}", flush=True)
        # Each round: both programs' starts with presses, then both starts
        # pressed from the start on; the same order every round.
        runs = harness.measure(progs, self.args.runs,
                               [lambda name: self.run_shown_press(name, progs[name]),
                                lambda name: self.run_ready(name, progs[name])],
                               alternate=False, progress=lambda i, runs: harness.print_round(
                                   i, self.args.runs, runs, [("shown", 0), ("ready", 0), ("press", 1)]))
        result = {
            "load_before": self.load_before,
            "runs": runs,
            "identical_client_areas": same,
            "poll_resolution_ms": self.x.poll_resolution_ms(POLL_SLEEP),
            "press_period_ms": PRESS_PERIOD * 1e3,
            "summary": harness.summarise(runs, KEYS, TIMES),
        }
        harness.write(self.args.out, result)
        harness.print_summary(result["summary"], self.args.runs)


# The table's rows from the Wine runs, and from those of the 32-bit builds.
FIGURES = [harness.Figure("shown", "start-up: process start → window shown (ms)", 1, "≤ 1.10×", 1.10),
           harness.Figure("ready", "start-up: process start → button takes a press (ms)", 1,
                          "≤ 1.10×", 1.10),
           harness.Figure("press", "press → all 301 pixels on screen (ms)", 1, "≤ 1.10×", 1.10),
           harness.Figure("press_cpu_ms", "press: CPU time of the program's process (ms)", 2),
           harness.Figure("press_server_cpu_ms", "press: CPU time of the Wine server (ms)", 2)]
FIGURES_32 = [("shown", "start-up → window shown"), ("ready", "start-up → takes a press"),
              ("press", "press → all 301 pixels on screen")]
PEAK = harness.Figure("peak_kib", "peak memory under Wine, VmHWM (KiB)", 0)
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL", "MSVCRT.DLL",
               "ADVAPI32.DLL"}


def host_ns_per_pixel(path):
    """Median CPU time of one line / 301, per benchmark. CPU time rather than
    wall time: the machine is shared, and a preempted iteration's wall time
    says nothing about DrawLine."""
    out = {}
    for b in harness.read(path)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            out[b["run_name"]] = b["cpu_time"] * unit / 301
    return out


def qemu_version():
    """The qemu-user that runs 32-bit programs here, or None where the
    kernel runs them itself."""
    for entry in glob.glob("/proc/sys/fs/binfmt_misc/*"):
        try:
            with open(entry) as f:
                text = f.read()
        except OSError:
            continue
        if "enabled" in text and "magic 7f454c4601010100000000000000000002000300" in text:
            interp = next(ln.split()[1] for ln in text.splitlines() if ln.startswith("interpreter "))
            out = subprocess.run([interp, "--version"], capture_output=True, text=True).stdout
            return out.splitlines()[0] if out else interp
    return None


def report(wine, wine32, host, sizes_path):
    """run-bench.sh's table (markdown): the Wine runs (and those of the
    32-bit builds, or None), the host benchmark's JSON, the sizes file
    ("name arch bytes dlls..." a line)."""
    n = harness.rounds_of(wine)
    hosts = host_ns_per_pixel(host)
    sizes = {}
    with open(sizes_path) as f:
        for line in f:
            name, arch, size, *dlls = line.split()
            sizes[(name, arch)] = (int(size), dlls)

    def kib(b):
        return f"{b / 1024:.1f} KiB ({b} B)"

    def judged(summary, figures):
        return harness.figure_rows(summary, figures, n, slower=None, unjudged="—")

    summary = harness.summarise(wine["runs"], KEYS, TIMES)
    rows = judged(summary, FIGURES)
    if wine32:
        emulated = "" if qemu_version() is None else ", emulated"
        rows += judged(harness.summarise(wine32["runs"], KEYS, TIMES),
                       [harness.Figure(key, f"32-bit{emulated}: {label} (ms)", 1, "≤ 1.10×", 1.10)
                        for key, label in FIGURES_32])
    rows += judged(summary, [PEAK])
    for arch in ("win32", "win64"):
        a, b = sizes[("linedraw", arch)][0], sizes[("floor", arch)][0]
        rows.append(harness.row([f"size, stripped, {arch}", kib(a), kib(b), f"{a / b:.2f}",
                                 "≤ 256 KiB", harness.met(a <= 256 * 1024)]))
    for arch in ("win32", "win64"):
        dlls = sizes[("linedraw", arch)][1]
        system = all(d.upper() in SYSTEM_DLLS for d in dlls)
        rows.append(harness.row([f"imports, {arch}", " ".join(dlls),
                                 " ".join(sizes[("floor", arch)][1]), "—", "system DLLs only",
                                 harness.met(system)]))
    plain = hosts["PlainLoop"]
    for name, label, target in [("headless", "headless", "≤ 3×"), ("counting", "counting", "(≤ 3×)")]:
        v = hosts[f"DrawLine/{name}"]
        rows.append(harness.row([f"host DrawLine, {label} canvas (CPU ns/pixel)", f"{v:.2f}",
                                 f"{plain:.2f} (plain loop)", f"{v / plain:.2f}", target,
                                 harness.met(v / plain <= 3)]))
    under32 = ("; 32-bit rows under `/usr/lib/wine/wine` through " + (qemu_version() or "the kernel")
               if wine32 else "")
    return "\n".join([
        f"Made by `bench/run-bench.sh {n}` on {time.strftime('%Y-%m-%d %H:%M %Z')}, "
        f"tree {harness.tree('describe', '--always', '--dirty')}, {os.cpu_count()} cores. Wine "
        f"figures: 64-bit builds under `/usr/lib/wine/wine64`{under32}, {n} runs of each program "
        f"interleaved A B A B; medians; ratio = median of the per-pair ratios linedraw/floor "
        f"(range in brackets). Screen polling resolution {wine['poll_resolution_ms']:.1f} ms; "
        f"Space every {wine['press_period_ms']:.0f} ms for the start-up-to-press figure. Settled "
        f"client areas of the two programs "
        f"{'identical' if wine['identical_client_areas'] else 'DIFFERENT'}. Load average before "
        f"the Wine runs: {wine.get('load_before', '?')}, after: {os.getloadavg()[0]:.2f}.",
        "",
        harness.header(["figure", "linedraw", "floor", "ratio", "target", ""]),
        *rows])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--a", help="linedraw.exe")
    p.add_argument("--b", help="the floor program")
    p.add_argument("--where", help="the window locator")
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--out", help="the raw result (JSON) to write")
    p.add_argument("--wine", default=os.environ.get("E2E_WINE", "/usr/lib/wine/wine64"))
    p.add_argument("--report32", metavar="JSON", help="with --report: the 32-bit builds' result")
    p.add_argument("--host", help="with --report: the host benchmark's JSON")
    p.add_argument("--sizes", help="with --report: the sizes file")
    harness.command_line(
        p, ("a", "b", "where", "out"), lambda args: Bench(args).main(),
        lambda r, args: report(r, harness.read(args.report32) if args.report32 else None,
                               args.host, args.sizes),
        ("host", "sizes"))


if __name__ == "__main__":
    main()
