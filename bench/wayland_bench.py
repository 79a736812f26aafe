#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Start-up, press latency and peak memory of the native linedraw on its
Wayland back end and the bare Wayland floor program, measured from the
compositor's frames. Run it under a private compositor
(tests/wayland/wayland-sandbox.sh); run-wayland-bench.sh does that.

    wayland_bench.py --a build/linux/src/linedraw --b floor_wayland --watcher frame_watch \\
        --input virtual_input --work DIR --runs 21 --out result.json
    wayland_bench.py --report result.json --sizes sizes.txt   (its table, in Markdown)

Both programs show the same window: "Form1", a 462x395 surface with the
compositor's title bar, a button with the focus; a press draws the 301
Bresenham pixels from the drawing area's (0, 0) to (300, 200) in black.
The compositor places both at the same spot.

Runs alternate A B B A, each a fresh process (the compositor stays up,
warmed by one unmeasured start of each). Per run:

  shown      from just before the process is started to the presentation
             time of the first frame whose client area equals the
             program's settled client area (taken in the warm-up start);
  press      in the settled window, Space held down, then from just before
             its release (the moment the button clicks) to the presentation
             time of the first frame in which all 301 pixels are black; one
             press a start;
  press_cpu_ms  CPU time of the program's process over the press, until it
             is back waiting with nothing left to read or send;
  peak_kib   VmHWM of the program, read after the press.

Frames are seen by frame_watch (bench/tools/frame_watch.c), which copies
each frame that changed the client area (wlr-screencopy with damage) and
gives the frame's own presentation time, so the figures carry no polling
delay; they are whole frames of the output (the script's output refreshes
at 1000 Hz). Input is a virtual keyboard on the compositor's seat
(tests/support/virtual_input.py): real keyboard input as far as the program
can tell.
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import harness  # noqa: E402
import idle  # noqa: E402
from PIL import Image  # noqa: E402
from screen_bench import AREA, LINE, TIMEOUT, cpu_ns, peak_kib  # noqa: E402
from sway import Sway, swaymsg  # noqa: E402
from virtual_input import VirtualInput  # noqa: E402

CLIENT = (462, 395)
PLACED_STABLE = 0.3


