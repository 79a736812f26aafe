#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Makes a built page an installable app that also runs offline: beside
TARGET.html and TARGET.wasm in the site's folder it writes

- icons/TARGET-N.png, one for each image of the icon file (N x N);
- TARGET.webmanifest, the web app manifest that the page links to;
- TARGET.sw.js, the page's service worker (from web_worker.js), with the
  list of the build's files and a build name made from their bytes.

    app_files.py SITE TARGET ICON.ico WORKER_TEMPLATE.js

Run after the page and its module are final (the last of the link's
steps); run again on a changed site, it makes a new build's worker.
"""
import hashlib
import json
import os
import sys

from PIL import Image

# The page's own colour: its background and the theme colour it declares.
THEME = "#3a6e8f"


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def icons(site, target, ico):
    """The icon file's images as PNGs: [(file name in the site, side)]."""
    folder = os.path.join(site, "icons")
    os.makedirs(folder, exist_ok=True)
    out = []
    with Image.open(ico) as image:
        for side in sorted({w for w, h in image.info["sizes"] if w == h}):
            image.size = (side, side)  # picks that image of the file
            name = f"icons/{target}-{side}.png"
            path = os.path.join(site, name)
            image.convert("RGBA").save(path + ".new", "PNG")
            with open(path + ".new", "rb") as f:
                data = f.read()
            os.remove(path + ".new")
            write_if_changed(path, data)
            out.append((name, side))
    if not out:
        sys.exit(f"app_files: no square image in {ico}")
    return out


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: app_files.py SITE TARGET ICON.ico WORKER_TEMPLATE.js")
    site, target, ico, template = sys.argv[1:]
    made = icons(site, target, ico)
    manifest = {
        "name": target,
        "short_name": target,
        "description": f"{target}, a small Windows program running in the browser: "
                       "press Button1 and it draws a line in its window.",
        "id": f"{target}.html",
        "start_url": f"{target}.html",
        "scope": "./",
        "display": "standalone",
        "theme_color": THEME,
        "background_color": THEME,
        "icons": [{"src": name, "sizes": f"{side}x{side}", "type": "image/png"}
                  for name, side in made],
    }
    manifest_name = f"{target}.webmanifest"
    write_if_changed(os.path.join(site, manifest_name),
                     (json.dumps(manifest, indent=2) + "\n").encode())
    files = [f"{target}.html", f"{target}.wasm", manifest_name] + [name for name, _ in made]
    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        digest.update(name.encode() + b"\0" + str(len(data)).encode() + b"\0" + data)
    with open(template, encoding="utf-8") as f:
        worker = f.read()
    for key, value in (("'{{{ BUILD }}}'", json.dumps(digest.hexdigest()[:20])),
                       ("[/* {{{ FILES }}} */]", json.dumps(files))):
        if worker.count(key) != 1:
            sys.exit(f"app_files: {template} holds {key} {worker.count(key)} times, not once")
        worker = worker.replace(key, value)
    write_if_changed(os.path.join(site, f"{target}.sw.js"), worker.encode())


if __name__ == "__main__":
    main()
