#!/usr/bin/env python3
"""Checks that linedraw's Windows executable and ZIP package are reproducible.

    check_repro.py image EXE [--forbid TEXT ...]
        The executable carries no link time stamp, no debug directory, a
        header checksum that follows from its content, and none of the given
        texts (build folders), the home folder or the user name.

    check_repro.py rebuild --source DIR --exe EXE --zip ZIP --preset NAME
        Copies the source tree into a scratch folder, builds the preset there
        again (another folder, another time, another time zone and umask,
        files with new modification times) and packages it, then compares the
        executable and the ZIP byte for byte with the given ones. A difference
        is reported with its first offset and the header field it falls in.

    check_repro.py self-test EXE ZIP
        The difference report names the right place: bytes flipped in copies
        of a real executable and ZIP are found and named.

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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cmake"))
import reproducible_zip  # noqa: E402  (the packaging step's own time rules)

DEBUG_DIRECTORY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]
RESOURCE_DIRECTORY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]
RESOURCE_TYPES = {value: name for name, value in pefile.RESOURCE_TYPE.items()}

# A time zone far from any build machine's, for the second build.
OTHER_TZ = "REPRO-13"
OTHER_UMASK = 0o027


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


# ---------------------------------------------------------------- locating --

class Region:
    """A named range of bytes, split into named fields where it has them."""

    def __init__(self, start, end, name, fields=()):
        self.start, self.end, self.name = start, end, name
        self.fields = sorted(fields)  # (offset, size, field name)

    def describe(self, offset):
        for start, size, field in self.fields:
            if start <= offset < start + size:
                return f"{self.name}.{field}", start, size
        return self.name, self.start, self.end - self.start


def _structure_region(structure, name=None):
    start = structure.get_file_offset()
    size = structure.sizeof()
    fields = []
    dump = structure.dump_dict()
    placed = sorted((value["FileOffset"], key) for key, value in dump.items()
                    if isinstance(value, dict) and "FileOffset" in value)
    # Unions (a section's Misc) share an offset; the first name is enough.
    seen = set()
    unique = []
    for offset, key in placed:
        if offset not in seen:
            seen.add(offset)
            unique.append((offset, key))
    for index, (offset, key) in enumerate(unique):
        end = unique[index + 1][0] if index + 1 < len(unique) else start + size
        fields.append((offset, end - offset, key))
    return Region(start, start + size, name or structure.name, fields)


def _resource_regions(pe, rva_to_offset):
    regions = []
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return regions
    for type_entry in root.entries:
        type_name = RESOURCE_TYPES.get(type_entry.id, str(type_entry.name or type_entry.id))
        for name_entry in getattr(type_entry, "directory", None).entries:
            name = str(name_entry.name) if name_entry.name is not None else str(name_entry.id)
            for lang_entry in name_entry.directory.entries:
                data = lang_entry.data.struct
                start = rva_to_offset(data.OffsetToData)
                if start is not None:
                    regions.append(Region(start, start + data.Size,
                                          f"resource data {type_name} {name} (language {lang_entry.id})"))
                regions.append(_structure_region(
                    data, f"resource data entry of {type_name} {name}"))
    return regions


def pe_regions(data):
    """Named regions of a PE image: headers field by field, then what the
    sections hold (the data directories, each resource)."""
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(directories=[RESOURCE_DIRECTORY, DEBUG_DIRECTORY])
    regions = [_structure_region(pe.DOS_HEADER),
               _structure_region(pe.NT_HEADERS),
               _structure_region(pe.FILE_HEADER),
               _structure_region(pe.OPTIONAL_HEADER)]
    for directory in pe.OPTIONAL_HEADER.DATA_DIRECTORY:
        regions.append(_structure_region(directory))
    for section in pe.sections:
        regions.append(_structure_region(section, f"section header {section_name(section)}"))

    def rva_to_offset(rva):
        for section in pe.sections:
            if section.VirtualAddress <= rva < section.VirtualAddress + section.SizeOfRawData:
                return rva - section.VirtualAddress + section.PointerToRawData
        return None

    inner = _resource_regions(pe, rva_to_offset)
    for index, directory in enumerate(pe.OPTIONAL_HEADER.DATA_DIRECTORY):
        if directory.VirtualAddress and directory.Size:
            start = rva_to_offset(directory.VirtualAddress)
            if start is not None:
                label = directory.name.replace("IMAGE_DIRECTORY_ENTRY_", "").lower()
                inner.append(Region(start, start + directory.Size, f"{label} directory"))
    sections = []
    for section in pe.sections:
        start = section.PointerToRawData
        sections.append((start, start + section.SizeOfRawData, section_name(section),
                         section.VirtualAddress))
    return pe, regions, inner, sections


def section_name(section):
    return section.Name.rstrip(b"\0").decode("ascii", "replace")


def describe_pe(data, offset):
    try:
        pe, regions, inner, sections = pe_regions(data)
    except pefile.PEFormatError as error:
        return f"not a readable PE image ({error})", offset, 1
    for region in regions:
        if region.start <= offset < region.end:
            return region.describe(offset)
    if offset < pe.OPTIONAL_HEADER.SizeOfHeaders:
        where = "DOS stub" if offset < pe.DOS_HEADER.e_lfanew else "header padding"
        return where, offset, 1
    for start, end, name, rva in sections:
        if start <= offset < end:
            # The innermost named thing wins: a resource before the
            # resource directory that holds it.
            best = None
            for region in inner:
                if region.start <= offset < region.end:
                    if best is None or region.end - region.start < best.end - best.start:
                        best = region
            at = f"section {name} at RVA {rva + offset - start:#x}"
            if best is not None:
                text, field_start, size = best.describe(offset)
                return f"{text} in {at}", field_start, size
            return at, offset, 1
    return "data after the last section", offset, 1


ZIP_LOCAL = ("<4sHHHHHIIIHH", ["signature", "version needed", "flags", "method",
                               "last mod time", "last mod date", "crc-32",
                               "compressed size", "uncompressed size",
                               "name length", "extra field length"])
ZIP_CENTRAL = ("<4sHHHHHHIIIHHHHHII", ["signature", "version made by", "version needed",
                                       "flags", "method", "last mod time", "last mod date",
                                       "crc-32", "compressed size", "uncompressed size",
                                       "name length", "extra field length",
                                       "comment length", "disk number start",
                                       "internal attributes", "external attributes",
                                       "local header offset"])
ZIP_END = ("<4sHHHHIIH", ["signature", "disk number", "central directory disk",
                          "entries on this disk", "entries", "central directory size",
                          "central directory offset", "comment length"])


def _record(data, offset, layout, name):
    fmt, names = layout
    values = struct.unpack_from(fmt, data, offset)
    fields, at = [], offset
    for code, field in zip(fmt[1:].replace("4s", "s"), names):
        size = {"s": 4, "H": 2, "I": 4}[code]
        fields.append((at, size, field))
        at += size
    return values, Region(offset, at, name, fields)


def zip_regions(data):
    end_at = data.rfind(b"PK\x05\x06", max(0, len(data) - 65557))
    if end_at < 0:
        raise ValueError("no end of central directory record")
    values, end = _record(data, end_at, ZIP_END, "end of central directory")
    regions = [end]
    if values[7]:
        regions.append(Region(end.end, end.end + values[7], "archive comment"))
    count, central_at = values[4], values[6]
    at = central_at
    for _ in range(count):
        values, header = _record(data, at, ZIP_CENTRAL, "central directory entry")
        name_len, extra_len, comment_len, local_at = values[10], values[11], values[12], values[16]
        name = data[header.end:header.end + name_len].decode("utf-8", "replace")
        header.name = f"central directory entry of {name}"
        regions.append(header)
        regions.append(Region(header.end, header.end + name_len, f"central directory name of {name}"))
        rest = header.end + name_len
        regions.append(Region(rest, rest + extra_len, f"central directory extra field of {name}"))
        regions.append(Region(rest + extra_len, rest + extra_len + comment_len,
                              f"comment of {name}"))
        at = rest + extra_len + comment_len

        local_values, local = _record(data, local_at, ZIP_LOCAL, f"local header of {name}")
        regions.append(local)
        lname, lextra = local_values[9], local_values[10]
        regions.append(Region(local.end, local.end + lname, f"local name of {name}"))
        regions.append(Region(local.end + lname, local.end + lname + lextra,
                              f"local extra field of {name}"))
        data_at = local.end + lname + lextra
        size = values[8]
        regions.append(Region(data_at, data_at + size, f"compressed data of {name}"))
        if local_values[2] & 0x8:
            regions.append(Region(data_at + size, data_at + size + 16,
                                  f"data descriptor of {name}"))
    return regions


def describe_zip(data, offset):
    try:
        regions = zip_regions(data)
    except (struct.error, ValueError) as error:
        return f"not a readable ZIP ({error})", offset, 1
    for region in regions:
        if region.start <= offset < region.end:
            return region.describe(offset)
    return "bytes outside every ZIP record", offset, 1


# -------------------------------------------------------------- comparing --

def first_difference(a, b):
    """The offset of the first byte where a and b differ, or None."""
    common = min(len(a), len(b))
    step = 4096
    for block in range(0, common, step):
        if a[block:block + step] != b[block:block + step]:
            for offset in range(block, min(block + step, common)):
                if a[offset] != b[offset]:
                    return offset
    return None if len(a) == len(b) else common


def difference_runs(a, b):
    """Start offsets of each run of differing bytes (the shared length only)."""
    runs, previous = [], None
    for offset in range(min(len(a), len(b))):
        if a[offset] != b[offset]:
            if previous is None or offset != previous + 1:
                runs.append(offset)
            previous = offset
    return runs


def explain(label, a, b, describe):
    """None when a and b are equal, else lines that say where they differ."""
    offset = first_difference(a, b)
    if offset is None:
        return None
    if offset >= min(len(a), len(b)):
        longer = "first" if len(a) > len(b) else "second"
        where, _, _ = describe(a if len(a) > len(b) else b, offset)
        return [f"{label}: the two are equal up to offset {offset:#x} ({offset}), where the "
                f"{longer} build's goes on ({len(a)} vs {len(b)} bytes): {where}"]
    where, start, size = describe(a, offset)
    field_a = a[start:start + size].hex()
    field_b = b[start:start + size].hex()
    if size > 16:
        field_a = a[offset:offset + 8].hex() + "..."
        field_b = b[offset:offset + 8].hex() + "..."
    count = sum(1 for x, y in zip(a, b) if x != y)
    lines = [f"{label}: first difference at offset {offset:#x} ({offset}), in {where}: "
             f"{field_a} in the first build, {field_b} in the second "
             f"({count} bytes differ"
             + ("" if len(a) == len(b) else f"; sizes {len(a)} and {len(b)}") + ")"]
    places = []
    # Past a change of size the rest is shifted, and naming it says nothing.
    runs = difference_runs(a, b)[1:] if len(a) == len(b) else []
    for run in runs:
        place = describe(a, run)[0]
        if place not in places and place != where:
            places.append(place)
    for place in places[:8]:
        lines.append(f"    also in {place}")
    if len(places) > 8:
        lines.append(f"    and {len(places) - 8} more places")
    return lines


def compare(report, label, first_path, second_path, describe):
    with open(first_path, "rb") as f:
        a = f.read()
    with open(second_path, "rb") as f:
        b = f.read()
    lines = explain(label, a, b, describe)
    if lines is None:
        report.ok(f"{label} is byte-identical in both builds "
                  f"({len(a)} bytes, SHA-256 {hashlib.sha256(a).hexdigest()})")
    else:
        report.fail(lines[0])
        for line in lines[1:]:
            print(line)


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


def check_zip(report, path, epoch):
    label = os.path.basename(path)
    want = reproducible_zip.zip_date_time(epoch)
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        problems = []
        if names != sorted(names, key=lambda name: name.encode("utf-8")):
            problems.append(f"entries not in name order: {names}")
        for info in infos:
            if info.date_time != want:
                problems.append(f"{info.filename} dated {info.date_time}, the commit time is {want}")
            mode = info.external_attr >> 16
            wanted_mode = (reproducible_zip.DIR_MODE if info.is_dir()
                           else reproducible_zip.FILE_MODE)
            if info.create_system != reproducible_zip.UNIX or mode != wanted_mode:
                problems.append(f"{info.filename} has attributes {mode:o} "
                                f"(system {info.create_system}), not {wanted_mode:o}")
            if info.extra:
                problems.append(f"{info.filename} has extra fields {info.extra.hex()}")
    report.check(not problems,
                 f"{label}: {len(names)} entries in name order, dated with the commit "
                 f"({time.strftime('%Y-%m-%d %H:%M:%S', want + (0, 0, 0))} UTC), fixed attributes",
                 f"{label}: " + "; ".join(problems))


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
    epoch, origin = reproducible_zip.source_date_epoch(source)
    scratch = tempfile.mkdtemp(prefix="linedraw-repro-")
    tree = os.path.join(scratch, "linedraw")
    print(f"second build in {scratch}, ZIP time {epoch} ({origin}), TZ={OTHER_TZ}, "
          f"umask {OTHER_UMASK:03o}", flush=True)

    env = dict(os.environ)
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR"):
        env.pop(name, None)
    env["SOURCE_DATE_EPOCH"] = str(epoch)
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
    check_zip(report, args.zip, epoch)
    if built:
        second_exe = os.path.join(build_dir, os.path.relpath(args.exe, args.build_dir))
        second_zip = os.path.join(build_dir, os.path.relpath(args.zip, args.build_dir))
        for path in (second_exe, second_zip):
            if not os.path.isfile(path):
                report.fail(f"second build made no {path}")
                built = False
    if built:
        check_image(report, second_exe, [scratch, source])
        compare(report, os.path.basename(args.exe), args.exe, second_exe, describe_pe)
        compare(report, os.path.basename(args.zip), args.zip, second_zip, describe_zip)

    if report.failed:
        print(f"second build kept in {scratch}")
    else:
        shutil.rmtree(scratch)


# -------------------------------------------------------------- self test --

def self_test(report, exe, zip_path):
    with open(exe, "rb") as f:
        image = f.read()
    with open(zip_path, "rb") as f:
        archive = f.read()
    pe, _, _, _ = pe_regions(image)
    text = next(s for s in pe.sections if section_name(s) == ".text")
    tform = None
    for region in pe_regions(image)[2]:
        if region.name.startswith("resource data RT_RCDATA TFORM1"):
            tform = region.start + 10
    entries = zip_regions(archive)
    local = next(r for r in entries if r.name == "local header of linedraw.exe")
    central = next(r for r in entries if r.name == "central directory entry of linedraw.exe")
    data = next(r for r in entries if r.name == "compressed data of linedraw.exe")
    end = next(r for r in entries if r.name == "end of central directory")

    def field(structure, name):
        return structure.dump_dict()[name]["FileOffset"] + 1

    def zip_field(region, name):
        return next(start for start, _, field in region.fields if field == name)

    debug_dir = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DEBUG_DIRECTORY]
    cases = [
        ("exe", image, describe_pe, field(pe.FILE_HEADER, "TimeDateStamp"),
         "IMAGE_FILE_HEADER.TimeDateStamp"),
        ("exe", image, describe_pe, field(pe.OPTIONAL_HEADER, "CheckSum"),
         "IMAGE_OPTIONAL_HEADER.CheckSum"),
        ("exe", image, describe_pe, field(debug_dir, "Size"),
         "IMAGE_DIRECTORY_ENTRY_DEBUG.Size"),
        ("exe", image, describe_pe, field(pe.sections[0], "SizeOfRawData"),
         "section header .text.SizeOfRawData"),
        ("exe", image, describe_pe, text.PointerToRawData + text.SizeOfRawData // 2,
         "section .text at RVA"),
        ("exe", image, describe_pe, tform, "resource data RT_RCDATA TFORM1"),
        ("zip", archive, describe_zip, zip_field(local, "last mod time"),
         "local header of linedraw.exe.last mod time"),
        ("zip", archive, describe_zip, zip_field(central, "external attributes") + 2,
         "central directory entry of linedraw.exe.external attributes"),
        ("zip", archive, describe_zip, data.start + (data.end - data.start) // 2,
         "compressed data of linedraw.exe"),
        ("zip", archive, describe_zip, zip_field(end, "central directory offset"),
         "end of central directory.central directory offset"),
    ]
    for kind, original, describe, offset, expected in cases:
        if offset is None:
            report.fail(f"{kind}: no place found for {expected!r} in the sample")
            continue
        changed = bytearray(original)
        changed[offset] ^= 0xFF
        lines = explain(kind, original, bytes(changed), describe)
        first = lines[0] if lines else ""
        report.check(f"offset {offset:#x} ({offset}), in {expected}" in first,
                     f"{kind}: a byte changed at {offset:#x} is named {expected}",
                     f"{kind}: a byte changed at {offset:#x} should be named {expected}, "
                     f"the report says: {first!r}")

    report.check(explain("exe", image, bytes(image), describe_pe) is None,
                 "equal files: no difference reported",
                 "equal files: a difference was reported")
    lines = explain("exe", image, image[:-100], describe_pe)
    report.check(bool(lines) and f"equal up to offset {len(image) - 100:#x}" in lines[0],
                 "a truncated copy: the report says where the shorter one ends",
                 f"a truncated copy: the report says {lines!r}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    image = sub.add_parser("image")
    image.add_argument("exe")
    image.add_argument("--forbid", action="append", default=[])
    again = sub.add_parser("rebuild")
    again.add_argument("--source", required=True)
    again.add_argument("--build-dir", required=True)
    again.add_argument("--exe", required=True)
    again.add_argument("--zip", required=True)
    again.add_argument("--preset", required=True)
    again.add_argument("--cmake", default="cmake")
    again.add_argument("--cpack", default="cpack")
    again.add_argument("--jobs", type=int, default=2)
    selftest = sub.add_parser("self-test")
    selftest.add_argument("exe")
    selftest.add_argument("zip")
    args = parser.parse_args(argv)

    report = Report()
    if args.mode == "image":
        check_image(report, args.exe, args.forbid)
    elif args.mode == "rebuild":
        try:
            rebuild(report, args)
        except reproducible_zip.EpochError as error:
            report.fail(str(error))
    else:
        self_test(report, args.exe, args.zip)
    print(f"{'FAILED' if report.failed else 'passed'}: {report.failed} check(s) failed")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
