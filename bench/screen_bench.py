# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the two screen benchmarks (wine_bench.py, x11_bench.py) measure with
alike: the window they expect, the Xlib and XTest calls they grab the screen
and press Space with, the scheduler's and the kernel's figures of a process,
and the polling loop.

Errors end the benchmark with a one-line message that starts with the
benchmark's name (`prog`)."""
import ctypes
import ctypes.util
import os
import sys
import time

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from form import AREA, FORM_CLIENT as CLIENT, LINE  # noqa: E402, F401

assert len(LINE) == 301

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

    def __init__(self, prog):
        self.prog = prog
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
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit(f"{prog}: cannot open the X display")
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
            sys.exit(f"{self.prog}: XGetImage failed")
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

    def poll_resolution_ms(self, poll_sleep):
        """The mean time between two looks at the screen while polling."""
        return 1e3 * self.grab_time / max(self.grabs, 1) + 1e3 * poll_sleep


def black_line_pixels(data, bpl):
    """How many of the line's pixels are black in a grab of the line's
    bounding box."""
    return sum(1 for px, py in LINE
               if not (data[py * bpl + 4 * px] or data[py * bpl + 4 * px + 1]
                       or data[py * bpl + 4 * px + 2]))


def cpu_ns(pid):
    """CPU time the process's threads have run, from the scheduler (ns)."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


def peak_kib(pid):
    """The process's peak resident memory (VmHWM), in KiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


class ScreenBench:
    """What both benchmarks do with the window once they know where its
    client area is (`origin`, screen coordinates)."""

    prog = None        # the benchmark's name, for its messages
    poll_sleep = None  # seconds between two looks at the screen while polling

    def __init__(self, args):
        self.args = args
        self.x = self.make_x()
        self.x.park_pointer()
        self.origin = None
        self.reference = {}
        self.load_before = harness.load_average()

    def make_x(self):
        return X(self.prog)

    def client_rect(self):
        return (self.origin[0], self.origin[1], *CLIENT)

    def client_shot(self):
        return self.x.grab(*self.client_rect())[0]

    def poll(self, proc, t0, done, what, between=None):
        """Seconds from `t0` until `done()`, calling `between()` between two
        looks; the benchmark ends if the program does or time runs out."""
        deadline = t0 + TIMEOUT
        while True:
            if done():
                return time.perf_counter() - t0
            if between:
                between()
            if proc.poll() is not None:
                sys.exit(f"{self.prog}: the program ended ({proc.returncode}) waiting for {what}")
            if time.perf_counter() > deadline:
                sys.exit(f"{self.prog}: timed out waiting for {what}")
            time.sleep(self.poll_sleep)

    def settle(self, what):
        """The client area once two shots 300 ms apart agree."""
        return harness.settle(self.client_shot, what, self.prog, TIMEOUT)
