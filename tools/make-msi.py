#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Makes linedraw's Windows Installer package with wixl, reproducibly.

    make-msi.py --wxs linedraw.wxs --files DIR --icon linedraw.ico
                --version 1.0.0 --epoch SECONDS [--wixl wixl] -o linedraw.msi

DIR holds what the package installs (linedraw.exe, LICENSE.txt, README.txt).

Two runs on the same files, version and time give the same bytes. wixl
writes three things of its own into every package: a new random package
code, and the time of the run as the package's creation and last-saved
times (its summary information); and its cabinet dates each file with the
file's modification time. So the files are copied into a scratch folder
dated with the given time (no earlier than 1980-01-01 12:01 UTC), and the summary information is then rewritten:
both times become the given time, and the package code a name-based UUID
of the package's own bytes, so that two packages that differ in anything
have different codes, as Windows Installer requires.

The product code, which names one version of the program, is a name-based
UUID of the version; the upgrade code, which names the program across its
versions, is fixed in the .wxs.
"""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

try:
    import olefile
except ImportError:
    sys.exit("make-msi: this step rewrites the package's summary information with olefile, "
             f"which this Python ({sys.executable}) cannot import; install the Debian package "
             "python3-olefile (scripts/install-deps.sh test does)")

# The namespace of linedraw's name-based codes. Never change it: the product
# code of a version must stay what it was for Windows Installer to find it.
NAMESPACE = uuid.UUID("693570DD-055D-43E3-BDFB-8AF5773D3275")

FILES = ("linedraw.exe", "LICENSE.txt", "README.txt")
SUMMARY = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# FILETIME counts 100-nanosecond steps since 1601-01-01 UTC.
FILETIME_1970 = 116444736000000000
PLACEHOLDER = "{00000000-0000-0000-0000-000000000000}"
# The cabinet keeps DOS dates, which Windows reads as local time: as in the
# ZIP (cmake/ReproducibleZip.cmake), no time zone may put a date before 1980.
EARLIEST = 315576060  # 1980-01-01 12:01:00 UTC


def product_code(version):
    return str(uuid.uuid5(NAMESPACE, f"linedraw product {version}")).upper()


def guid_text(value):
    return "{" + str(value).upper() + "}"


def properties(stream):
    """{property id: (type, offset of its value)} of the first section of a
    property set stream."""
    (section,) = struct.unpack_from("<I", stream, 44)
    _, count = struct.unpack_from("<II", stream, section)
    found = {}
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        (kind,) = struct.unpack_from("<H", stream, section + offset)
        found[pid] = (kind, section + offset + 4)
    return found


def rewrite_summary(path, revision, epoch):
    """Sets the package code and both times of the package at path, in place
    (the stream keeps its size: a package code is always 38 characters)."""
    ole = olefile.OleFileIO(path, write_mode=True)
    try:
        stream = bytearray(ole.openstream(SUMMARY).read())
        found = properties(stream)
        for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
            kind, at = found[pid]
            if kind != VT_FILETIME:
                raise ValueError(f"summary property {pid} has type {kind}, not FILETIME")
            struct.pack_into("<Q", stream, at, FILETIME_1970 + epoch * 10_000_000)
        kind, at = found[PID_REVNUMBER]
        (size,) = struct.unpack_from("<I", stream, at)
        text = revision.encode("ascii") + b"\0"
        if kind != VT_LPSTR or size != len(text):
            raise ValueError(f"the package code is stored as type {kind}, {size} bytes; "
                             f"expected a {len(text)}-byte string")
        stream[at + 4:at + 4 + size] = text
        ole.write_stream(SUMMARY, bytes(stream))
    finally:
        ole.close()


def make(args):
    args.epoch = max(args.epoch, EARLIEST)
    scratch = tempfile.mkdtemp(prefix="linedraw-msi-")
    try:
        for name in FILES:
            shutil.copyfile(os.path.join(args.files, name), os.path.join(scratch, name))
        shutil.copyfile(args.icon, os.path.join(scratch, "linedraw.ico"))
        for name in os.listdir(scratch):
            os.utime(os.path.join(scratch, name), (args.epoch, args.epoch))
        built = os.path.join(scratch, "linedraw.msi")
        # wixl finds the files relative to the folder it runs in; the
        # cabinet's file dates are read in the time zone of the run.
        env = {**os.environ, "TZ": "UTC"}
        subprocess.run([args.wixl, "--arch", "x86", "--define", f"Version={args.version}",
                        "--define", f"ProductCode={product_code(args.version)}",
                        "--output", built, os.path.abspath(args.wxs)],
                       cwd=scratch, env=env, check=True)
        rewrite_summary(built, PLACEHOLDER, args.epoch)
        with open(built, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        rewrite_summary(built, guid_text(uuid.uuid5(NAMESPACE, f"linedraw package {digest}")),
                        args.epoch)
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        shutil.copyfile(built, args.output)
    finally:
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wxs", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    try:
        make(args)
    except (OSError, ValueError, KeyError, subprocess.CalledProcessError) as error:
        sys.exit(f"make-msi: {error}")


if __name__ == "__main__":
    main()
