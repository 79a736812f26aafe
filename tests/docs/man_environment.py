# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Fails when the manual page's ENVIRONMENT section and the program's code
disagree on the environment variables the program reads.

    man_environment.py SOURCE_DIR

The code's variables are the names given to getenv (or secure_getenv) in
components/ and src/, as a string or as a named string constant of the same
file; the page's are the tagged paragraphs (.TP, then .B
NAME) of docs/linedraw.1's ENVIRONMENT section.
"""
import pathlib
import re
import sys

GETENV = re.compile(r'\b(?:secure_)?getenv\(\s*(?:"([^"]+)"|(\w+))\s*\)')
CONSTANT = re.compile(r'\bchar\s+(\w+)\[\]\s*=\s*"([^"]+)"')


def read_by_code(root):
    found = {}
    for folder in ("components", "src"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".c", ".cpp", ".h") and path.is_file():
                text = path.read_text(encoding="utf-8", errors="replace")
                constants = dict(CONSTANT.findall(text))
                for literal, constant in GETENV.findall(text):
                    name = literal or constants.get(constant)
                    if name:
                        found.setdefault(name, str(path.relative_to(root)))
    return found


def listed_by_page(page):
    text = page.read_text(encoding="utf-8")
    m = re.search(r"^\.SH ENVIRONMENT\n(.*?)^\.SH ", text, re.S | re.M)
    if not m:
        sys.exit(f"{page} has no ENVIRONMENT section")
    return set(re.findall(r"^\.TP\n\.B (\S+)$", m.group(1), re.M))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    page = root / "docs" / "linedraw.1"
    code, listed = read_by_code(root), listed_by_page(page)
    missing = sorted(set(code) - listed)
    stale = sorted(listed - set(code))
    for name in missing:
        print(f"{code[name]} reads {name}, which docs/linedraw.1's ENVIRONMENT does not describe")
    for name in stale:
        print(f"docs/linedraw.1's ENVIRONMENT describes {name}, which no code in components/ or src/ reads")
    if missing or stale:
        return 1
    print(f"docs/linedraw.1 describes each variable the program reads: {', '.join(sorted(code))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
