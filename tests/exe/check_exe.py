#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Static checks of a built linedraw.exe: PE header, hardening flags,
imports and embedded resources. The image is read with pefile and the
icon's images with Pillow (tests/support/pe.py); nothing is run.

    check_exe.py EXE MACHINE        MACHINE is i386 or x86_64
    check_exe.py --self-test        build good and broken exes with the
                                    mingw-w64 cross tools and make sure each
                                    check passes and fails where it should

One line per check ("ok: ..." / "FAIL: ..."); the exit status is 1 if any
check failed, 2 on a usage error.
"""

import argparse
import fnmatch
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pe as pelib  # noqa: E402
from pe import (MACHINES, PEError, RT_GROUP_ICON, RT_ICON, RT_MANIFEST,  # noqa: E402
                RT_RCDATA, RT_STRING, RT_VERSION)
from PIL import BmpImagePlugin, Image, IcoImagePlugin  # noqa: E402

import pefile  # noqa: E402

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
DLLCHAR_HIGH_ENTROPY_VA = 0x0020
DLLCHAR_DYNAMIC_BASE = 0x0040
DLLCHAR_NX_COMPAT = 0x0100
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000

# DLLs that come with every Windows; anything else would have to ship beside
# the exe, and we ship the exe alone.
SYSTEM_DLLS = (
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
    "ucrtbase.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "uxtheme.dll", "ntdll.dll", "api-ms-win-crt-*.dll", "api-ms-win-core-*.dll",
)

ICON_SIZES = (256, 128, 64, 48, 32, 16)

COMCTL6 = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}


# --- checks: each returns (ok, detail) -------------------------------------

def check_format(pe, machine):
    plus = pelib.is_pe32_plus(pe)
    want_plus = machine == "x86_64"
    got_machine = pelib.machine_name(pe)
    ok = plus == want_plus and got_machine == machine
    return ok, f"{'PE32+' if plus else 'PE32'} {got_machine}" + ("" if ok else f", want {machine}")


def check_subsystem(pe):
    subsystem = pe.OPTIONAL_HEADER.Subsystem
    ok = subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI
    return ok, "Windows GUI" if ok else f"subsystem {subsystem}, want 2 (Windows GUI)"


def check_dynamic_base(pe):
    problems = []
    if not pe.OPTIONAL_HEADER.DllCharacteristics & DLLCHAR_DYNAMIC_BASE:
        problems.append("DYNAMIC_BASE not set")
    # Without base relocations the loader cannot move the image, whatever
    # the flag says.
    if pe.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED:
        problems.append("relocations stripped")
    if pelib.directory(pe, "BASERELOC")[1] == 0:
        problems.append("no base relocation table")
    return not problems, "; ".join(problems) or "DYNAMIC_BASE with relocations"


def check_flag(pe, flag, name):
    ok = bool(pe.OPTIONAL_HEADER.DllCharacteristics & flag)
    return ok, f"{name} " + ("set" if ok else "not set")


def check_wx_sections(pe):
    bad = [pelib.section_name(s) for s in pe.sections
           if s.Characteristics & SCN_MEM_WRITE and s.Characteristics & SCN_MEM_EXECUTE]
    return not bad, (f"writable and executable: {', '.join(bad)}" if bad
                     else f"none of {len(pe.sections)} sections is writable and executable")


def is_system_dll(name):
    return any(fnmatch.fnmatch(name.lower(), pat) for pat in SYSTEM_DLLS)


def check_imports(pe):
    dlls = pelib.imported_dlls(pe)
    bad = [d for d in dlls if not is_system_dll(d)]
    if bad:
        return False, "not a system DLL: " + ", ".join(bad)
    if "kernel32.dll" not in (d.lower() for d in dlls):
        # Every mingw-w64 exe imports kernel32; an empty list means the
        # table was not read.
        return False, "kernel32.dll not among the imports: " + (", ".join(dlls) or "none")
    return True, ", ".join(dlls)


def check_tform1(res):
    data = res.get(RT_RCDATA, {}).get("TFORM1")
    if data is None:
        return False, "no RCDATA resource TFORM1"
    if not data.startswith(b"TPF0"):
        return False, f"TFORM1 starts with {data[:4]!r}, want b'TPF0'"
    return True, f"RCDATA TFORM1, {len(data)} bytes, TPF0"


def dib_bytes(size):
    """A 32-bpp icon DIB: header, colour pixels, then the 1-bpp mask whose
    rows are padded to 4 bytes."""
    return 40 + 4 * size * size + (size + 31) // 32 * 4 * size


def icon_image_problem(size, data):
    """What is wrong with one RT_ICON image, or None."""
    try:
        if size == 256:
            if not data.startswith(pelib.PNG_SIGNATURE):
                return "256 is not stored as PNG"
            png = Image.open(io.BytesIO(data))
            # The raw mode names what the file stores: "RGBA" is 8 bits a
            # channel with alpha (colour type 6), not 16-bit or palette.
            stored = png.tile[0][3] if png.tile else None
            png.load()
            if png.format != "PNG" or png.size != (256, 256):
                return f"256: {png.format} is {png.size[0]}x{png.size[1]}"
            if png.mode != "RGBA" or stored != "RGBA":
                return f"256: PNG is not 8-bit RGBA (mode {png.mode}, stored as {stored})"
            return None
        if data.startswith(pelib.PNG_SIGNATURE):
            return f"{size} is stored as PNG, want a DIB"
        dib = BmpImagePlugin.DibImageFile(io.BytesIO(data))
        offset, rawmode = dib.tile[0][2], dib.tile[0][3][0]
        compression = dib.info.get("compression")
        if (offset != 40 or dib.size != (size, 2 * size) or rawmode != "BGRX"
                or compression != 0):
            return (f"{size}: DIB {dib.size[0]}x{dib.size[1]}, {rawmode}, header {offset} bytes, "
                    f"compression {compression}")
        if len(data) < dib_bytes(size):
            return f"{size}: truncated pixel data"
        alphas = pelib.icon_image(data, size, size).getchannel("A").getextrema()
    except (OSError, ValueError, SyntaxError, IndexError) as e:
        return f"{size}: cannot be decoded: {e}"
    if alphas[0] == alphas[1]:
        # All 0 makes Windows ignore the channel; all 255 is no alpha at all.
        return f"{size}: alpha channel is uniformly {alphas[0]}"
    return None


def check_icon(res):
    group = res.get(RT_GROUP_ICON, {}).get("MAINICON")
    if group is None:
        return False, "no icon group MAINICON"
    try:
        entries = pelib.icon_group(group)
    except PEError as e:
        return False, str(e)
    problems, sizes = [], []
    icons = res.get(RT_ICON, {})
    for i, e in enumerate(entries):
        w, h = e["width"], e["height"]
        sizes.append(w)
        if w != h:
            problems.append(f"entry {i} is {w}x{h}")
        if e["bpp"] != 32:
            problems.append(f"{w}x{h} is {e['bpp']} bpp")
        data = icons.get(e["id"])
        if data is None:
            problems.append(f"{w}x{h}: icon image {e['id']} missing")
            continue
        if len(data) != e["bytes"]:
            problems.append(f"{w}x{h}: {len(data)} bytes, group says {e['bytes']}")
        problem = icon_image_problem(w, data)
        if problem:
            problems.append(problem)
    if sorted(sizes, reverse=True) != list(ICON_SIZES):
        problems.insert(0, f"sizes {sizes}, want {list(ICON_SIZES)}")
    if problems:
        return False, "; ".join(problems)
    return True, "MAINICON: " + ", ".join(map(str, sizes)) + " (256 as PNG), 32 bpp with alpha"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def manifest_problems(text):
    """What the manifest gets wrong, as a list of strings."""
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return [f"not well-formed XML: {e}"]
    if local(root.tag) != "assembly":
        return [f"root element is {local(root.tag)}, want assembly"]
    problems = []
    elements = list(root.iter())

    deps = []
    for dep in (e for e in elements if local(e.tag) == "dependentAssembly"):
        deps += [e.attrib for e in dep if local(e.tag) == "assemblyIdentity"]
    comctl = [a for a in deps if a.get("name") == COMCTL6["name"]]
    if not comctl:
        problems.append("no dependency on Microsoft.Windows.Common-Controls")
    for attrs in comctl:
        for key, want in COMCTL6.items():
            got = attrs.get(key)
            if got is None or got.lower() != want.lower():
                problems.append(f"Common-Controls {key}={got!r}, want {want!r}")

    levels = [e.attrib for e in elements if local(e.tag) == "requestedExecutionLevel"]
    if len(levels) != 1:
        problems.append(f"{len(levels)} requestedExecutionLevel elements, want 1")
    for attrs in levels:
        if attrs.get("level") != "asInvoker":
            problems.append(f"level={attrs.get('level')!r}, want 'asInvoker'")
        if attrs.get("uiAccess") != "false":
            problems.append(f"uiAccess={attrs.get('uiAccess')!r}, want 'false'")

    for name in ("dpiAware", "dpiAwareness", "supportedOS"):
        if any(local(e.tag) == name for e in elements):
            problems.append(f"declares {name}")
    return problems


def check_manifest(res):
    data = res.get(RT_MANIFEST, {}).get(1)
    if data is None:
        return False, "no manifest (type 24, id 1)"
    problems = manifest_problems(data)
    if problems:
        return False, "; ".join(problems)
    return True, "Common-Controls 6.0.0.0, asInvoker, uiAccess false, no DPI awareness, no supportedOS"


def check_absent(res, rtype, what):
    return rtype not in res, f"{what}: " + ("none" if rtype not in res else "present")


def run_checks(path, machine):
    """[(check id, ok, detail)] for the exe at path."""
    try:
        pe = pelib.load(path)
    except (OSError, PEError) as e:
        return [("pe-format", False, f"cannot read {path}: {e}")]

    checks = [
        ("pe-format", lambda: check_format(pe, machine)),
        ("subsystem", lambda: check_subsystem(pe)),
        ("dynamic-base", lambda: check_dynamic_base(pe)),
        ("nx-compat", lambda: check_flag(pe, DLLCHAR_NX_COMPAT, "NX_COMPAT")),
    ]
    if machine == "x86_64":
        checks.append(("high-entropy-va", lambda: check_flag(pe, DLLCHAR_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA")))
    checks += [
        ("wx-sections", lambda: check_wx_sections(pe)),
        ("imports", lambda: check_imports(pe)),
    ]
    results = []
    for name, fn in checks:
        try:
            ok, detail = fn()
        except (PEError, pefile.PEFormatError, UnicodeDecodeError) as e:
            ok, detail = False, f"malformed: {e}"
        results.append((name, ok, detail))

    # pefile notes what it could not read instead of raising.
    warnings = [w for w in pe.get_warnings() if "resource" in w.lower()]
    try:
        res = pelib.resources(pe)
    except (PEError, pefile.PEFormatError, UnicodeDecodeError) as e:
        warnings.append(str(e))
    if warnings:
        return results + [("resources", False, "malformed resource tree: " + "; ".join(warnings))]
    results += [
        ("tform1", *check_tform1(res)),
        ("icon", *check_icon(res)),
        ("manifest", *check_manifest(res)),
        ("no-version", *check_absent(res, RT_VERSION, "version resource")),
        ("no-stringtable", *check_absent(res, RT_STRING, "string table")),
    ]
    return results


def report(results, out=sys.stdout):
    for name, ok, detail in results:
        print(f"{'ok' if ok else 'FAIL'}: {name}: {detail}", file=out)
    return all(ok for _, ok, _ in results)


# --- self-test ---------------------------------------------------------------

TEST_PROGRAM = r"""
#include <windows.h>
#include <string>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    HRSRC form = FindResourceW(instance, L"TFORM1", MAKEINTRESOURCEW(10));
    std::string text = form ? "found" : "missing";
    MessageBoxA(nullptr, text.c_str(), "probe", MB_OK);
    return 0;
}
"""

def ico_entries(ico):
    """The directory of an .ico file as Pillow reads it: dicts with the
    image's size, bpp, byte count and offset."""
    return IcoImagePlugin.IcoFile(io.BytesIO(ico)).entry


