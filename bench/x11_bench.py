#!/usr/bin/env python3
"""Start-up, press latency and peak memory of the native X11 linedraw and
the Xlib floor program, measured from the X screen. Run it on a private
screen with a window manager (tests/x11/x11-sandbox.sh); run-x11-bench.sh
does that.

    x11_bench.py --a build/x11/src/linedraw --b floor_x11 --runs 21 --out result.json

Both programs show the same window: "Form1" at (520, 280) with a 462x395
client area, a button with the focus; a press draws the 301 Bresenham pixels
from the drawing area's (0, 0) to (300, 200) in black, each pixel its own
XDrawPoint and XFlush.

Runs alternate A B A B, each a fresh process (the X server and the window
manager stay up, warmed by one unmeasured start of each). Per run:

  shown      from just before the process is started to the first
             screenshot whose client area equals the program's settled
             client area (taken once in the warm-up start);
  press      in the settled window, from the release of Space (the moment
             the button clicks) to the first screenshot in which all 301
             pixels are black; the median of PRESSES_PER_START presses, the
             line wiped between them by an exposure of the client area
             (XClearArea from this process) and the screen back to the
             settled window first;
  press_cpu_ms  CPU time of the program's process over the same interval
             (scheduler statistics), median over the presses;
  peak_kib   VmHWM of the program, read after the presses.

Screenshots are XGetImage calls of just the region looked at, back to back
with POLL_SLEEP between them; their mean duration is the polling resolution.
Input is XTest key events: real keyboard input as far as the program can tell.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from screen import bresenham  # noqa: E402

AREA = (13, 16, 437, 291)
CLIENT = (462, 395)
LINE = bresenham(0, 0, 300, 200)
assert len(LINE) == 301

PRESSES_PER_START = 5
POLL_SLEEP = 0.0005
TIMEOUT = 20.0


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class X:
    """The few Xlib and XTest calls needed, through ctypes (fast enough to
    poll with, unlike a protocol library written in Python)."""

    ZPixmap = 2
    AllPlanes = ctypes.c_ulong(0xFFFFFFFF)

    def __init__(self):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x = self.xlib
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                   ctypes.c_int]
        x.XClearArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("x11_bench: cannot open the X display")
        # Windows come and go while they are looked for: an error about one
        # that has just gone is no reason to stop.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore_errors = handler(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self.ignore_errors)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.space = x.XKeysymToKeycode(self.dpy, 0x20)
        self.grabs = 0
        self.grab_time = 0.0

    def grab(self, left, top, width, height):
        """(bytes, bytes per line) of a screen rectangle, 4 bytes B G R X a pixel."""
        t = time.perf_counter()
        img = self.xlib.XGetImage(self.dpy, self.root, left, top, width, height,
                                  self.AllPlanes, self.ZPixmap)
        if not img:
            sys.exit("x11_bench: XGetImage failed")
        im = img.contents
        assert im.bits_per_pixel == 32, im.bits_per_pixel
        data = ctypes.string_at(im.data, im.bytes_per_line * height)
        bpl = im.bytes_per_line
        self.xlib.XDestroyImage(img)
        self.grab_time += time.perf_counter() - t
        self.grabs += 1
        return data, bpl

    def park_pointer(self):
        self.xlib.XWarpPointer(self.dpy, 0, self.root, 0, 0, 0, 0, 0, 0)
        self.xlib.XSync(self.dpy, 0)

    def key(self, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.space, 1 if down else 0, 0)
        self.xlib.XFlush(self.dpy)

    def windows(self, parent):
        root, par = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.dpy, parent, ctypes.byref(root), ctypes.byref(par),
                                    ctypes.byref(children), ctypes.byref(n)):
            return []
        out = [children[i] for i in range(n.value)]
        if children:
            self.xlib.XFree(children)
        return out

    def name(self, window):
        name = ctypes.c_char_p()
        if not self.xlib.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return None
        value = name.value.decode("latin-1")
        self.xlib.XFree(name)
        return value

    def find(self, title):
        """A window named `title` among the root's children and theirs (a
        window manager puts clients into frames)."""
        for top in self.windows(self.root):
            for w in [top] + self.windows(top):
                if self.name(w) == title:
                    return w
        return None

    def origin(self, window):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.xlib.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x),
                                        ctypes.byref(y), ctypes.byref(child))
        return (x.value, y.value)

    def expose(self, window):
        """Clears the window to its background and exposes it, as the server
        does when something that covered it goes away."""
        self.xlib.XClearArea(self.dpy, window, 0, 0, 0, 0, 1)
        self.xlib.XFlush(self.dpy)


class Bench:
    def __init__(self, args):
        self.args = args
        self.x = X()
        self.x.park_pointer()
        self.origin = None
        self.reference = {}
        self.load_before = round(os.getloadavg()[0], 2)

    def client_rect(self):
        return (self.origin[0], self.origin[1], *CLIENT)

    def client_shot(self):
        return self.x.grab(*self.client_rect())[0]

    def line_complete(self):
        # The last pixel first: the server draws in request order, so while
        # it is missing the line is not complete; then all of them.
        lx, ly = self.origin[0] + AREA[0], self.origin[1] + AREA[1]
        data, _ = self.x.grab(lx + 300, ly + 200, 1, 1)
        if data[0] or data[1] or data[2]:
            return False
        data, bpl = self.x.grab(lx, ly, 301, 201)
        return all(not (data[py * bpl + 4 * px] or data[py * bpl + 4 * px + 1]
                        or data[py * bpl + 4 * px + 2]) for px, py in LINE)

    def launch(self, exe):
        t0 = time.perf_counter()
        proc = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return proc, t0

    def stop(self, proc):
        proc.kill()
        proc.wait(timeout=TIMEOUT)
        # The window is gone from the screen before the next start.
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline and self.x.find("Form1"):
            time.sleep(0.01)
        time.sleep(0.2)

    def cpu_ns(self, pid):
        total = 0
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
        except OSError:
            pass
        return total

    def peak_kib(self, proc):
        with open(f"/proc/{proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def poll(self, proc, t0, done, what):
        deadline = t0 + TIMEOUT
        while True:
            if done():
                return time.perf_counter() - t0
            if proc.poll() is not None:
                sys.exit(f"x11_bench: the program ended ({proc.returncode}) waiting for {what}")
            if time.perf_counter() > deadline:
                sys.exit(f"x11_bench: timed out waiting for {what}")
            time.sleep(POLL_SLEEP)

    def settle(self, what):
        last = self.client_shot()
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline:
            time.sleep(0.3)
            now = self.client_shot()
            if now == last:
                return now
            last = now
        sys.exit(f"x11_bench: {what} did not settle")

    def window(self, proc):
        deadline = time.perf_counter() + TIMEOUT
        while time.perf_counter() < deadline:
            w = self.x.find("Form1")
            if w:
                return w
            if proc.poll() is not None:
                sys.exit(f"x11_bench: the program ended ({proc.returncode})")
            time.sleep(0.02)
        sys.exit("x11_bench: no window titled Form1 appeared")

    def warm_up(self, name, exe):
        proc, _ = self.launch(exe)
        origin = self.x.origin(self.window(proc))
        time.sleep(0.5)
        if self.origin is None:
            self.origin = origin
        elif origin != self.origin:
            sys.exit(f"x11_bench: {name}'s client area is at {origin}, not {self.origin}")
        self.reference[name] = self.settle(name)
        self.stop(proc)

    def run(self, name, exe):
        ref = self.reference[name]
        proc, t0 = self.launch(exe)
        shown = self.poll(proc, t0, lambda: self.client_shot() == ref, "the window")
        window = self.window(proc)
        presses, cpu = [], []
        for i in range(PRESSES_PER_START):
            if i:
                self.x.expose(window)
                self.poll(proc, time.perf_counter(), lambda: self.client_shot() == ref, "the repaint")
                time.sleep(0.05)
            self.x.key(True)
            time.sleep(0.03)
            c0 = self.cpu_ns(proc.pid)
            self.x.key(False)
            t1 = time.perf_counter()
            presses.append(self.poll(proc, t1, self.line_complete, "the line"))
            cpu.append((self.cpu_ns(proc.pid) - c0) / 1e6)
        time.sleep(0.1)
        peak = self.peak_kib(proc)
        self.stop(proc)
        return {"shown": shown, "press": statistics.median(presses), "presses": presses,
                "press_cpu_ms": statistics.median(cpu), "peak_kib": peak}

    def main(self):
        progs = [("linedraw", self.args.a), ("floor", self.args.b)]
        for name, exe in progs:
            self.warm_up(name, exe)
        same = self.reference["linedraw"] == self.reference["floor"]
        print(f"client origin {self.origin}; settled client areas "
              f"{'identical' if same else 'DIFFER'}", flush=True)
        runs = {name: [] for name, _ in progs}
        for i in range(self.args.runs):
            # Alternate which goes first, so neither always follows the other.
            for name, exe in (progs if i % 2 == 0 else progs[::-1]):
                runs[name].append(self.run(name, exe))
            print(f"run {i + 1}/{self.args.runs}: " + "; ".join(
                f"{n} shown {runs[n][-1]['shown'] * 1e3:.1f} ms "
                f"press {runs[n][-1]['press'] * 1e3:.2f} ms peak {runs[n][-1]['peak_kib']} KiB"
                for n, _ in progs), flush=True)
        result = {
            "load_before": self.load_before,
            "load_after": round(os.getloadavg()[0], 2),
            "runs": runs,
            "identical_client_areas": same,
            "poll_resolution_ms": 1e3 * self.x.grab_time / max(self.x.grabs, 1) + 1e3 * POLL_SLEEP,
            "summary": summarise(runs),
        }
        with open(self.args.out, "w") as f:
            json.dump(result, f, indent=1)
        for key, s in result["summary"].items():
            print(f"{key}: linedraw {s['linedraw']:.4g}, floor {s['floor']:.4g}, "
                  f"ratio {s['ratio']:.3f} (pairs {s['ratio_min']:.3f}..{s['ratio_max']:.3f}, "
                  f"linedraw slower in {s['slower']} of {len(runs['linedraw'])})")


def summarise(runs):
    out = {}
    for key in ("shown", "press", "press_cpu_ms", "peak_kib"):
        a = [r[key] for r in runs["linedraw"]]
        b = [r[key] for r in runs["floor"]]
        ratios = [x / y if y else float("nan") for x, y in zip(a, b)]
        scale = 1e3 if key in ("shown", "press") else 1  # times in ms
        out[key] = {"linedraw": statistics.median(a) * scale,
                    "floor": statistics.median(b) * scale,
                    "ratio": statistics.median(ratios),
                    "ratio_min": min(ratios), "ratio_max": max(ratios),
                    "slower": sum(1 for r in ratios if r > 1)}
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--a", required=True, help="the native linedraw")
    p.add_argument("--b", required=True, help="the floor program")
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--out", required=True)
    Bench(p.parse_args()).main()


if __name__ == "__main__":
    main()
