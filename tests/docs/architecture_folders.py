# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Fails when docs/architecture.md's map of the folders ("Where things
are": a table of the top folders, a list for each) and the folders of the
source tree disagree.

    architecture_folders.py SOURCE_DIR

The tree's folders are those that hold a file git knows of (committed, or
new and not ignored), down to a back end's folder (three levels:
components/backends/x11/), leaving out hidden ones. Each must be named in
that section as `path/`, from the top folder on; and each `path/` the
section names that starts at one of the tree's top folders must exist.
"""
import pathlib
import re
import subprocess
import sys

DEPTH = 3


def tree_folders(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                         check=True, capture_output=True).stdout.decode()
    folders = set()
    for name in filter(None, out.split("\0")):
        parts = name.split("/")[:-1]
        if not (root / name).exists() or any(p.startswith(".") for p in parts):
            continue
        for depth in range(1, min(len(parts), DEPTH) + 1):
            folders.add("/".join(parts[:depth]) + "/")
    return folders


def section_paths(page):
    text = page.read_text(encoding="utf-8")
    m = re.search(r"^## Where things are\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not m:
        sys.exit(f"{page} has no section \"Where things are\"")
    return set(re.findall(r"`([\w.-]+(?:/[\w.-]+)*/)`", m.group(1)))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    folders = tree_folders(root)
    named = section_paths(root / "docs" / "architecture.md")
    tops = {f.split("/")[0] for f in folders}
    missing = sorted(folders - named)
    stale = sorted(p for p in named if p.split("/")[0] in tops and not (root / p).is_dir())
    for folder in missing:
        print(f"{folder} is a folder of the tree that docs/architecture.md's \"Where things are\" does not name")
    for path in stale:
        print(f"docs/architecture.md's \"Where things are\" names {path}, which is not a folder of the tree")
    if missing or stale:
        return 1
    print(f"docs/architecture.md's \"Where things are\" names each of the tree's {len(folders)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
