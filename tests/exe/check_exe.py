#!/usr/bin/env python3
"""Static checks of a built linedraw.exe: PE header, hardening flags,
imports and embedded resources. Standard library only; the PE file is parsed
here, nothing is run.

    check_exe.py EXE MACHINE        MACHINE is i386 or x86_64
    check_exe.py --self-test        build good and broken exes with the
                                    mingw-w64 cross tools and make sure each
                                    check passes and fails where it should

One line per check ("ok: ..." / "FAIL: ..."); the exit status is 1 if any
check failed, 2 on a usage error.
"""

import argparse
import fnmatch
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MACHINES = {"i386": 0x014C, "x86_64": 0x8664}
PE32_MAGIC, PE32PLUS_MAGIC = 0x10B, 0x20B

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
DLLCHAR_HIGH_ENTROPY_VA = 0x0020
DLLCHAR_DYNAMIC_BASE = 0x0040
DLLCHAR_NX_COMPAT = 0x0100
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000

DIR_IMPORT, DIR_RESOURCE, DIR_BASERELOC, DIR_DELAY_IMPORT = 1, 2, 5, 13

RT_ICON, RT_STRING, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 10, 14, 16, 24

# DLLs that come with every Windows; anything else would have to ship beside
# the exe, and we ship the exe alone.
SYSTEM_DLLS = (
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
    "ucrtbase.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "uxtheme.dll", "ntdll.dll", "api-ms-win-crt-*.dll", "api-ms-win-core-*.dll",
)

ICON_SIZES = (256, 128, 64, 48, 32, 16)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

COMCTL6 = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}


class PEError(Exception):
    pass


class PE:
    """Just enough of a PE image reader for the checks below."""

    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PEError("no MZ header")
        (pe_off,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_off:pe_off + 4] != b"PE\0\0":
            raise PEError("no PE signature")
        coff = self.coff_at = pe_off + 4
        (self.machine, nsections, _, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, coff)
        opt = coff + 20
        (self.magic,) = struct.unpack_from("<H", data, opt)
        if self.magic == PE32_MAGIC:
            dirs_at, ndirs_at = opt + 96, opt + 92
        elif self.magic == PE32PLUS_MAGIC:
            dirs_at, ndirs_at = opt + 112, opt + 108
        else:
            raise PEError(f"unknown optional header magic {self.magic:#x}")
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        (ndirs,) = struct.unpack_from("<I", data, ndirs_at)
        self.dirs = [struct.unpack_from("<II", data, dirs_at + 8 * i) for i in range(min(ndirs, 16))]
        self.dirs += [(0, 0)] * (16 - len(self.dirs))
        self.sections = []
        for i in range(nsections):
            at = opt + opt_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            vsize, vaddr, rsize, roff = struct.unpack_from("<IIII", data, at + 8)
            (chars,) = struct.unpack_from("<I", data, at + 36)
            self.sections.append(dict(name=name, vsize=vsize, vaddr=vaddr, rsize=rsize,
                                      roff=roff, chars=chars, header_at=at))

    def offset(self, rva):
        for s in self.sections:
            if s["vaddr"] <= rva < s["vaddr"] + max(s["vsize"], s["rsize"]):
                off = rva - s["vaddr"]
                if off >= s["rsize"]:
                    raise PEError(f"RVA {rva:#x} lies in the uninitialised part of {s['name']}")
                return s["roff"] + off
        raise PEError(f"RVA {rva:#x} is in no section")

    def read(self, rva, size):
        off = self.offset(rva)
        if off + size > len(self.data):
            raise PEError(f"RVA {rva:#x}+{size} runs past the end of the file")
        return self.data[off:off + size]

    def cstring(self, rva):
        off = self.offset(rva)
        end = self.data.find(b"\0", off)
        if end < 0:
            raise PEError("unterminated string")
        return self.data[off:end].decode("latin-1")

    def imported_dlls(self):
        """Names of the DLLs in the import and delay-import tables."""
        names = []
        rva, size = self.dirs[DIR_IMPORT]
        if rva:
            for i in range(0x10000):
                desc = self.read(rva + 20 * i, 20)
                if desc == b"\0" * 20:
                    break
                names.append(self.cstring(struct.unpack_from("<I", desc, 12)[0]))
        rva, size = self.dirs[DIR_DELAY_IMPORT]
        if rva:
            for i in range(0x10000):
                desc = self.read(rva + 32 * i, 32)
                if desc == b"\0" * 32:
                    break
                names.append(self.cstring(struct.unpack_from("<I", desc, 4)[0]))
        return names

    def resources(self):
        """{type: {name: data}} with ids as ints and names as str; the first
        language of each resource is taken (we embed one of each)."""
        root_rva, size = self.dirs[DIR_RESOURCE]
        if not root_rva:
            return {}

        def entries(dir_rva):
            _, _, _, _, named, ids = struct.unpack_from("<IIHHHH", self.read(dir_rva, 16))
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.read(dir_rva + 16 + 8 * i, 8))
                if name & 0x80000000:
                    at = root_rva + (name & 0x7FFFFFFF)
                    (n,) = struct.unpack_from("<H", self.read(at, 2))
                    name = self.read(at + 2, 2 * n).decode("utf-16-le")
                is_dir = bool(target & 0x80000000)
                yield name, is_dir, root_rva + (target & 0x7FFFFFFF)

        out = {}
        for rtype, is_dir, at in entries(root_rva):
            if not is_dir:
                raise PEError("resource type entry is not a directory")
            for rname, is_dir, at2 in entries(at):
                if not is_dir:
                    raise PEError("resource name entry is not a directory")
                for _, is_dir, at3 in entries(at2):
                    if is_dir:
                        raise PEError("resource tree deeper than type/name/language")
                    data_rva, data_size = struct.unpack_from("<II", self.read(at3, 8))
                    out.setdefault(rtype, {}).setdefault(rname, self.read(data_rva, data_size))
        return out


