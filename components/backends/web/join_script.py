#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Joins the page's script from its parts: each part (a file of one job:
the event queue, the windows, the window menu...) is put, in the order
given, into the entry's function where its line "// @parts:" stands, so
that the parts share that function's scope and none of their names is a
global.

    join_script.py OUT.js ENTRY.js PART.js...

The joined script is what Emscripten takes as the loader's --pre-js, and
what Closure Compiler minifies with the rest of the loader.
"""
import os
import re
import sys

MARK = re.compile(r"^[ \t]*// @parts:.*\n", re.MULTILINE)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: join_script.py OUT.js ENTRY.js PART.js...")
    out, entry_path, part_paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(entry_path, encoding="utf-8") as f:
        entry = f.read()
    marks = list(MARK.finditer(entry))
    if len(marks) != 1:
        sys.exit(f"join_script: {len(marks)} lines '// @parts:' in {entry_path}, not one")
    parts = []
    for path in part_paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        parts.append(f"// ---- {os.path.basename(path)} ----\n{text.rstrip()}\n\n")
    at = marks[0]
    joined = entry[:at.start()] + "".join(parts) + entry[at.end():]
    with open(out, "w", encoding="utf-8") as f:
        f.write(joined)


if __name__ == "__main__":
    main()
