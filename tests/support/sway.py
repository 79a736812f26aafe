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
"""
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
    image = Image.frombytes("RGB", *_ppm(data))
    return image


def _ppm(data):
    """(size, pixel bytes) of a binary PPM with 8-bit samples."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return (int(fields[1]), int(fields[2])), data[at + 1:]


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
