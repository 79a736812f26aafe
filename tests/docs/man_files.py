# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Fails when the manual page's FILES section and what the native build
installs disagree.

    man_files.py --build-dir BUILD --cmake CMAKE --work DIR [--not-built PATTERN]...

Installs BUILD (cmake --install) into a fresh prefix under DIR and compares
the files there with the paths of docs/linedraw.1's FILES section (tagged
paragraphs, .TP then .I PATH, with * for any name; the page gives the Debian
package's paths, under /usr). Every path on the page must be installed, and
every installed file must be on the page, except those a reader does not
look for there: the program itself (the page's subject), the page, and the
package's own documents (share/doc/). --not-built names a page path this
build does not install because an optional library was missing (the
accessibility modules without ATK): it may stay on the page.
"""
import argparse
import fnmatch
import os
import pathlib
import re
import shutil
import subprocess
import sys

NOT_ON_THE_PAGE = ("bin/linedraw", "share/man/man1/linedraw.1.gz", "share/doc/*")


def listed_by_page(page):
    text = page.read_text(encoding="utf-8")
    m = re.search(r"^\.SH FILES\n(.*?)^\.SH ", text, re.S | re.M)
    if not m:
        sys.exit(f"{page} has no FILES section")
    paths = re.findall(r"^\.TP\n\.I (\S+)$", m.group(1), re.M)
    for path in paths:
        if not path.startswith("/usr/"):
            sys.exit(f"{page}'s FILES names {path}, which is not under /usr as the package installs")
    return [path[len("/usr/"):] for path in paths]


def installed(build, cmake, work):
    prefix = pathlib.Path(work) / "prefix"
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    return sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file() or p.is_symlink())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--work", required=True)
    parser.add_argument("--source-dir", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--not-built", action="append", default=[])
    args = parser.parse_args()

    listed = listed_by_page(pathlib.Path(args.source_dir) / "docs" / "linedraw.1")
    files = installed(args.build_dir, args.cmake, args.work)
    bad = False
    for path in files:
        if any(fnmatch.fnmatchcase(path, p) for p in NOT_ON_THE_PAGE):
            continue
        if not any(fnmatch.fnmatchcase(path, p) for p in listed):
            print(f"the build installs {path}, which docs/linedraw.1's FILES does not name")
            bad = True
    for pattern in listed:
        if not any(fnmatch.fnmatchcase(path, pattern) for path in files):
            if any(fnmatch.fnmatchcase(pattern, p) for p in args.not_built):
                print(f"docs/linedraw.1's FILES names /usr/{pattern}, which this build leaves out "
                      f"(an optional library was missing)")
                continue
            print(f"docs/linedraw.1's FILES names /usr/{pattern}, which the build does not install")
            bad = True
    if bad:
        return 1
    print(f"docs/linedraw.1's FILES names each installed file: {', '.join(listed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
