# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""GNOME's compositor, mutter, as a driver of the desktops group: nested on
a private X server (nested_compositor.py), Wayland only, its monitor's
size and scale set through its debugging variables.

What it lacks, and so what the group does not ask of it: server-side
decorations (`zxdg_decoration_manager_v1`: the program draws its frame
through libdecor) and fractional scales (`wp_fractional_scale_manager_v1`:
whole scales only)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nested_compositor import NestedCompositor  # noqa: E402


class Mutter(NestedCompositor):
    name = "mutter"
    frame = "libdecor"
    lacks = {"fractional scales": "mutter offers no wp_fractional_scale_manager_v1",
             "server-side decorations": "mutter offers no zxdg_decoration_manager_v1"}

    def __init__(self, scale):
        if scale != int(scale):
            raise ValueError(f"mutter has whole scales only, not {scale}")
        super().__init__(scale)

    def command(self, folder, socket):
        w, h = (self.device(v) for v in self.OUTPUT)
        # It needs a session bus (the group runs in one, dbus-run-session),
        # and takes its settings from memory: the stock key bindings.
        return (["mutter", "--nested", "--wayland", "--no-x11", "--wayland-display", socket],
                {"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{w}x{h}",
                 "MUTTER_DEBUG_DUMMY_MONITOR_SCALES": str(int(self.scale))})

    def maximize(self):
        # The stock binding of "toggle-maximized".
        self.key("alt+F10")
