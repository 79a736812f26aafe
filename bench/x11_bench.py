#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Start-up, press latency and peak memory of the native X11 linedraw and
the Xlib floor program, measured from the X screen. Run it on a private
screen with a window manager (tests/x11/x11-sandbox.sh); run-x11-bench.sh
does that.

    x11_bench.py --a build/linux/src/linedraw --b floor_x11 --runs 21 --out result.json
    x11_bench.py --report result.json --sizes sizes.txt      (its table, in Markdown)

Both programs show the same window: "Form1" at (520, 280) with a 462x395
client area, a button with the focus; a press draws the 301 Bresenham pixels
from the drawing area's (0, 0) to (300, 200) in black, each pixel its own
XDrawPoint and XFlush.

Runs alternate A B, B A, each a fresh process (the X server and the window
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

Nothing is read from the screen before the window is placed: the warm-up
start waits until the window manager has reparented the window into its
frame, set _NET_FRAME_EXTENTS (when it supports that), the window is
viewable and its position has stayed the same over PLACED_STABLE; only
then are the client area's origin and its settled picture taken.

Screenshots are XGetImage calls of just the region looked at, back to back
with POLL_SLEEP between them; their mean duration is the polling resolution.
Input is XTest key events: real keyboard input as far as the program can tell.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import screen_bench  # noqa: E402
from screen_bench import AREA, CLIENT, LINE, TIMEOUT, ScreenBench, cpu_ns, peak_kib  # noqa: E402

PRESSES_PER_START = 5
POLL_SLEEP = 0.0005
# How long the placed window's origin must stay put before it is read.
PLACED_STABLE = 0.3


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class X(screen_bench.X):
    """The shared calls, and those that find the program's window and
    expose it."""

    def __init__(self, prog):
        super().__init__(prog)
        x = self.xlib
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
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        self.frame_extents = x.XInternAtom(self.dpy, b"_NET_FRAME_EXTENTS", 0)
        # Whether the window manager sets _NET_FRAME_EXTENTS (EWMH: it lists
        # what it supports in the root's _NET_SUPPORTED).
        supported = self.property(self.root, x.XInternAtom(self.dpy, b"_NET_SUPPORTED", 0))
        self.wm_sets_extents = self.frame_extents in (supported or [])
        # Windows come and go while they are looked for: an error about one
        # that has just gone is no reason to stop.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore_errors = handler(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self.ignore_errors)

    def property(self, window, atom):
        """The 32-bit items of a window's property (a list), or None if it
        has none."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        AnyPropertyType = 0
        if self.xlib.XGetWindowProperty(self.dpy, window, atom, 0, 4096, 0, AnyPropertyType,
                                        ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                                        ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            if not kind.value or fmt.value != 32:
                return None
            # Format 32 comes as C longs.
            items = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))
            return [items[i] & 0xFFFFFFFF for i in range(n.value)]
        finally:
            if data:
                self.xlib.XFree(data)

    def parent(self, window):
        root, par = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(par),
                                    ctypes.byref(children), ctypes.byref(n)):
            return None
        if children:
            self.xlib.XFree(children)
        return par.value

    def viewable(self, window):
        attrs = XWindowAttributes()
        if not self.xlib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return False
        IsViewable = 2
        return attrs.map_state == IsViewable

    def placed(self, window):
        """Whether the window manager is done with a new window: reparented
        into its frame, the frame's extents set (if it sets them), mapped."""
        return (self.parent(window) not in (None, self.root)
                and (not self.wm_sets_extents
                     or self.property(window, self.frame_extents) is not None)
                and self.viewable(window))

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


class Bench(ScreenBench):
    prog = "x11_bench"
    poll_sleep = POLL_SLEEP

    def make_x(self):
        return X(self.prog)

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

    def placed_origin(self, proc, name):
        """The client area's origin once the window manager has framed and
        placed the window and it has stayed put for PLACED_STABLE."""
        deadline = time.perf_counter() + TIMEOUT
        last, since = None, None
        while time.perf_counter() < deadline:
            if proc.poll() is not None:
                sys.exit(f"x11_bench: {name} ended ({proc.returncode}) before it was placed")
            w = self.x.find("Form1")
            if w and self.x.placed(w):
                origin = self.x.origin(w)
                now = time.perf_counter()
                if origin != last:
                    last, since = origin, now
                elif now - since >= PLACED_STABLE:
                    return origin
            else:
                last, since = None, None
            time.sleep(0.02)
        sys.exit(f"x11_bench: {name}'s window was not framed and placed by the window manager "
                 f"within {TIMEOUT:.0f} s (last origin {last}; the window manager "
                 f"{'sets' if self.x.wm_sets_extents else 'does not set'} _NET_FRAME_EXTENTS)")

    def warm_up(self, name, exe):
        proc, _ = self.launch(exe)
        origin = self.placed_origin(proc, name)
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
            c0 = cpu_ns(proc.pid)
            self.x.key(False)
            t1 = time.perf_counter()
            presses.append(self.poll(proc, t1, self.line_complete, "the line"))
            cpu.append((cpu_ns(proc.pid) - c0) / 1e6)
        time.sleep(0.1)
        peak = peak_kib(proc.pid)
        self.stop(proc)
        return {"shown": shown, "press": statistics.median(presses), "presses": presses,
                "press_cpu_ms": statistics.median(cpu), "peak_kib": peak}

    def main(self):
        progs = {"linedraw": self.args.a, "floor": self.args.b}
        for name, exe in progs.items():
            self.warm_up(name, exe)
        print(f"client origin {self.origin}", flush=True)
        result = harness.native_result(
            self.prog, progs, [self.reference[name] for name in progs], CLIENT[0], 4,
            self.args.runs, self.run, self.load_before,
            lambda: {"poll_resolution_ms": self.x.poll_resolution_ms(POLL_SLEEP)})
        harness.write(self.args.out, result)


FIGURES = harness.native_figures("start-up: process start → window shown (ms)",
                                  "press → all 301 pixels on screen (ms)")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--a", help="the native linedraw")
    p.add_argument("--b", help="the floor program")
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--out", help="the raw result (JSON) to write")
    p.add_argument("--sizes", help="with --report: the sizes file run-x11-bench.sh writes")
    harness.command_line(
        p, ("a", "b", "out"), lambda args: Bench(args).main(),
        lambda r, args: harness.native_table(
            r, args.sizes, FIGURES, "bench/run-x11-bench.sh",
            polling=f" Screen polling resolution {r['poll_resolution_ms']:.2f} ms."),
        ("sizes",))


if __name__ == "__main__":
    main()
