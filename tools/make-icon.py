#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Draw the application icon and write src/linedraw.ico.

The artwork is a stepped pixel line -- the staircase a Bresenham walk leaves
from the top-left to the bottom-right of a 12 x 8 cell grid -- in near-black
on a light rounded tile. Every size is drawn on its own pixel grid (cells are
whole pixels), so no size is a blurred down-scale of another; only the tile's
rounded corners are anti-aliased.

The icon holds six 32-bpp images with alpha: 256 stored as PNG, and 128, 64,
48, 32 and 16 stored as DIBs. Pillow writes the PNGs; icoutils' `icotool`
packs them. The .ico is committed, so the build needs none of this.

Pillow filters and compresses PNG rows its own way, so the 256 entry's bytes
differ from the committed file's while every pixel of every size is the same;
--check says so for a given .ico.

Usage: tools/make-icon.py [--out PATH] [--png-dir DIR]
       tools/make-icon.py --check [ICO]   (default src/linedraw.ico)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SIZES = (256, 128, 64, 48, 32, 16)

# Per size: tile margin, corner radius, border width, line cell size, cell
# grid (columns, rows) and whether to draw the faint canvas grid.
LAYOUT = {
    256: dict(margin=8, radius=40, border=4, cell=16, grid=(12, 8), canvas_grid=True),
    128: dict(margin=4, radius=20, border=2, cell=8, grid=(12, 8), canvas_grid=True),
    64: dict(margin=2, radius=10, border=2, cell=4, grid=(12, 8), canvas_grid=False),
    48: dict(margin=2, radius=8, border=1, cell=3, grid=(12, 8), canvas_grid=False),
    32: dict(margin=1, radius=5, border=1, cell=2, grid=(12, 8), canvas_grid=False),
    16: dict(margin=0, radius=3, border=1, cell=2, grid=(6, 4), canvas_grid=False),
}

FILL = (0xF6, 0xF7, 0xF9)
BORDER = (0x7D, 0x86, 0x94)
CANVAS_GRID = (0xE4, 0xE7, 0xEC)
INK = (0x17, 0x1A, 0x1F)


def bresenham(x0, y0, x1, y1):
    """Cells of the integer line from (x0, y0) to (x1, y1), both ends included."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx = 1 if x0 < x1 else -1
    sy = 1 if y0 < y1 else -1
    err = dx + dy
    cells = []
    while True:
        cells.append((x0, y0))
        if x0 == x1 and y0 == y1:
            return cells
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def rounded_rect_sdf(px, py, left, top, right, bottom, radius):
    """Signed distance from (px, py) to a rounded rectangle (negative inside)."""
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = (max(qx, 0.0) ** 2 + max(qy, 0.0) ** 2) ** 0.5
    return outside + min(max(qx, qy), 0.0) - radius


def render(size):
    """RGBA rows (lists of 4-tuples of ints) for one icon size."""
    lay = LAYOUT[size]
    m, r, b = lay["margin"], lay["radius"], lay["border"]
    lo, hi = m, size - m
    sub = 8  # supersampling per axis at the tile's edge

    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            d = rounded_rect_sdf(x + 0.5, y + 0.5, lo, lo, hi, hi, r)
            if d < -(b + 1):
                pixels[y][x] = FILL + (255,)
                continue
            if d > 1:
                continue
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied sums
            for j in range(sub):
                for i in range(sub):
                    sd = rounded_rect_sdf(x + (i + 0.5) / sub, y + (j + 0.5) / sub,
                                          lo, lo, hi, hi, r)
                    if sd > 0:
                        continue
                    col = BORDER if sd > -b else FILL
                    acc[0] += col[0]
                    acc[1] += col[1]
                    acc[2] += col[2]
                    acc[3] += 1
            if acc[3]:
                a = acc[3] / (sub * sub)
                pixels[y][x] = (round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                                round(acc[2] / acc[3]), round(a * 255))

    cell = lay["cell"]
    cols, rows = lay["grid"]
    ox = (size - cols * cell) // 2
    oy = (size - rows * cell) // 2

    if lay["canvas_grid"]:
        # Faint cell boundaries across the tile's interior: a pixel canvas.
        inner_lo, inner_hi = lo + b + r // 2, hi - b - r // 2
        for y in range(inner_lo, inner_hi):
            for x in range(inner_lo, inner_hi):
                if (x - ox) % cell == 0 or (y - oy) % cell == 0:
                    pixels[y][x] = CANVAS_GRID + (255,)

    for cx, cy in bresenham(0, 0, cols - 1, rows - 1):
        for y in range(oy + cy * cell, oy + (cy + 1) * cell):
            for x in range(ox + cx * cell, ox + (cx + 1) * cell):
                pixels[y][x] = INK + (255,)
    return pixels


def to_image(pixels):
    """The rows as an 8-bit RGBA image."""
    height, width = len(pixels), len(pixels[0])
    image = Image.new("RGBA", (width, height))
    image.putdata([px for row in pixels for px in row])
    return image


def check(path):
    """Whether every image of the .ico at path is, pixel for pixel, what this
    script draws for its size; prints the sizes that differ."""
    ico = Image.open(path)
    sizes = sorted((w for w, _ in ico.ico.sizes()), reverse=True)
    ok = sizes == list(SIZES)
    if not ok:
        print(f"make-icon: {path} holds sizes {sizes}, want {list(SIZES)}")
    for size in SIZES:
        if (size, size) not in ico.ico.sizes():
            continue
        got = ico.ico.getimage((size, size)).convert("RGBA")
        if got.tobytes() != to_image(render(size)).tobytes():
            print(f"make-icon: {path}: the {size} x {size} image differs from the drawing")
            ok = False
    return ok


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "src", "linedraw.ico"))
    ap.add_argument("--png-dir", help="also keep the per-size PNGs here")
    ap.add_argument("--check", nargs="?", const=os.path.join(here, "..", "src", "linedraw.ico"),
                    metavar="ICO", help="compare an .ico with the drawing instead of writing one")
    args = ap.parse_args()
    if args.check:
        ok = check(args.check)
        print(f"make-icon: {os.path.normpath(args.check)} "
              + ("matches the drawing at every size" if ok else "DIFFERS from the drawing"))
        sys.exit(0 if ok else 1)

    icotool = shutil.which("icotool")
    if not icotool:
        sys.exit("make-icon: icotool not found (Debian package: icoutils)")

    with tempfile.TemporaryDirectory() as tmp:
        pngs = {}
        for size in SIZES:
            pngs[size] = os.path.join(tmp, f"icon-{size}.png")
            to_image(render(size)).save(pngs[size], "PNG", compress_level=9)
        cmd = [icotool, "-c", "-o", args.out, f"--raw={pngs[256]}"]
        cmd += [pngs[s] for s in SIZES if s != 256]
        subprocess.run(cmd, check=True)
        if args.png_dir:
            os.makedirs(args.png_dir, exist_ok=True)
            for size, path in pngs.items():
                shutil.copy(path, args.png_dir)
    print(f"make-icon: wrote {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()
