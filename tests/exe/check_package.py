#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Checks the ZIP download: it holds linedraw.exe as built, the licence
notice and the README, and nothing else; both texts with Windows line ends.

    check_package.py ZIP --exe linedraw.exe --license LICENSE --version 1.0.0
"""
import argparse
import sys
import zipfile

NAMES = ["LICENSE.txt", "README.txt", "linedraw.exe"]


def problems(args):
    with zipfile.ZipFile(args.zip) as archive:
        names = archive.namelist()
        if sorted(names) != NAMES:
            return [f"the ZIP holds {names}, not {NAMES}"]
        found = []
        with open(args.exe, "rb") as f:
            if archive.read("linedraw.exe") != f.read():
                found.append("its linedraw.exe is not the one built")
        texts = {name: archive.read(name) for name in ("LICENSE.txt", "README.txt")}
    for name, text in texts.items():
        lines = text.split(b"\r\n")
        if any(b"\n" in line or b"\r" in line for line in lines) or not text.endswith(b"\r\n"):
            found.append(f"{name} has a line that does not end in CR LF")
    with open(args.license, "rb") as f:
        notice = f.read().replace(b"\n", b"\r\n")
    if texts["LICENSE.txt"] != notice:
        found.append("LICENSE.txt is not the source tree's LICENSE")
    readme = texts["README.txt"].decode("utf-8", "replace")
    for needed in (f"linedraw {args.version}", "217", "LICENSE.txt"):
        if needed not in readme:
            found.append(f"README.txt does not say {needed!r}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zip")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    found = problems(args)
    for problem in found:
        print(f"FAIL: {problem}")
    if not found:
        print(f"ok: {args.zip} holds {', '.join(NAMES)}, the texts with CR LF line ends")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
