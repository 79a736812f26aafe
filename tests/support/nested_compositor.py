# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""A desktop's Wayland compositor run nested: its output is a window on a
private X server (Xvfb), so the suite reaches it as a user at that screen
would, with the X server's pointer and keyboard (xdotool) and a picture of
the X screen; nothing of the compositor's own is needed for either.

A driver of the desktops group (tests/wayland/test_wayland.py, Desktop)
subclasses it with what its compositor needs to start. Every coordinate
here is in the output's device pixels, its top left corner (0, 0).

    driver.start(folder)       the X server, then the compositor; returns
                               the environment for the program (its
                               WAYLAND_DISPLAY, no DISPLAY)
    driver.stop()
    driver.grab()              the output, a PIL RGB image in device pixels
    driver.move(x, y), .mousedown(), .mouseup(), .keydown(name), .keyup(name)
    driver.rest()              the pointer in the output's corner, on no window
    driver.scale120            the output's scale in 120ths
    driver.close(client), .maximize(), .window_shown()
                               the compositor's close and maximise, and
                               what it does to a main window once shown
"""
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

TIMEOUT = 20.0


def blank_cursor_theme(folder, name):
    """A cursor theme called `name` in `folder`/icons whose every cursor is
    one transparent pixel; returns the folder for XCURSOR_PATH. The
    program's pointer over its window comes from it, so that screenshots
    taken with the pointer on the button show the button alone."""
    cursors = os.path.join(folder, "icons", name, "cursors")
    os.makedirs(cursors, exist_ok=True)
    # An Xcursor file: its header, one table entry, one 1 x 1 image of
    # nominal size 24, transparent.
    header = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
    toc = struct.pack("<III", 0xFFFD0002, 24, 28)
    image = struct.pack("<IIIIIIIIII", 36, 0xFFFD0002, 24, 1, 1, 1, 0, 0, 0, 0)
    with open(os.path.join(cursors, "left_ptr"), "wb") as f:
        f.write(header + toc + image)
    for alias in ("default", "arrow", "top_left_arrow", "pointer", "hand1", "hand2", "text", "xterm"):
        os.symlink("left_ptr", os.path.join(cursors, alias))
    return os.path.join(folder, "icons")


class NestedCompositor:
    name = None          # as the group names it: "mutter", "kwin"
    frame = None         # who draws the window's frame: "libdecor" or "compositor"
    # What the compositor lacks, each with why a check leaves it out.
    lacks = {}
    # The output, in logical pixels: room for the window and its frame, and
    # few pixels for the CPU to draw at scale 2 (mutter wants a mode of at
    # least 1600 x 960 there).
    OUTPUT = (800, 480)

    def __init__(self, scale):
        self.scale = scale
        self.scale120 = round(scale * 120)
        self.procs = []
        self.env = None

    # -- what a driver gives -------------------------------------------------

    def command(self, folder, socket):
        """The compositor's command line and its extra environment."""
        raise NotImplementedError

    def close(self, client):
        """Asks the compositor to close the window whose client area is
        `client` (left, top, width, height), as its close button does."""
        left, top, width, _ = client
        # Both frames' close button ends the title bar, whose middle is
        # 13 logical pixels above the client area.
        self.click(left + width - round(17 * self.scale), top - round(13 * self.scale))

    def maximize(self):
        """The keyboard's maximise for the focused window."""
        raise NotImplementedError

    def window_shown(self):
        """Called once a new main window is on the screen."""

    # -- running it ----------------------------------------------------------

    def device(self, v):
        return (v * self.scale120 + 60) // 120

    def start(self, folder):
        w, h = (self.device(v) for v in self.OUTPUT)
        display_file = os.path.join(folder, "display")
        with open(display_file, "w") as fd, open(os.path.join(folder, "xvfb.log"), "w") as log:
            self.procs.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0", f"{w + 64}x{h + 64}x24",
                 "-nolisten", "tcp", "-noreset"], pass_fds=(fd.fileno(),), stdout=log, stderr=log))
        deadline = time.monotonic() + TIMEOUT
        while not open(display_file).read().strip():
            self.check_running("Xvfb", deadline, folder, "xvfb.log")
        self.display = ":" + open(display_file).read().strip()
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        cursors = blank_cursor_theme(folder, "Adwaita")
        socket = f"linedraw-{self.name}"
        argv, extra = self.command(folder, socket)
        env = {**os.environ, "DISPLAY": self.display, "XDG_RUNTIME_DIR": runtime, "HOME": folder,
               "XCURSOR_PATH": cursors, "XCURSOR_THEME": "Adwaita", "GSETTINGS_BACKEND": "memory",
               **extra}
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(folder, "compositor.log"), "w")
        self.procs.append(subprocess.Popen(argv, env=env, stdout=log, stderr=log))
        self.log = os.path.join(folder, "compositor.log")
        # Up once its socket is made and its output is on the X screen.
        while not (os.path.exists(os.path.join(runtime, socket)) and self.output_window()):
            self.check_running(self.name, deadline, folder, "compositor.log")
        # The keys go to the output's window whatever the pointer is over.
        self.xdotool("windowfocus", "--sync", self.output_window())
        self.env = {k: v for k, v in env.items() if k != "DISPLAY"}
        self.env["WAYLAND_DISPLAY"] = socket
        return self.env

    def check_running(self, what, deadline, folder, log):
        if self.procs[-1].poll() is not None or time.monotonic() > deadline:
            with open(os.path.join(folder, log), errors="replace") as f:
                raise AssertionError(f"{what} did not start: {f.read()[-3000:]}")
        time.sleep(0.05)

    def output_window(self):
        """The compositor's output window on the X screen, once it is
        mapped (at the screen's top left corner: there is no window
        manager); None before."""
        done = subprocess.run(["xwininfo", "-root", "-children", "-display", self.display],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=TIMEOUT)
        for line in done.stdout.splitlines():
            if line.strip().startswith("0x") and line.rstrip().endswith("+0+0"):
                return line.split()[0]
        return None

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []

    # -- screen and input ----------------------------------------------------

    def grab(self):
        """The output, its top left corner blacked out: the pointer rests
        there, and a nested compositor draws the pointer into its output,
        shown or hidden as it decides (mutter hides it while keys are
        typed), in a cursor theme of its own settings."""
        w, h = (self.device(v) for v in self.OUTPUT)
        image = screen.grab(self.display).crop((0, 0, w, h))
        image.paste((0, 0, 0), (0, 0, self.device(32), self.device(32)))
        return image

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True, timeout=TIMEOUT,
                       env={**os.environ, "DISPLAY": self.display})

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def rest(self):
        """The pointer in the output's corner, off every window."""
        self.move(0, 0)

    def click(self, x, y):
        self.move(x, y)
        self.mousedown()
        self.mouseup()

    def mousedown(self):
        self.xdotool("mousedown", 1)

    def mouseup(self):
        self.xdotool("mouseup", 1)

    def keydown(self, name):
        self.xdotool("keydown", name)

    def keyup(self, name):
        self.xdotool("keyup", name)

    def key(self, combo):
        self.xdotool("key", combo)


def copy_of(program, folder):
    """A copy of `program` in `folder`: a copy carries none of the file
    capabilities that the installed file asks for and a container may not
    grant."""
    path = os.path.join(folder, os.path.basename(program))
    shutil.copy(shutil.which(program) or program, path)
    return path
