# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""The native program's modules and where it looks for them: beside the
executable (a build tree), else in the modules' folder the install rules
put them in, relative to the executable's folder."""

import os
import shutil

# Its back ends, one loaded per start, and the accessibility modules.
BACKENDS = ("linedraw-x11.so", "linedraw-wayland.so")
MODULES = BACKENDS + ("linedraw-atk.so", "linedraw-status.so")
INSTALLED = os.path.join("..", "lib", "linedraw", "modules")


def copy_modules(exe, folder):
    """Copies the modules of the program `exe` to where a copy of it in
    `folder` looks for them, as they lie beside `exe` or installed."""
    for place in ("", INSTALLED):
        for name in MODULES:
            module = os.path.join(os.path.dirname(exe), place, name)
            if os.path.exists(module):
                os.makedirs(os.path.join(folder, place), exist_ok=True)
                shutil.copy(module, os.path.join(folder, place))


def program_copy(exe, folder, patch):
    """A copy of the program `exe` in the new folder `folder`, with the
    modules it loads, whose image `patch` has changed; same file name, so
    that a box's caption is the same."""
    os.mkdir(folder)
    copy = os.path.join(folder, os.path.basename(exe))
    with open(exe, "rb") as f:
        image = bytearray(f.read())
    patch(image)
    with open(copy, "wb") as f:
        f.write(image)
    os.chmod(copy, 0o755)
    copy_modules(exe, folder)
    return copy


# The libraries of each window system that the other's start must not load:
# each back end's own, not what both take (FreeType and fontconfig are
# Xft's as well as the Wayland captions').
OWN_LIBRARIES = {
    "x11": ("linedraw-x11.so", "libX11.so", "libXft.so", "libXrandr.so"),
    "wayland": ("linedraw-wayland.so", "libwayland-client.so", "libxkbcommon.so", "libdecor-0.so"),
}


def mapped_files(pid):
    """The file names (without their folders) that the process `pid` has
    mapped: its executable, the libraries and modules it loaded."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        fields = (line.split(maxsplit=5) for line in f)
        return {os.path.basename(parts[5].strip()) for parts in fields if len(parts) == 6}


def foreign_libraries(pid, system):
    """What the process `pid`, started on the window system `system`, has
    loaded of the other one's libraries; and whether its own back end is
    loaded."""
    mapped = mapped_files(pid)
    other = next(libs for name, libs in OWN_LIBRARIES.items() if name != system)
    foreign = sorted(f for f in mapped if f.startswith(other))
    return foreign, OWN_LIBRARIES[system][0] in mapped