# --- checks: each returns (ok, detail) -------------------------------------

def check_format(pe, machine):
    want_magic = PE32PLUS_MAGIC if machine == "x86_64" else PE32_MAGIC
    kind = {PE32_MAGIC: "PE32", PE32PLUS_MAGIC: "PE32+"}[pe.magic]
    got_machine = next((k for k, v in MACHINES.items() if v == pe.machine), f"{pe.machine:#06x}")
    ok = pe.magic == want_magic and pe.machine == MACHINES[machine]
    return ok, f"{kind} {got_machine}" + ("" if ok else f", want {machine}")


def check_subsystem(pe):
    ok = pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI
    return ok, "Windows GUI" if ok else f"subsystem {pe.subsystem}, want 2 (Windows GUI)"


def check_dynamic_base(pe):
    problems = []
    if not pe.dll_characteristics & DLLCHAR_DYNAMIC_BASE:
        problems.append("DYNAMIC_BASE not set")
    # Without base relocations the loader cannot move the image, whatever
    # the flag says.
    if pe.characteristics & IMAGE_FILE_RELOCS_STRIPPED:
        problems.append("relocations stripped")
    if pe.dirs[DIR_BASERELOC][1] == 0:
        problems.append("no base relocation table")
    return not problems, "; ".join(problems) or "DYNAMIC_BASE with relocations"


def check_flag(pe, flag, name):
    ok = bool(pe.dll_characteristics & flag)
    return ok, f"{name} " + ("set" if ok else "not set")


def check_wx_sections(pe):
    bad = [s["name"] for s in pe.sections
           if s["chars"] & SCN_MEM_WRITE and s["chars"] & SCN_MEM_EXECUTE]
    return not bad, (f"writable and executable: {', '.join(bad)}" if bad
                     else f"none of {len(pe.sections)} sections is writable and executable")


def is_system_dll(name):
    return any(fnmatch.fnmatch(name.lower(), pat) for pat in SYSTEM_DLLS)


def check_imports(pe):
    dlls = pe.imported_dlls()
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


