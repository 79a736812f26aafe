#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Checks that linedraw's Windows executable, ZIP and MSI are reproducible.

    check_repro.py image EXE [--forbid TEXT ...]
        The executable carries no link time stamp, no debug directory, a
        header checksum that follows from its content, and none of the given
        texts (build folders), the home folder or the user name.

    check_repro.py zip ZIP --source DIR
        The ZIP as cpack made it: entries in name order, all dated with DIR's
        commit time (SOURCE_DATE_EPOCH if it is set), fixed attributes, owner
        ids zero.

    check_repro.py msi MSI --source DIR [--forbid TEXT ...]
        The MSI as cpack made it: its creation and last-saved times and its
        cabinet's file dates are DIR's commit time (as the ZIP's), and it
        carries none of the given texts (build folders).

    check_repro.py package --cpack CPACK --config CPackConfig.cmake
        Packages the build again with chosen times (an odd second, one before
        1980, a tree without git history, a value that is not a time) in
        another time zone and umask, and checks each ZIP and MSI, or the error.

    check_repro.py rebuild --source DIR --build-dir DIR --exe EXE --zip ZIP [--msi MSI]
                           --preset NAME
        Copies the source tree into a scratch folder, builds the preset there
        again (another folder, another time, another time zone and umask,
        files with new modification times) and packages it, then compares the
        executable, the ZIP and the MSI byte for byte with the given ones. A
        difference is explained by diffoscope's report.

One line per check ("ok: ..." / "FAIL: ..."); the exit status is 1 if any
check failed, 2 on a usage error.
"""

import argparse
import getpass
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

try:
    import pefile
except ImportError:
    print("FAIL: this check reads PE images with pefile, which this Python "
          f"({sys.executable}) cannot import; install the Debian package "
          "python3-pefile (scripts/install-deps.sh test does)", file=sys.stderr)
    sys.exit(1)

DEBUG_DIRECTORY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]

# A time zone far from any build machine's, for the second build.
OTHER_TZ = "REPRO-13"
OTHER_UMASK = 0o027

# The packaging step's times (cmake/ReproducibleZip.cmake): strip-nondeterminism
# dates every entry with one time, no earlier than this one.
EARLIEST_ZIP_TIME = 315576060  # 1980-01-01 12:01:00 UTC
FILE_MODE = 0o100755  # the program
TEXT_MODE = 0o100644  # the licence and the README
DIR_MODE = 0o040755
UNIX = 3
EXTENDED_TIME = 0x5455  # "UT": modification, access and creation times
UNIX_OWNER = 0x7875     # "ux": user and group ids

# How much of diffoscope's report is printed; the whole of it is kept with
# the second build.
REPORT_LINES = 80


class Report:
    def __init__(self):
        self.failed = 0

    def ok(self, text):
        print(f"ok: {text}")

    def fail(self, text):
        self.failed += 1
        print(f"FAIL: {text}")

    def check(self, condition, good, bad):
        if condition:
            self.ok(good)
        else:
            self.fail(bad)


# ---------------------------------------------------------- static checks --

def forbidden_texts(extra):
    texts = [text for text in extra if text]
    home = os.path.expanduser("~")
    if home and home != "/":
        texts.append(home)
    try:
        user = getpass.getuser()
    except (KeyError, OSError):
        user = ""
    return texts, user


def check_image(report, path, forbid):
    with open(path, "rb") as f:
        data = f.read()
    label = os.path.basename(path)
    try:
        pe = pefile.PE(data=data, fast_load=True)
        pe.parse_data_directories(directories=[DEBUG_DIRECTORY])
    except pefile.PEFormatError as error:
        report.fail(f"{path} is not a readable PE image: {error}")
        return
    stamp = pe.FILE_HEADER.TimeDateStamp
    report.check(stamp == 0, f"{label}: no link time stamp",
                 f"{label}: the COFF header carries link time stamp {stamp:#x} "
                 f"({time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(stamp))})")
    debug = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DEBUG_DIRECTORY]
    report.check(debug.VirtualAddress == 0 and debug.Size == 0,
                 f"{label}: no debug directory",
                 f"{label}: has a debug directory ({debug.Size} bytes at RVA "
                 f"{debug.VirtualAddress:#x}); its entries carry time stamps and file names")
    stored, computed = pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()
    report.check(stored == computed, f"{label}: header checksum {stored:#x} follows from the content",
                 f"{label}: header checksum {stored:#x}, the content gives {computed:#x}")

    texts, user = forbidden_texts(forbid)
    found = []
    for text in texts:
        for variant in {text, text.replace("/", "\\")}:
            for encoding in ("utf-8", "utf-16-le"):
                at = data.find(variant.encode(encoding))
                if at >= 0:
                    found.append(f"{variant!r} ({encoding}) at {at:#x}")
    if len(user) >= 4:
        for encoding in ("utf-8", "utf-16-le"):
            at = data.find(user.encode(encoding))
            if at >= 0:
                found.append(f"user name {user!r} ({encoding}) at {at:#x}")
        searched = f"{len(texts)} folder names and the user name"
    else:
        # Two or three letters turn up in any binary by chance.
        searched = f"{len(texts)} folder names (user name {user!r} too short to look for)"
    report.check(not found, f"{label}: none of {searched} in the image",
                 f"{label}: build-machine text in the image: " + "; ".join(found))


# -------------------------------------------------------------------- zip --

def packaging_time(source, environ=None):
    """The time the packaging step dates a ZIP's entries with, and where it
    came from: SOURCE_DATE_EPOCH, else the source's last commit, else the
    earliest time it writes."""
    environ = os.environ if environ is None else environ
    value = environ.get("SOURCE_DATE_EPOCH", "").strip()
    if value:
        if not value.isdigit():
            raise ValueError(f"SOURCE_DATE_EPOCH is not a whole number of seconds: {value!r}")
        return max(int(value), EARLIEST_ZIP_TIME), "SOURCE_DATE_EPOCH"
    result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                            capture_output=True, text=True, check=False)
    if result.returncode == 0 and result.stdout.strip().isdigit():
        return max(int(result.stdout), EARLIEST_ZIP_TIME), "the last commit"
    return EARLIEST_ZIP_TIME, "no commit found"


def local_extra(data, info):
    """The extra field of an entry's local header (zipfile reads only the
    central directory's)."""
    # A local header is 30 bytes; the name's and the extra field's lengths end it.
    name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
    start = info.header_offset + 30 + name_length
    return data[start:start + extra_length]


def extra_problems(where, extra, stamp):
    """What in an extra field is not the packaging step's: times other than
    the one time, owner ids other than zero, any other kind of field."""
    problems, at = [], 0
    while at < len(extra):
        if at + 4 > len(extra):
            return problems + [f"{where}: a cut-off extra field {extra[at:].hex()}"]
        kind, size = struct.unpack_from("<HH", extra, at)
        body = extra[at + 4:at + 4 + size]
        at += 4 + size
        if len(body) != size:
            problems.append(f"{where}: extra field {kind:#06x} cut off")
        elif kind == EXTENDED_TIME:
            # A flags byte, then up to three times of four bytes.
            times = [value for (value,) in struct.iter_unpack("<I", body[1:1 + (size - 1) // 4 * 4])]
            if not times or any(value != stamp for value in times):
                problems.append(f"{where}: extended times {times}, not {stamp}")
        elif kind == UNIX_OWNER:
            # Version 1, then the user id and the group id, each after its size.
            ids = []
            if size >= 2 and body[0] == 1:
                uid_size = body[1]
                gid_size = body[2 + uid_size] if 2 + uid_size < size else 0
                ids = [body[2:2 + uid_size], body[3 + uid_size:3 + uid_size + gid_size]]
            if len(ids) != 2 or any(any(value) for value in ids):
                problems.append(f"{where}: owner ids {body.hex()}, not zero")
        else:
            problems.append(f"{where}: extra field {kind:#06x} ({body.hex()})")
    return problems


def check_zip(report, path, stamp, label=None):
    label = label or os.path.basename(path)
    want = time.gmtime(stamp - stamp % 2)[:6]  # the format stores two-second steps
    with open(path, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    names = [info.filename for info in infos]
    problems = []
    if names != sorted(names, key=lambda name: name.encode("utf-8")):
        problems.append(f"entries not in name order: {names}")
    for info in infos:
        if info.date_time != want:
            problems.append(f"{info.filename} dated {info.date_time}, not {want}")
        mode = info.external_attr >> 16
        wanted_mode = DIR_MODE if info.is_dir() else \
            FILE_MODE if info.filename.endswith(".exe") else TEXT_MODE
        if info.create_system != UNIX or mode != wanted_mode:
            problems.append(f"{info.filename} has attributes {mode:o} "
                            f"(system {info.create_system}), not {wanted_mode:o}")
        problems += extra_problems(f"{info.filename} (central directory)", info.extra, stamp)
        problems += extra_problems(f"{info.filename} (local header)", local_extra(data, info), stamp)
    report.check(bool(names) and not problems,
                 f"{label}: {len(names)} entries in name order, dated "
                 f"{time.strftime('%Y-%m-%d %H:%M:%S', want + (0, 0, 0))} UTC ({stamp}), "
                 "fixed attributes, owner ids zero",
                 f"{label}: " + ("; ".join(problems) or "no entries"))


# -------------------------------------------------------------------- msi --

SUMMARY = "\x05SummaryInformation"
PID_CREATE_DTM, PID_LASTSAVE_DTM = 12, 13
FILETIME_1970 = 116444736000000000  # 100-nanosecond steps from 1601 to 1970


def summary_times(stream):
    """The creation and last-saved times of a summary information stream, in
    seconds since 1970 (None for one that is missing)."""
    (section,) = struct.unpack_from("<I", stream, 44)
    _, count = struct.unpack_from("<II", stream, section)
    times = {}
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
            (value,) = struct.unpack_from("<Q", stream, section + offset + 4)
            times[pid] = (value - FILETIME_1970) / 10_000_000
    return times.get(PID_CREATE_DTM), times.get(PID_LASTSAVE_DTM)


def cabinet_dates(cab):
    """{file name: (year, month, day, hour, minute, second)} of a cabinet."""
    files_at, = struct.unpack_from("<I", cab, 16)
    count, = struct.unpack_from("<H", cab, 28)
    dates, at = {}, files_at
    for _ in range(count):
        date, clock = struct.unpack_from("<HH", cab, at + 10)
        end = cab.index(b"\0", at + 16)
        name = cab[at + 16:end].decode("utf-8", "replace")
        dates[name] = (1980 + (date >> 9), (date >> 5) & 15, date & 31,
                       clock >> 11, (clock >> 5) & 63, (clock & 31) * 2)
        at = end + 1
    return dates


def check_msi(report, path, stamp, forbid, label=None):
    label = label or os.path.basename(path)
    try:
        import olefile
    except ImportError:
        report.fail(f"reading {label} needs olefile, which this Python ({sys.executable}) "
                    "cannot import; install the Debian package python3-olefile "
                    "(scripts/install-deps.sh test does)")
        return
    ole = olefile.OleFileIO(path)
    try:
        created, saved = summary_times(ole.openstream(SUMMARY).read())
        streams = [ole.openstream(entry).read() for entry in ole.listdir()]
    finally:
        ole.close()
    when = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(stamp))
    report.check(created == stamp and saved == stamp,
                 f"{label}: created and last saved {when} ({stamp})",
                 f"{label}: created {created}, last saved {saved}, not {stamp} ({when})")
    cabs = [stream for stream in streams if stream.startswith(b"MSCF")]
    want = time.gmtime(stamp - stamp % 2)[:6]
    dates = cabinet_dates(cabs[0]) if len(cabs) == 1 else {}
    wrong = {name: date for name, date in dates.items() if date != want}
    report.check(dates and not wrong,
                 f"{label}: its cabinet dates {len(dates)} files "
                 f"{time.strftime('%Y-%m-%d %H:%M:%S', want + (0, 0, 0))} UTC",
                 f"{label}: {len(cabs)} cabinets; files dated otherwise than {want}: {wrong}")
    with open(path, "rb") as f:
        data = f.read()
    texts, _ = forbidden_texts(forbid)
    found = [text for text in texts for encoding in ("utf-8", "utf-16-le")
             if text.encode(encoding) in data]
    report.check(not found, f"{label}: none of {len(texts)} folder names in it",
                 f"{label}: build-machine text in it: {found}")


# Packagings with chosen times: (what, SOURCE_DATE_EPOCH or None for unset,
# whether the source tree has no git history, the time expected or None when
# packaging must fail).
PACKAGE_CASES = [
    ("an odd-second SOURCE_DATE_EPOCH", "1765800001", False, 1765800001),
    ("SOURCE_DATE_EPOCH before 1980", "0", False, EARLIEST_ZIP_TIME),
    ("a tree without git history", None, True, EARLIEST_ZIP_TIME),
    ("SOURCE_DATE_EPOCH that is not a time", "yesterday", False, None),
]


def check_packaging(report, args):
    scratch = tempfile.mkdtemp(prefix="linedraw-package-")
    old_umask = os.umask(OTHER_UMASK)
    try:
        for index, (what, epoch, no_history, stamp) in enumerate(PACKAGE_CASES):
            out = os.path.join(scratch, str(index))
            env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
            env["TZ"] = OTHER_TZ
            if epoch is not None:
                env["SOURCE_DATE_EPOCH"] = epoch
            command = [args.cpack, "--config", args.config, "-B", out]
            if no_history:
                plain = os.path.join(scratch, f"{index}-no-git")
                os.makedirs(plain)
                command += ["-D", f"CPACK_LINEDRAW_SOURCE_DIR={plain}"]
                # Even when the scratch folder lies inside a checkout.
                env["GIT_CEILING_DIRECTORIES"] = scratch
            result = subprocess.run(command, cwd=scratch, env=env, capture_output=True,
                                    text=True, stdin=subprocess.DEVNULL, check=False)
            output = (result.stdout + result.stderr).strip()
            made = os.listdir(out) if os.path.isdir(out) else []
            zips = [name for name in made if name.endswith(".zip")]
            msis = [name for name in made if name.endswith(".msi")]
            if stamp is None:
                report.check(result.returncode != 0 and "SOURCE_DATE_EPOCH" in output
                             and not zips and not msis,
                             f"{what}: cpack fails, naming SOURCE_DATE_EPOCH, and leaves no package",
                             f"{what}: cpack exit status {result.returncode}, packages "
                             f"{zips + msis}, said: {output[-2000:]}")
            elif result.returncode != 0 or len(zips) != 1 or len(msis) > 1:
                report.fail(f"{what}: cpack exit status {result.returncode}, packages "
                            f"{zips + msis}, said: {output[-2000:]}")
            else:
                check_zip(report, os.path.join(out, zips[0]), stamp, what)
                # The 32-bit build's MSI, dated the same way.
                for name in msis:
                    check_msi(report, os.path.join(out, name), stamp, [], f"{what} (MSI)")
    finally:
        os.umask(old_umask)
    if report.failed:
        print(f"packages kept in {scratch}")
    else:
        shutil.rmtree(scratch)


# -------------------------------------------------------------- comparing --

def run_diffoscope(first, second, report_path):
    """diffoscope's text report on two files that differ, written to
    report_path; returns its lines."""
    result = subprocess.run(
        ["diffoscope", "--no-progress", "--text-color", "never", "--text", report_path,
         first, second], capture_output=True, text=True, stdin=subprocess.DEVNULL, check=False)
    # 1 is "they differ"; 0 when diffoscope finds the two the same.
    if result.returncode not in (0, 1):
        return [f"diffoscope failed (exit status {result.returncode}): {result.stderr.strip()}"]
    if result.returncode == 0:
        return ["diffoscope finds no difference"]
    with open(report_path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def objdump_listing(image, target):
    """objdump's listing of a PE image, headers and code, as diffoscope makes
    it of a 64-bit one; run beside the image so that its path is not in it."""
    folder, name = os.path.split(os.path.abspath(image))
    with open(target, "wb") as out:
        subprocess.run(["objdump", "--all-headers", "--disassemble-all", "--line-numbers",
                        "--no-show-raw-insn", name], cwd=folder, stdout=out,
                       stderr=subprocess.STDOUT, check=False)


def is_pe32(path):
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return False
    return pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE


def explain(first, second, folder):
    """diffoscope's reports on two files that differ: (title, lines, path)."""
    os.makedirs(folder, exist_ok=True)
    label = os.path.basename(first)
    reports = []
    if is_pe32(first) and is_pe32(second):
        # diffoscope reads 64-bit images through objdump, but shows a 32-bit
        # one as bytes alone: its listings name the header field or the code.
        listings = []
        for side, image in (("first", first), ("second", second)):
            os.makedirs(os.path.join(folder, side), exist_ok=True)
            listings.append(os.path.join(folder, side, f"{label}.objdump.txt"))
            objdump_listing(image, listings[-1])
        path = os.path.join(folder, f"{label}.objdump.diffoscope.txt")
        reports.append((f"objdump's listings of the two {label}", run_diffoscope(*listings, path), path))
    if label.endswith(".msi") and shutil.which("msiinfo"):
        # diffoscope shows an MSI as bytes; msitools reads its summary
        # information (times, package code), where wixl puts what differs.
        listings = []
        for side, package in (("first", first), ("second", second)):
            os.makedirs(os.path.join(folder, side), exist_ok=True)
            listings.append(os.path.join(folder, side, f"{label}.suminfo.txt"))
            with open(listings[-1], "wb") as out:
                subprocess.run(["msiinfo", "suminfo", package], stdout=out,
                               stderr=subprocess.STDOUT, check=False)
        path = os.path.join(folder, f"{label}.suminfo.diffoscope.txt")
        reports.append((f"the summary information of the two {label}",
                        run_diffoscope(*listings, path), path))
    path = os.path.join(folder, f"{label}.diffoscope.txt")
    reports.append((f"the two {label}", run_diffoscope(first, second, path), path))
    return reports


def compare(report, first, second, folder):
    label = os.path.basename(first)
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    if a == b:
        report.ok(f"{label} is byte-identical in both builds "
                  f"({len(a)} bytes, SHA-256 {hashlib.sha256(a).hexdigest()})")
        return
    count = sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))
    report.fail(f"{label} differs between the two builds ({len(a)} and {len(b)} bytes, "
                f"{count} bytes differ); diffoscope's report follows")
    for title, lines, path in explain(first, second, folder):
        print(f"---- diffoscope: {title} ({len(lines)} lines, all of it in {path})")
        for line in lines[:REPORT_LINES]:
            print(f"   {line}")
        if len(lines) > REPORT_LINES:
            print(f"   ... {len(lines) - REPORT_LINES} more lines in {path}")


# ---------------------------------------------------------------- rebuild --

def source_files(source):
    """The files a clone would have (plus new ones not yet committed, so that
    the copy builds what the first build built)."""
    result = subprocess.run(
        ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True, check=False)
    if result.returncode == 0:
        names = [name for name in result.stdout.decode("utf-8").split("\0") if name]
        return [name for name in names if os.path.lexists(os.path.join(source, name))]
    names = []
    for folder, dirs, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative == ".":
            dirs[:] = [d for d in dirs if d not in ("build", ".git")]
        names.extend(os.path.normpath(os.path.join(relative, f)) for f in files)
    return names


def copy_tree(source, target, names):
    for name in names:
        src, dst = os.path.join(source, name), os.path.join(target, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copyfile(src, dst)
            shutil.copymode(src, dst)


def run_step(title, command, cwd, env, log):
    print(f"-- {title}: {' '.join(command)}", flush=True)
    started = time.monotonic()
    with open(log, "wb") as out:
        result = subprocess.run(command, cwd=cwd, env=env, stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, check=False)
    print(f"   {time.monotonic() - started:.0f} s, exit status {result.returncode}", flush=True)
    if result.returncode != 0:
        with open(log, "rb") as f:
            tail = f.read().decode("utf-8", "replace").splitlines()[-40:]
        print("\n".join("   | " + line for line in tail))
        return False
    return True


def rebuild(report, args):
    source = os.path.abspath(args.source)
    stamp, origin = packaging_time(source)
    scratch = tempfile.mkdtemp(prefix="linedraw-repro-")
    tree = os.path.join(scratch, "linedraw")
    print(f"second build in {scratch}, ZIP time {stamp} ({origin}), TZ={OTHER_TZ}, "
          f"umask {OTHER_UMASK:03o}", flush=True)
    for tool, package in (("diffoscope", "diffoscope-minimal"), ("objdump", "binutils")):
        report.check(shutil.which(tool) is not None, f"{tool} is there to explain a difference",
                     f"{tool} is missing: install the Debian package {package} "
                     "(scripts/install-deps.sh test does)")

    env = dict(os.environ)
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR"):
        env.pop(name, None)
    if origin == "the last commit":
        # The copy has no git history of its own.
        env["SOURCE_DATE_EPOCH"] = str(stamp)
    env["TZ"] = OTHER_TZ

    old_umask = os.umask(OTHER_UMASK)
    try:
        names = source_files(source)
        copy_tree(source, tree, names)
        print(f"-- copied {len(names)} files of {source}", flush=True)
        build_dir = os.path.join(tree, "build", args.preset)
        steps = [
            ("configure", [args.cmake, "--preset", args.preset], tree),
            ("build", [args.cmake, "--build", "--preset", args.preset, "-j", str(args.jobs)], tree),
            ("package", [args.cpack, "--config", os.path.join(build_dir, "CPackConfig.cmake")], scratch),
        ]
        built = True
        for index, (title, command, cwd) in enumerate(steps):
            if not run_step(title, command, cwd, env, os.path.join(scratch, f"{index}-{title}.log")):
                report.fail(f"second build: {title} failed (logs in {scratch})")
                built = False
                break
    finally:
        os.umask(old_umask)

    check_image(report, args.exe, [source, os.path.dirname(os.path.abspath(args.exe))])
    if built:
        second_exe = os.path.join(build_dir, os.path.relpath(args.exe, args.build_dir))
        second_zip = os.path.join(build_dir, os.path.relpath(args.zip, args.build_dir))
        pairs = [(args.exe, second_exe), (args.zip, second_zip)]
        if args.msi:
            pairs.append((args.msi, os.path.join(build_dir, os.path.relpath(args.msi, args.build_dir))))
        for _, path in pairs:
            if not os.path.isfile(path):
                report.fail(f"second build made no {path}")
                built = False
    if built:
        check_image(report, second_exe, [scratch, source])
        reports = os.path.join(scratch, "reports")
        for first, second in pairs:
            compare(report, first, second, reports)

    if report.failed:
        print(f"second build kept in {scratch}")
    else:
        shutil.rmtree(scratch)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    image = sub.add_parser("image")
    image.add_argument("exe")
    image.add_argument("--forbid", action="append", default=[])
    archive = sub.add_parser("zip")
    archive.add_argument("zip")
    archive.add_argument("--source", required=True)
    installer = sub.add_parser("msi")
    installer.add_argument("msi")
    installer.add_argument("--source", required=True)
    installer.add_argument("--forbid", action="append", default=[])
    package = sub.add_parser("package")
    package.add_argument("--cpack", default="cpack")
    package.add_argument("--config", required=True)
    again = sub.add_parser("rebuild")
    again.add_argument("--source", required=True)
    again.add_argument("--build-dir", required=True)
    again.add_argument("--exe", required=True)
    again.add_argument("--zip", required=True)
    again.add_argument("--msi")
    again.add_argument("--preset", required=True)
    again.add_argument("--cmake", default="cmake")
    again.add_argument("--cpack", default="cpack")
    again.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args(argv)

    report = Report()
    try:
        if args.mode == "image":
            check_image(report, args.exe, args.forbid)
        elif args.mode == "zip":
            stamp, origin = packaging_time(os.path.abspath(args.source))
            print(f"packaging time {stamp} ({origin})")
            check_zip(report, args.zip, stamp)
        elif args.mode == "msi":
            stamp, origin = packaging_time(os.path.abspath(args.source))
            print(f"packaging time {stamp} ({origin})")
            check_msi(report, args.msi, stamp, args.forbid)
        elif args.mode == "package":
            check_packaging(report, args)
        else:
            rebuild(report, args)
    except ValueError as error:
        report.fail(str(error))
    print(f"{'FAILED' if report.failed else 'passed'}: {report.failed} check(s) failed")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
