#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Writes the program's icon into a hicolor icon theme tree, one PNG for
every size the Windows icon file holds.

    hicolor-icons.py ICON.ico OUT_DIR NAME

makes OUT_DIR/NxN/apps/NAME.png for each image of ICON.ico, as Pillow reads
it, and nothing else: OUT_DIR is emptied first, so that a size the icon no
longer holds does not stay behind. The desktop finds the icon by NAME (the
desktop entry's Icon key) in the theme's folder of the size it wants.

The PNGs carry no time and no text chunk, so two runs give the same bytes.
"""
import os
import shutil
import sys

from PIL import Image


def images(ico_path):
    """(size, RGBA image) of each image of the .ico, largest first."""
    with Image.open(ico_path) as ico:
        if ico.format != "ICO":
            raise ValueError(f"{ico_path} is not a Windows icon file (Pillow reads it as {ico.format})")
        sizes = sorted(ico.ico.sizes(), reverse=True)
        found = []
        for width, height in sizes:
            if width != height:
                raise ValueError(f"{ico_path} holds a {width} x {height} image; the theme takes "
                                 "square icons only")
            found.append((width, ico.ico.getimage((width, height)).convert("RGBA")))
    if not found:
        raise ValueError(f"{ico_path} holds no image")
    return found


def write_theme(ico_path, out_dir, name):
    found = images(ico_path)
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    for size, image in found:
        folder = os.path.join(out_dir, f"{size}x{size}", "apps")
        os.makedirs(folder)
        image.save(os.path.join(folder, f"{name}.png"), "PNG", optimize=True)
    return [size for size, _ in found]


def main(argv):
    if len(argv) != 3:
        print("usage: hicolor-icons.py ICON.ico OUT_DIR NAME", file=sys.stderr)
        return 2
    ico_path, out_dir, name = argv
    if not name or "/" in name or name.startswith("."):
        print(f"hicolor-icons: {name!r} cannot name an icon file", file=sys.stderr)
        return 2
    try:
        sizes = write_theme(ico_path, out_dir, name)
    except (OSError, ValueError, SyntaxError) as error:
        # Pillow reports a damaged icon file as SyntaxError or OSError.
        print(f"hicolor-icons: {error}", file=sys.stderr)
        return 1
    print(f"hicolor-icons: {name}.png at {', '.join(f'{s}x{s}' for s in sizes)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