class Watcher:
    def __init__(self, exe, origin):
        self.proc = subprocess.Popen([exe, str(origin[0]), str(origin[1]), *map(str, CLIENT)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, line):
        """Sends a command; returns once its first copy is asked for."""
        self.proc.stdin.write(line + "\n")
        said = self.proc.stdout.readline().strip()
        if said != "armed":
            sys.exit(f"wayland_bench: the frame watcher said {said!r} to {line.split()[0]}")

    def frame(self):
        """The presentation time (monotonic, ns) of the frame that showed it."""
        said = self.proc.stdout.readline().split()
        if len(said) != 3 or said[0] != "frame":
            sys.exit(f"wayland_bench: the frame watcher said {said!r}")
        return int(said[1]) * 1_000_000_000 + int(said[2])

    def save(self, path):
        self.proc.stdin.write(f"save {path}\n")
        self.frame()
        with open(path, "rb") as f:
            return f.read()


class Bench:
    def __init__(self, args):
        self.args = args
        self.sway = Sway()
        self.input = VirtualInput(args.input)
        _, w, h, _ = self.sway.output()
        self.input.extent = (w, h)
        self.input.move(0, 0)
        self.origin = None
        self.watcher = None
        self.reference = {}
        self.load_before = harness.load_average()

    def view(self, proc):
        views = self.sway.views(proc.pid)
        return views[0] if views else None

    def wait(self, proc, what, done):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            got = done()
            if got:
                return got
            if proc.poll() is not None:
                sys.exit(f"wayland_bench: the program ended ({proc.returncode}) waiting for {what}")
            time.sleep(0.02)
        sys.exit(f"wayland_bench: timed out waiting for {what}")

    def ready(self, proc):
        """Once the window has the keyboard and the program waits, idle."""
        def focused():
            v = self.view(proc)
            f = self.sway.focused()
            return v and f and v["id"] == f["id"]
        self.wait(proc, "the keyboard", focused)
        if not idle.wait_idle(proc.pid, TIMEOUT):
            sys.exit("wayland_bench: the program did not settle")

    def stop(self, proc):
        proc.kill()
        proc.wait(timeout=TIMEOUT)
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline and self.sway.views(proc.pid):
            time.sleep(0.01)
        time.sleep(0.2)

    def warm_up(self, name, exe):
        proc = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        last, since = None, None

        def placed():
            nonlocal last, since
            v = self.view(proc)
            origin = Sway.client_origin(v) if v and v["visible"] else None
            now = time.monotonic()
            if origin != last:
                last, since = origin, now
            return origin if origin and now - since >= PLACED_STABLE else None
        origin = self.wait(proc, f"{name}'s window to be placed", placed)
        if self.origin is None:
            self.origin = origin
            self.watcher = Watcher(self.args.watcher, origin)
        elif origin != self.origin:
            sys.exit(f"wayland_bench: {name}'s client area is at {origin}, not {self.origin}")
        self.ready(proc)
        path = os.path.join(self.args.work, f"{name}.ppm")
        harness.settle(lambda: self.watcher.save(path), f"{name}'s window", "wayland_bench",
                       TIMEOUT)
        self.reference[name] = path
        self.stop(proc)

    def run(self, name, exe):
        self.watcher.ask(f"equal {self.reference[name]}")
        t0 = time.monotonic_ns()
        proc = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = (self.watcher.frame() - t0) / 1e9
        self.ready(proc)
        self.input.keydown("space")
        idle.wait_idle(proc.pid, TIMEOUT)
        points = " ".join(f"{AREA[0] + x} {AREA[1] + y}" for x, y in LINE)
        self.watcher.ask(f"black {len(LINE)} {points}")
        c0 = cpu_ns(proc.pid)
        t1 = time.monotonic_ns()
        self.input.keyup("space")
        press = (self.watcher.frame() - t1) / 1e9
        idle.wait_idle(proc.pid, TIMEOUT)
        cpu = (cpu_ns(proc.pid) - c0) / 1e6
        peak = peak_kib(proc.pid)
        self.stop(proc)
        return {"shown": shown, "press": press, "press_cpu_ms": cpu, "peak_kib": peak}

    def main(self):
        progs = {"linedraw": self.args.a, "floor": self.args.b}
        for name, exe in progs.items():
            self.warm_up(name, exe)
        # frame_watch's pictures are PPM files.
        pixels = [Image.open(self.reference[name]).convert("RGB").tobytes() for name in progs]
        print(f"client origin {self.origin}", flush=True)
        result = harness.native_result(
            "wayland_bench", progs, pixels, CLIENT[0], 3, self.args.runs, self.run, self.load_before,
            lambda: {"refresh_mhz": [o for o in swaymsg("-t", "get_outputs")
                                     if o.get("active")][0]["current_mode"]["refresh"]})
        harness.write(self.args.out, result)
        self.input.close()


FIGURES = harness.native_figures("start-up: process start → first whole frame (ms)",
                                  "press → the frame with all 301 pixels (ms)")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--a", help="the native linedraw")
    p.add_argument("--b", help="the floor program")
    p.add_argument("--watcher", help="bench/tools/frame_watch, built")
    p.add_argument("--input", help="the Wayland suite's virtual_input, built")
    p.add_argument("--work", help="a folder for the reference pictures")
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--out", help="the raw result (JSON) to write")
    p.add_argument("--sizes", help="with --report: the sizes file run-wayland-bench.sh writes")
    harness.command_line(
        p, ("a", "b", "watcher", "input", "work", "out"), lambda args: Bench(args).main(),
        lambda r, args: harness.native_table(
            r, args.sizes, FIGURES, "bench/run-wayland-bench.sh",
            output=f"; the compositor's output at {r['refresh_mhz'] / 1000:g} Hz"),
        ("sizes",))


if __name__ == "__main__":
    main()