def icon_image_problem(size, data):
    """What is wrong with one RT_ICON image, or None."""
    if size == 256:
        if not data.startswith(PNG_SIGNATURE):
            return "256 is not stored as PNG"
        if data[12:16] != b"IHDR":
            return "256: PNG without IHDR"
        w, h, depth, colour = struct.unpack_from(">IIBB", data, 16)
        if (w, h) != (256, 256):
            return f"256: PNG is {w}x{h}"
        if (depth, colour) != (8, 6):
            return f"256: PNG is not 8-bit RGBA (depth {depth}, colour type {colour})"
        return None
    if data.startswith(PNG_SIGNATURE):
        return f"{size} is stored as PNG, want a DIB"
    if len(data) < 40:
        return f"{size}: truncated DIB"
    hsize, w, h, planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 0)
    if hsize != 40 or (w, h) != (size, 2 * size) or bpp != 32 or compression != 0:
        return f"{size}: DIB header {w}x{h} {bpp} bpp compression {compression}"
    pixels = data[40:40 + 4 * size * size]
    if len(pixels) != 4 * size * size:
        return f"{size}: truncated pixel data"
    alphas = set(pixels[3::4])
    if len(alphas) < 2:
        # All 0 makes Windows ignore the channel; all 255 is no alpha at all.
        return f"{size}: alpha channel is uniformly {alphas.pop()}"
    return None


def check_icon(res):
    group = res.get(RT_GROUP_ICON, {}).get("MAINICON")
    if group is None:
        return False, "no icon group MAINICON"
    if len(group) < 6:
        return False, "icon group header truncated"
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    if kind != 1 or len(group) < 6 + 14 * count:
        return False, f"icon group header: type {kind}, {count} entries in {len(group)} bytes"
    problems, sizes = [], []
    icons = res.get(RT_ICON, {})
    for i in range(count):
        w, h, _, _, _, bpp, nbytes, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        sizes.append(w)
        if w != h:
            problems.append(f"entry {i} is {w}x{h}")
        if bpp != 32:
            problems.append(f"{w}x{h} is {bpp} bpp")
        data = icons.get(ident)
        if data is None:
            problems.append(f"{w}x{h}: icon image {ident} missing")
            continue
        if len(data) != nbytes:
            problems.append(f"{w}x{h}: {len(data)} bytes, group says {nbytes}")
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
        with open(path, "rb") as f:
            pe = PE(f.read())
    except (OSError, PEError, struct.error) as e:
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
        except (PEError, struct.error, UnicodeDecodeError) as e:
            ok, detail = False, f"malformed: {e}"
        results.append((name, ok, detail))

    try:
        res = pe.resources()
    except (PEError, struct.error, UnicodeDecodeError) as e:
        return results + [("resources", False, f"malformed resource tree: {e}")]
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

def ico_without(ico, drop_size):
    """The .ico bytes with the image of the given size left out."""
    _, kind, count = struct.unpack_from("<HHH", ico, 0)
    entries = [struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i) for i in range(count)]
    keep = [e for e in entries if (e[0] or 256) != drop_size]
    head = struct.pack("<HHH", 0, kind, len(keep))
    offset, body, table = 6 + 16 * len(keep), b"", b""
    for w, h, c, r, planes, bpp, size, at in keep:
        table += struct.pack("<BBBBHHII", w, h, c, r, planes, bpp, size, offset + len(body))
        body += ico[at:at + size]
    return head + table + body


def ico_opaque(ico, opaque_size):
    """The .ico bytes with the alpha of one DIB image set to 255 throughout."""
    out = bytearray(ico)
    _, _, count = struct.unpack_from("<HHH", ico, 0)
    for i in range(count):
        w, _, _, _, _, _, size, at = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        if (w or 256) == opaque_size:
            for p in range(at + 40 + 3, at + 40 + 4 * w * w, 4):
                out[p] = 255
    return bytes(out)


def set_section_flags(exe, section, flags):
    with open(exe, "r+b") as f:
        data = f.read()
        pe = PE(data)
        s = next(s for s in pe.sections if s["name"] == section)
        f.seek(s["header_at"] + 36)
        f.write(struct.pack("<I", s["chars"] | flags))


def set_file_characteristics(exe, flags):
    with open(exe, "r+b") as f:
        pe = PE(f.read())
        f.seek(pe.coff_at + 18)
        f.write(struct.pack("<H", pe.characteristics | flags))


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
