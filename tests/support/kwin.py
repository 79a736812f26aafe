# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""KDE's compositor, KWin, as a driver of the desktops group: nested on a
private X server (nested_compositor.py) at any scale, whole or fractional,
which it gives the program through `wp_fractional_scale_v1`; it draws the
window's frame itself (with the Breeze decoration, kwin-style-breeze).

The installed kwin_wayland asks for a file capability (cap_sys_resource)
that a container may not grant, where it does not even start; a copy of it
carries none and runs as any user. It runs without its global shortcuts,
so the group closes and maximises windows through its scripting interface
on the session bus, as a desktop's window menu would."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nested_compositor import TIMEOUT, NestedCompositor, copy_of  # noqa: E402


class KWin(NestedCompositor):
    name = "kwin"
    frame = "compositor"
    lacks = {}

    def command(self, folder, socket):
        self.folder = folder
        w, h = self.OUTPUT
        return ([copy_of("kwin_wayland", folder), "--x11-display", self.display, "--width", str(w),
                 "--height", str(h), "--scale", f"{self.scale:g}", "--no-lockscreen",
                 "--no-global-shortcuts", "--no-kactivities", "--socket", socket], {})

    def script(self, name, text):
        """Runs a KWin script on the active window."""
        path = os.path.join(self.folder, f"{name}.js")
        with open(path, "w") as f:
            f.write(text)
        env = {**self.env}
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                                 "/Scripting", "--method", "org.kde.kwin.Scripting.loadScript", path, name],
                                check=True, stdout=subprocess.PIPE, text=True, timeout=TIMEOUT, env=env)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                        "--method", "org.kde.kwin.Scripting.start"],
                       check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT, env=env)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                        "/Scripting", "--method", "org.kde.kwin.Scripting.unloadScript", name],
                       check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT, env=env)

    def window_shown(self):
        """Moves the new window, the active one, so that its client area's
        corner is on a whole device pixel at every scale: KWin places a
        window anywhere, on half a device pixel at scale 1.5 too, and there
        draws its first row or column of device pixels under the frame."""
        self.script("place", """var c = workspace.activeClient;
var f = c.frameGeometry, g = c.bufferGeometry;
c.frameGeometry = {x: 120 - (g.x - f.x), y: 40 - (g.y - f.y), width: f.width, height: f.height};
""")

    def maximize(self):
        self.script("maximise", "workspace.activeClient.setMaximize(true, true);\n")
