# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the Wayland suite and benchmark ask of the compositor (sway, started
by tests/wayland/wayland-sandbox.sh): its windows, their places and focus,
its outputs, commands, and screenshots.

    Sway()                       the compositor of $SWAYSOCK
    .views(pid=None)             its windows (of one process), tree nodes
    .client_origin(view)         where the window's own pixels start
    .command(text)               a sway command, which must succeed
    .output()                    the one output's name, logical size, scale
    grab()                       the output as a PIL RGB image, one pixel
                                 per device pixel (grim)
    SwayDriver(scale, input)     sway as a driver of the desktops group
                                 (tests/wayland/test_wayland.py, Desktop), as
                                 mutter.py and kwin.py are
"""
import io
import json
import os
import shlex
import subprocess

from PIL import Image

TIMEOUT = 20.0


def swaymsg(*args, timeout=TIMEOUT, env=None):
    """swaymsg's answer, read; `env` names another compositor's socket."""
    done = subprocess.run(["swaymsg", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout, env=env)
    if done.returncode:
        raise AssertionError(f"swaymsg {shlex.join(args)} ended with status {done.returncode}: "
                             f"{done.stdout.strip()} {done.stderr.strip()}")
    return json.loads(done.stdout) if done.stdout.strip() else None


def grab():
    """The whole output, as it was in the compositor's next frame.

    grim copies a frame the compositor renders after the request
    (wlr-screencopy), so a surface committed before the call is in it."""
    data = subprocess.run(["grim", "-t", "ppm", "-"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT, check=True).stdout
    image = Image.open(io.BytesIO(data))
    image.load()
    return image.convert("RGB")


class Sway:
    def __init__(self):
        if not os.environ.get("SWAYSOCK"):
            raise RuntimeError("sway: SWAYSOCK is not set (run inside wayland-sandbox.sh)")

    def tree(self):
        return swaymsg("-t", "get_tree")

    def views(self, pid=None):
        """The windows (tree nodes with a process), in the tree's order."""
        found = []

        def walk(node):
            if node.get("pid") and (pid is None or node["pid"] == pid):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def view(self, con_id):
        return next((v for v in self.views() if v["id"] == con_id), None)

    def focused(self):
        """The node that has the seat's focus: a window, or a workspace."""
        def walk(node):
            if node.get("focused"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                got = walk(child)
                if got:
                    return got
            return None
        return walk(self.tree())

    @staticmethod
    def client_origin(view):
        """The top-left pixel of the window's own surface, in the layout."""
        return (view["rect"]["x"] + view["window_rect"]["x"],
                view["rect"]["y"] + view["window_rect"]["y"])

    @staticmethod
    def client_size(view):
        return (view["window_rect"]["width"], view["window_rect"]["height"])

    def command(self, text):
        results = swaymsg(text)
        bad = [r for r in results if not r.get("success")]
        if bad:
            raise AssertionError(f"sway command {text!r} failed: {bad}")

    def on(self, view, text):
        """A command for one window."""
        self.command(f"[con_id={view['id']}] {text}")

    def output(self):
        """(name, logical width, logical height, scale) of the one output."""
        (out,) = [o for o in swaymsg("-t", "get_outputs") if o.get("active")]
        return out["name"], out["rect"]["width"], out["rect"]["height"], out["scale"]

    def pid(self):
        """The compositor's process, named in its socket's name
        (sway-ipc.UID.PID.sock)."""
        return int(os.path.basename(os.environ["SWAYSOCK"]).split(".")[2])


class SwayDriver:
    """sway, started by wayland-sandbox.sh, as the desktops group drives a
    compositor (nested_compositor.py says what a driver gives): input
    through the virtual pointer and keyboard, screenshots through grim,
    its output's scale set through swaymsg, in device pixels throughout.
    Any release of sway is this same driver.

    What it lacks: a maximise for a floating window (sway tiles or floats,
    nothing between), so the group does not try to make the box grow
    there."""
    name = "sway"
    frame = "compositor"
    lacks = {"maximise": "a floating window in sway has no maximised state"}

    def __init__(self, scale, pointer_and_keys):
        self.scale = scale
        self.scale120 = round(scale * 120)
        self.input = pointer_and_keys
        self.sway = Sway()

    def start(self, folder):
        name = self.sway.output()[0]
        self.sway.command(f"output {name} scale {self.scale:g}")
        _, w, h, scale = self.sway.output()
        if round(scale * 120) != self.scale120:
            raise AssertionError(f"sway's output has scale {scale}, not {self.scale:g}")
        self.input.extent = (w, h)
        return dict(os.environ)

    def stop(self):
        pass

    def window_shown(self):
        pass

    def grab(self):
        return grab()

    def move(self, x, y):
        self.input.move(x * 120 // self.scale120, y * 120 // self.scale120)

    def rest(self):
        """The pointer in the output's corner, off every window."""
        self.input.move(0, 0)

    def mousedown(self):
        self.input.mousedown()

    def mouseup(self):
        self.input.mouseup()

    def keydown(self, name):
        self.input.keydown(name)

    def keyup(self, name):
        self.input.keyup(name)

    def key(self, combo):
        self.input.key(combo)

    def close(self, client):
        """What a desktop's close shortcut does: the compositor asks the
        focused window to close."""
        self.sway.command("kill")