def ico_without(ico, drop_size):
    """The .ico bytes with the image of the given size left out."""
    keep = [e for e in ico_entries(ico) if e["width"] != drop_size]
    head = struct.pack("<HHH", 0, 1, len(keep))
    offset, body, table = 6 + 16 * len(keep), b"", b""
    for e in keep:
        table += struct.pack("<BBBBHHII", e["width"] % 256, e["height"] % 256, 0, 0, 1,
                             e["bpp"], e["size"], offset + len(body))
        body += ico[e["offset"]:e["offset"] + e["size"]]
    return head + table + body


def ico_opaque(ico, opaque_size):
    """The .ico bytes with the alpha of one DIB image set to 255 throughout:
    the fourth byte of each of its pixels, after the 40-byte header."""
    out = bytearray(ico)
    for e in ico_entries(ico):
        if e["width"] == opaque_size:
            at, n = e["offset"], e["width"]
            for p in range(at + 40 + 3, at + 40 + 4 * n * n, 4):
                out[p] = 255
    return bytes(out)


def set_section_flags(exe, section, flags):
    pe = pelib.load(exe)
    s = next(s for s in pe.sections if pelib.section_name(s) == section)
    s.Characteristics |= flags
    data = pe.write()
    with open(exe, "wb") as f:
        f.write(data)


