#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Puts a page's script into the page: the <script src=...> element that
Emscripten writes for the loader is replaced by the script itself, and the
script's file is removed, so that the site is the page and its module.

    inline_script.py PAGE.html SCRIPT.js

The script then runs as the page is parsed, with no request of its own
(measured: the button took its first press 16 ms sooner, about a fifth of
the start-up, bench/README.md).
"""
import os
import re
import sys

COMPILE_HINT = "//# allFunctionsCalledOnLoad\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: inline_script.py PAGE.html SCRIPT.js")
    page_path, script_path = sys.argv[1:]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    name = re.escape(os.path.basename(script_path))
    tags = list(re.finditer(r'<script\b[^>]*\bsrc="%s"[^>]*>\s*</script>' % name, page))
    if len(tags) != 1:
        sys.exit(f"inline_script: {len(tags)} <script src> of {script_path} in {page_path}")
    # Text the HTML parser would read as the end of the script, or as the
    # start of an escaped part of it, cannot be put in as it is.
    if re.search(r"</script|<!--", script, re.IGNORECASE):
        sys.exit(f"inline_script: {script_path} holds </script or <!--")
    tag = tags[0]
    # V8's compile hint: every function of the script is compiled as the
    # script is, rather than each at its first call. The loader's functions
    # nearly all run before the window's first frame; measured, the page's
    # renderer did less work to that frame (bench/README.md).
    page = (page[:tag.start()] + "<script>" + COMPILE_HINT + script + "</script>" +
            page[tag.end():])
    with open(page_path, "w", encoding="utf-8") as f:
        f.write(page)
    os.remove(script_path)


if __name__ == "__main__":
    main()
