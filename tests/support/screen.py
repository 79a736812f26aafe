# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Screenshots of the X screen and the pixel arithmetic the screen tests share.

Every suite that looks at the screen (the Windows end-to-end suite under Wine,
the native X11 suite, the run script's screenshot) takes its pictures and
compares them through this module, so all of them see pixels the same way:

    grab()                   the whole X screen of $DISPLAY, a PIL RGB image
    decode(png)              a screenshot another program took (a browser's),
                             as the same kind of image
    diff(a, b)               the set of (x, y) whose colour differs
    describe(points)         a short readable list of points, for messages
    settled(timeout=...)     a screenshot taken once two in a row agree
    changed_box(a, b)        the bounding box of what differs, or None
    bresenham(x0, y0, x1, y1)  the pixels of a line, computed independently
                             of the program
"""
import io
import os
import subprocess
import time

from PIL import Image, ImageChops, ImageGrab

GRAB_TIMEOUT = 15.0


class NotSettled(AssertionError):
    """The screen kept changing for longer than the caller would wait."""


def grab(display=None):
    """The whole X screen of `display` (default $DISPLAY) as an RGB image.

    Pillow reads the root window straight from the X server (XCB GetImage),
    the same bytes `import -window root` gives on a 24-bit screen, at a
    fraction of the cost; a Pillow built without XCB falls back to `import`.
    """
    display = display or os.environ.get("DISPLAY")
    if not display:
        raise RuntimeError("screen.grab: DISPLAY is not set")
    if getattr(Image.core, "HAVE_XCB", False):
        image = ImageGrab.grab(xdisplay=display)
    else:
        image = grab_with_import(display)
    return image if image.mode == "RGB" else image.convert("RGB")


def grab_with_import(display=None):
    """The same picture through ImageMagick's `import`, as a program."""
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=GRAB_TIMEOUT, env=env).stdout
    image = Image.open(io.BytesIO(data))
    image.load()
    return image.convert("RGB")


def decode(png):
    """A PNG screenshot's bytes as an RGB image, like grab()'s (an alpha
    channel, which a browser's screenshot has, is dropped)."""
    image = Image.open(io.BytesIO(png))
    image.load()
    return image if image.mode == "RGB" else image.convert("RGB")


def _changed_mask(a, b):
    """A mode-1 image, set where a and b differ in any channel."""
    if a.size != b.size:
        raise ValueError(f"screens of different sizes: {a.size} and {b.size}")
    d = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
    r, g, bl = d.split()
    most = ImageChops.lighter(ImageChops.lighter(r, g), bl)
    return most.point(lambda v: 255 if v else 0).convert("1")


def changed_box(a, b):
    """(left, top, right, bottom) around every pixel that differs, right and
    bottom exclusive; None when the pictures are the same."""
    return _changed_mask(a, b).getbbox()


def diff(a, b):
    """The positions (x, y) whose colour differs between two pictures of the
    same size."""
    mask = _changed_mask(a, b)
    box = mask.getbbox()
    if box is None:
        return set()
    left, top, right, _ = box
    width = right - left
    region = mask.crop(box)
    return {(left + i % width, top + i // width)
            for i, v in enumerate(region.getdata()) if v}


def same(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


def describe(points, limit=12):
    """'N pixels: (x, y), ...', sorted by row, at most `limit` listed."""
    pts = sorted(points, key=lambda p: (p[1], p[0]))
    text = ", ".join(map(str, pts[:limit]))
    return f"{len(pts)} pixels: {text}{' ...' if len(pts) > limit else ''}"


def settled(grab_fn=grab, timeout=15.0, interval=0.2):
    """A screenshot taken once two in a row, `interval` apart, agree.
    Raises NotSettled after `timeout` seconds of change."""
    last = grab_fn()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(interval)
        now = grab_fn()
        if same(now, last):
            return now
        last = now
    raise NotSettled(f"the screen did not settle in {timeout:g} s")


def bresenham(x0, y0, x1, y1):
    """The line's pixels from (x0, y0) to (x1, y1), both ends included, in
    drawing order.

    Written independently of the program's loop: walk the major axis and put
    the minor coordinate at the exact line's value rounded half down, i.e.
    step the minor axis once the exact line is more than half a pixel away
    (a tie stays), which is what the integer decision variable encodes."""
    dx, dy = abs(x1 - x0), abs(y1 - y0)
    sx, sy = (1 if x1 >= x0 else -1), (1 if y1 >= y0 else -1)
    pts = []
    if dy < dx:
        for i in range(dx + 1):
            m = (2 * i * dy + dx - 1) // (2 * dx)
            pts.append((x0 + sx * i, y0 + sy * m))
    else:
        for i in range(dy + 1):
            m = (2 * i * dx + dy - 1) // (2 * dy) if dy else 0
            pts.append((x0 + sx * m, y0 + sy * i))
    return pts