def set_file_characteristics(exe, flags):
    pe = pelib.load(exe)
    pe.FILE_HEADER.Characteristics |= flags
    data = pe.write()
    with open(exe, "wb") as f:
        f.write(data)


# Manifest texts checked directly: (what, text transform, should pass).
MANIFEST_CASES = [
    ("as shipped", lambda m: m, True),
    ("dpiAware declared", lambda m: m.replace("</assembly>",
        '<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>'
        '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>'
        "</windowsSettings></application></assembly>"), False),
    ("dpiAwareness declared", lambda m: m.replace("</assembly>",
        '<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>'
        '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>'
        "</windowsSettings></application></assembly>"), False),
    ("supportedOS list", lambda m: m.replace("</assembly>",
        '<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>'
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/></application></compatibility></assembly>'), False),
    ("requireAdministrator", lambda m: m.replace('"asInvoker"', '"requireAdministrator"'), False),
    ("uiAccess true", lambda m: m.replace('uiAccess="false"', 'uiAccess="true"'), False),
    ("common controls 5", lambda m: m.replace('version="6.0.0.0"', 'version="5.82.0.0"'), False),
    ("wrong public key token", lambda m: m.replace("6595b64144ccf1df", "1fc8b3b9a1e18e3b"), False),
    ("x86-only common controls", lambda m: m.replace(
        'processorArchitecture="*" publicKeyToken', 'processorArchitecture="x86" publicKeyToken'), False),
    ("no dependency", lambda m: m[:m.index("<dependency>")] + m[m.index("</dependency>") + 13:], False),
    ("no trustInfo", lambda m: m[:m.index("<trustInfo")] + m[m.index("</trustInfo>") + 12:], False),
    ("not XML", lambda m: m.replace("</assembly>", ""), False),
]


def self_test(src_dir, keep_dir=None):
    tools = {}
    for arch, prefix in (("i386", "i686-w64-mingw32"), ("x86_64", "x86_64-w64-mingw32")):
        for tool in ("g++", "windres"):
            path = shutil.which(f"{prefix}-{tool}")
            if not path:
                print(f"FAIL: self-test: {prefix}-{tool} not found (Debian: g++-mingw-w64)")
                return False
            tools[arch, tool] = path
    for name in ("linedraw.rc", "linedraw.ico", "linedraw.manifest"):
        if not os.path.isfile(os.path.join(src_dir, name)):
            print(f"FAIL: self-test: {name} not found in {src_dir}")
            return False

    work = keep_dir or tempfile.mkdtemp(prefix="check_exe.")
    os.makedirs(work, exist_ok=True)
    try:
        return _self_test(src_dir, work, tools)
    finally:
        if not keep_dir:
            shutil.rmtree(work, ignore_errors=True)


def _self_test(src_dir, work, tools):
    passed = failed = 0

    def outcome(name, ok, detail=""):
        nonlocal passed, failed
        print(f"{'ok' if ok else 'FAIL'}: self-test: {name}" + (f": {detail}" if detail else ""))
        passed, failed = passed + ok, failed + (not ok)

    with open(os.path.join(src_dir, "linedraw.manifest"), encoding="utf-8") as f:
        manifest = f.read()
    with open(os.path.join(src_dir, "linedraw.ico"), "rb") as f:
        ico = f.read()
    with open(os.path.join(src_dir, "linedraw.rc"), encoding="utf-8") as f:
        rc = f.read()

    for what, transform, should_pass in MANIFEST_CASES:
        problems = manifest_problems(transform(manifest).encode())
        ok = (not problems) == should_pass
        outcome(f"manifest {what}", ok, "" if ok else f"problems: {problems or 'none'}")

    def variant(name, rc_text, tform=b"TPF0\x06TForm1\x05Form1\0\0", icon=ico):
        d = os.path.join(work, "rc-" + name)
        os.makedirs(d, exist_ok=True)
        for fname, data in (("tform1.bin", tform), ("linedraw.ico", icon),
                            ("linedraw.manifest", manifest.encode())):
            with open(os.path.join(d, fname), "wb") as f:
                f.write(data)
        with open(os.path.join(d, "linedraw.rc"), "w", encoding="utf-8") as f:
            f.write(rc_text)
        return d

    rc_dirs = {
        "good": variant("good", rc),
        "no-tform1": variant("no-tform1", rc.replace('TFORM1 RCDATA "tform1.bin"', "")),
        "bad-tform1": variant("bad-tform1", rc, tform=b"TPF1 not a form"),
        "five-icons": variant("five-icons", rc, icon=ico_without(ico, 16)),
        "opaque-48": variant("opaque-48", rc, icon=ico_opaque(ico, 48)),
        "other-icon-name": variant("other-icon-name", rc.replace("MAINICON ICON", "APPICON ICON")),
        "no-manifest": variant("no-manifest", rc.replace('1 24 "linedraw.manifest"', "")),
        "version": variant("version", rc + "\n1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\nEND\n"),
        "strings": variant("strings", rc + '\nSTRINGTABLE\nBEGIN\n  1 "linedraw"\nEND\n'),
    }
    for key in ("no-tform1", "no-manifest", "other-icon-name"):
        with open(os.path.join(rc_dirs[key], "linedraw.rc"), encoding="utf-8") as f:
            if f.read() == rc:
                outcome(f"rc variant {key}", False, "the .rc edit matched nothing")

    program = os.path.join(work, "probe.cpp")
    with open(program, "w") as f:
        f.write(TEST_PROGRAM)

    def run(cmd):
        p = subprocess.run(cmd, capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)}\n{p.stdout}{p.stderr}")

    objects, resources = {}, {}

    def build(arch, rc_key, flags):
        if arch not in objects:
            objects[arch] = os.path.join(work, f"probe-{arch}.o")
            run([tools[arch, "g++"], "-c", "-O1", program, "-o", objects[arch]])
        if (arch, rc_key) not in resources:
            d = rc_dirs[rc_key]
            resources[arch, rc_key] = os.path.join(d, f"res-{arch}.o")
            run([tools[arch, "windres"], "-I", d, os.path.join(d, "linedraw.rc"),
                 "-O", "coff", "-o", resources[arch, rc_key]])
        exe = os.path.join(work, f"{arch}-{rc_key}-{len(os.listdir(work))}.exe")
        run([tools[arch, "g++"], objects[arch], resources[arch, rc_key], "-o", exe] + flags)
        return exe

    def flags(arch, drop=(), add=()):
        f = ["-static", "-mwindows", "-Wl,--dynamicbase", "-Wl,--nxcompat"]
        if arch == "x86_64":
            f.append("-Wl,--high-entropy-va")
        return [x for x in f if x not in drop] + list(add)

    # (what, arch built, arch checked as, rc variant, link flags, patch, checks expected to fail)
    cases = [
        ("good i386", "i386", "i386", "good", flags("i386"), None, set()),
        ("good x86_64", "x86_64", "x86_64", "good", flags("x86_64"), None, set()),
        ("i386 exe checked as x86_64", "i386", "x86_64", "good", flags("i386"), None,
         {"pe-format", "high-entropy-va"}),
        ("x86_64 exe checked as i386", "x86_64", "i386", "good", flags("x86_64"), None, {"pe-format"}),
        ("shared libstdc++/libgcc", "i386", "i386", "good", flags("i386", drop=["-static"]), None,
         {"imports"}),
        ("console subsystem", "i386", "i386", "good", flags("i386", drop=["-mwindows"], add=["-mconsole"]),
         None, {"subsystem"}),
        ("no DYNAMIC_BASE", "i386", "i386", "good",
         flags("i386", drop=["-Wl,--dynamicbase"], add=["-Wl,--disable-dynamicbase"]), None,
         {"dynamic-base"}),
        ("no relocation section", "i386", "i386", "good",
         flags("i386", add=["-Wl,--disable-reloc-section"]), None, {"dynamic-base"}),
        ("DYNAMIC_BASE with relocations stripped", "i386", "i386", "good", flags("i386"),
         lambda exe: set_file_characteristics(exe, IMAGE_FILE_RELOCS_STRIPPED), {"dynamic-base"}),
        ("no NX_COMPAT", "i386", "i386", "good",
         flags("i386", drop=["-Wl,--nxcompat"], add=["-Wl,--disable-nxcompat"]), None, {"nx-compat"}),
        ("no HIGH_ENTROPY_VA", "x86_64", "x86_64", "good",
         flags("x86_64", drop=["-Wl,--high-entropy-va"], add=["-Wl,--disable-high-entropy-va"]), None,
         {"high-entropy-va"}),
        ("writable .text", "i386", "i386", "good", flags("i386"),
         lambda exe: set_section_flags(exe, ".text", SCN_MEM_WRITE), {"wx-sections"}),
        ("executable .data", "x86_64", "x86_64", "good", flags("x86_64"),
         lambda exe: set_section_flags(exe, ".data", SCN_MEM_EXECUTE), {"wx-sections"}),
        ("no TFORM1", "i386", "i386", "no-tform1", flags("i386"), None, {"tform1"}),
        ("TFORM1 without TPF0", "i386", "i386", "bad-tform1", flags("i386"), None, {"tform1"}),
        ("icon of five images", "i386", "i386", "five-icons", flags("i386"), None, {"icon"}),
        ("opaque 48x48 image", "i386", "i386", "opaque-48", flags("i386"), None, {"icon"}),
        ("icon not named MAINICON", "i386", "i386", "other-icon-name", flags("i386"), None, {"icon"}),
        ("no manifest", "i386", "i386", "no-manifest", flags("i386"), None, {"manifest"}),
        ("version resource", "i386", "i386", "version", flags("i386"), None, {"no-version"}),
        ("string table", "i386", "i386", "strings", flags("i386"), None, {"no-stringtable"}),
    ]

    for what, arch, check_as, rc_key, link_flags, patch, want_fail in cases:
        try:
            exe = build(arch, rc_key, link_flags)
            if patch:
                patch(exe)
        except RuntimeError as e:
            outcome(what, False, f"build failed: {e}")
            continue
        results = run_checks(exe, check_as)
        got_fail = {name for name, ok, _ in results if not ok}
        ok = got_fail == want_fail
        detail = "" if ok else (f"want failures {sorted(want_fail)}, got {sorted(got_fail)}\n"
                                + "\n".join(f"    {'ok' if o else 'FAIL'}: {n}: {d}" for n, o, d in results))
        outcome(what, ok, detail)

    # The command line itself: exit status and the per-check lines.
    script = os.path.abspath(__file__)
    for what, exe, want_rc in (("command line, good exe", build("i386", "good", flags("i386")), 0),
                               ("command line, bad exe", build("i386", "no-tform1", flags("i386")), 1)):
        p = subprocess.run([sys.executable, script, exe, "i386"], capture_output=True, text=True)
        lines = p.stdout.splitlines()
        ok = bool(p.returncode == want_rc and lines
              and all(l.startswith(("ok: ", "FAIL: ")) for l in lines)
              and any(l.startswith("FAIL: ") for l in lines) == bool(want_rc))
        outcome(what, ok, "" if ok else f"exit {p.returncode}\n{p.stdout}{p.stderr}")
    p = subprocess.run([sys.executable, script, exe, "arm64"], capture_output=True, text=True)
    outcome("command line, unknown machine", p.returncode == 2, "" if p.returncode == 2 else f"exit {p.returncode}")

    print(f"{passed} passed, {failed} failed")
    return failed == 0


def main():
    ap = argparse.ArgumentParser(description="Static checks of a built linedraw.exe.")
    ap.add_argument("exe", nargs="?")
    ap.add_argument("machine", nargs="?", choices=sorted(MACHINES))
    ap.add_argument("--self-test", action="store_true",
                    help="build good and broken exes with mingw-w64 and check the checks")
    ap.add_argument("--src", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src"),
                    help="where linedraw.rc, .ico and .manifest are (self-test)")
    ap.add_argument("--keep", metavar="DIR", help="build the self-test's exes here and keep them")
    args = ap.parse_args()
    if args.self_test:
        if args.exe:
            ap.error("--self-test takes no exe")
        sys.exit(0 if self_test(os.path.normpath(args.src), args.keep) else 1)
    if not args.exe or not args.machine:
        ap.error("need EXE and MACHINE (i386 or x86_64)")
    sys.exit(0 if report(run_checks(args.exe, args.machine)) else 1)


if __name__ == "__main__":
    main()
