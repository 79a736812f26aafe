#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Checks the downloads. The ZIP holds linedraw.exe as built, the licence
notice and the README, and nothing else; both texts with Windows line ends.
The MSI (with --msi) installs the same three files, for the user who runs
it, and carries the upgrade code that every released version carries.

    check_package.py zip ZIP --exe linedraw.exe --license LICENSE --version 1.0.0
    check_package.py msi MSI --version 1.0.0
"""
import argparse
import re
import subprocess
import sys
import zipfile

NAMES = ["LICENSE.txt", "README.txt", "linedraw.exe"]
# Windows Installer finds the installed version to replace by this code:
# changed, a new version would install beside the old ones users have.
UPGRADE_CODE = "{D6EED4D1-A6D8-4096-9E0A-0FA58BEC5402}"
# Summary "word count" bit: installing needs no elevated rights.
NO_ELEVATION = 8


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


def msiinfo(*args):
    return subprocess.run(["msiinfo", *args], capture_output=True, text=True, check=True,
                          timeout=60).stdout


def msi_problems(args):
    found = []
    properties = dict(line.split("\t", 1) for line in msiinfo("export", args.msi, "Property")
                      .splitlines()[3:])
    if properties.get("UpgradeCode") != UPGRADE_CODE:
        found.append(f"the MSI's upgrade code is {properties.get('UpgradeCode')}, "
                     f"not the released versions' {UPGRADE_CODE}")
    if properties.get("ProductVersion") != args.version:
        found.append(f"the MSI is of version {properties.get('ProductVersion')}")
    # No ALLUSERS: Windows Installer installs for the user who runs it.
    for name in ("ALLUSERS", "MSIINSTALLPERUSER"):
        if name in properties:
            found.append(f"the MSI sets {name}={properties[name]}")
    # msiinfo calls the summary's word count "Source" (its low bits say
    # where the files are: compressed, in the package).
    word_count = re.search(r"^Source: (\d+)", msiinfo("suminfo", args.msi), re.M)
    if not word_count or not int(word_count.group(1)) & NO_ELEVATION:
        found.append("the MSI asks for administrator rights (its summary's word count "
                     f"{word_count and word_count.group(1)} lacks bit {NO_ELEVATION})")
    files = sorted(line.split("\t")[2] for line in msiinfo("export", args.msi, "File")
                   .splitlines()[3:])
    if files != NAMES:
        found.append(f"the MSI installs {files}, not {NAMES}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="kind", required=True)
    archive = sub.add_parser("zip")
    archive.add_argument("zip")
    archive.add_argument("--exe", required=True)
    archive.add_argument("--license", required=True)
    archive.add_argument("--version", required=True)
    installer = sub.add_parser("msi")
    installer.add_argument("msi")
    installer.add_argument("--version", required=True)
    args = parser.parse_args()
    if args.kind == "zip":
        found = problems(args)
        good = f"{args.zip} holds {', '.join(NAMES)}, the texts with CR LF line ends"
    else:
        try:
            found = msi_problems(args)
        except FileNotFoundError:
            found = ["reading the MSI needs msitools' msiinfo (scripts/install-deps.sh test "
                     "installs it)"]
        good = (f"{args.msi} installs {', '.join(NAMES)} for the user who runs it, "
                f"version {args.version}, upgrade code {UPGRADE_CODE}")
    for problem in found:
        print(f"FAIL: {problem}")
    if not found:
        print(f"ok: {good}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
