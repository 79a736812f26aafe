#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Tests of the native build's install rules and Debian package.

    test_package.py --build-dir build/linux --source-dir . --cmake cmake --cpack cpack \\
        --app-id ID --work DIR GROUP

Groups:
  Installed   `cmake --install` into a scratch prefix: exactly the program, the
              desktop entry, the icon at each size of the .ico, the metainfo,
              the manual page and the package's documents; desktop-file-validate
              and appstreamcli --pedantic say nothing, groff and man render the
              manual page without a warning.
  IconScript  the icon step's answers to bad input.
  MakeDeb     `cpack -G DEB` into DIR/deb, for the groups below.
  Deb         the package's files, modes, times, md5sums and control fields;
              Depends names the packages of the libraries the program loads;
              hardening-check finds the build's protections; lintian finds
              nothing; its changelog and the metainfo's releases both start
              with the package's version.
  Reproducible  packaging again (another umask and time zone) gives the same bytes,
              and a SOURCE_DATE_EPOCH that is no number stops packaging.
  Rebuild     a second build of the linux preset, from a copy of the source in a
              scratch folder, gives the same package.
  WaylandDesktop  (inside tests/wayland/wayland-sandbox.sh) the program unpacked
              from the package runs on Wayland: its window's app id is the
              desktop entry's id, and a press draws the line as the Wayland
              suite checks it.
  Desktop     (inside tests/x11/x11-sandbox.sh) the package's files unpacked with
              dpkg-deb -x start from there: the window's class is the desktop
              entry's StartupWMClass, also for a renamed copy, and a press draws
              the line as the X11 suite checks it (tests/x11/test_x11.py's own
              session and check); the menu entry starts the program through
              gtk-launch and gio launch, installed with the package or under
              ~/.local with ~/.local/bin not on PATH.
"""
import argparse
import configparser
import glob
import gzip
import hashlib
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import unittest
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))

from PIL import Image  # noqa: E402

ARGS = None
TIMEOUT = 120
REBUILD_TIMEOUT = 1200  # a configure or a build of the linux preset, on a busy machine
EARLIEST = 315532800  # 1980-01-01, the packages' time without git or SOURCE_DATE_EPOCH


def run(cmd, env=None, check=True, **kw):
    """Runs a command with a deadline; a failure shows what it printed."""
    done = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=TIMEOUT, env=env, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, cmd))} ended with {done.returncode}\n"
                             f"its output: {done.stdout.decode(errors='replace')}\n"
                             f"its errors: {done.stderr.decode(errors='replace')}")
    return done


def appstream_version():
    """appstreamcli's version as numbers: "AppStream version: 1.0.5" -> (1, 0, 5)."""
    out = run(["appstreamcli", "--version"]).stdout.decode()
    found = re.search(r"version:\s*([0-9.]+)", out)
    if not found:
        raise AssertionError(f"appstreamcli --version said {out!r}")
    return tuple(int(n) for n in found.group(1).strip(".").split("."))


def fresh(path):
    if os.path.lexists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    return path


def ico_images():
    """{size: RGBA bytes} of src/linedraw.ico as Pillow reads it."""
    with Image.open(os.path.join(ARGS.source_dir, "src", "linedraw.ico")) as ico:
        return {w: ico.ico.getimage((w, h)).convert("RGBA").tobytes()
                for w, h in ico.ico.sizes()}


def read_desktop_entry(path):
    """The [Desktop Entry] group as a dict, case kept."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return dict(parser["Desktop Entry"])


# The program's modules, in a folder of their own: its two back ends, of
# which it loads the one it starts on; and, in a build with ATK, the
# accessibility modules: ATK's, which the program loads only on an
# accessibility bus, and the session bus's watch (libdbus), loaded only where
# the display names no bus.
X11_MODULE = "lib/linedraw/modules/linedraw-x11.so"
WAYLAND_MODULE = "lib/linedraw/modules/linedraw-wayland.so"
BACKEND_MODULES = (X11_MODULE, WAYLAND_MODULE)
MODULE = "lib/linedraw/modules/linedraw-atk.so"
STATUS_MODULE = "lib/linedraw/modules/linedraw-status.so"
MODULES = BACKEND_MODULES + (MODULE, STATUS_MODULE)


def has_module():
    return os.path.exists(os.path.join(ARGS.build_dir, "src", os.path.basename(MODULE)))


def expected_files(prefix):
    """The files the install rules put under `prefix`, relative to it."""
    app = ARGS.app_id
    files = {"bin/linedraw", f"share/applications/{app}.desktop",
             f"share/metainfo/{app}.metainfo.xml", "share/man/man1/linedraw.1.gz",
             "share/doc/linedraw/changelog.gz", "share/doc/linedraw/copyright"}
    files.update(BACKEND_MODULES)
    if has_module():
        files.update((MODULE, STATUS_MODULE))
    files |= {f"share/icons/hicolor/{s}x{s}/apps/{app}.png" for s in ico_images()}
    return {os.path.join(prefix, f) if prefix else f for f in files}


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def source_epoch():
    """The time the package's files should carry, by the packaging's rule."""
    value = os.environ.get("SOURCE_DATE_EPOCH", "").strip()
    if value:
        return int(value)
    git = shutil.which("git")
    if git:
        done = subprocess.run([git, "-C", ARGS.source_dir, "log", "-1", "--format=%ct"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if done.returncode == 0 and done.stdout.strip().isdigit():
            return int(done.stdout.strip())
    return EARLIEST


def package(out_dir, env=None, umask=None):
    """`cpack -G DEB` of the build into out_dir; the path of the one .deb."""
    fresh(out_dir)
    preexec = (lambda: os.umask(umask)) if umask is not None else None
    run([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"),
         "-B", out_dir], env=env, preexec_fn=preexec, cwd=out_dir)
    return the_deb(out_dir)


def the_deb(folder):
    debs = glob.glob(os.path.join(folder, "*.deb"))
    assert len(debs) == 1, f"one .deb in {folder}, found {debs}"
    return debs[0]


def made_deb():
    """The package MakeDeb made."""
    return the_deb(os.path.join(ARGS.work, "deb"))


def ar_members(data):
    """(name, mtime, uid, gid, mode, contents) of each member of an ar archive."""
    assert data[:8] == b"!<arch>\n", "an ar archive"
    at, members = 8, []
    while at < len(data):
        header = data[at:at + 60]
        assert header[58:60] == b"`\n", f"ar header at {at}"
        size = int(header[48:58])
        members.append((header[:16].decode().rstrip().rstrip("/"), int(header[16:28]),
                        int(header[28:34]), int(header[34:40]), int(header[40:48], 8),
                        data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def first_difference(a, b):
    """Where two .debs first differ, named by ar member."""
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    offset = 8
    for name, *_, contents in ar_members(a):
        end = offset + 60 + len(contents)
        if at < end:
            part = "header" if at < offset + 60 else f"contents at {at - offset - 60}"
            return f"byte {at}: member {name}, {part}"
        offset = end + len(contents) % 2
    return f"byte {at}: past the members (sizes {len(a)} and {len(b)})"


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = fresh(os.path.join(ARGS.work, "install"))
        run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", cls.prefix])
        cls.desktop = os.path.join(cls.prefix, "share", "applications", f"{ARGS.app_id}.desktop")
        cls.metainfo = os.path.join(cls.prefix, "share", "metainfo", f"{ARGS.app_id}.metainfo.xml")

    def test_exactly_the_program_entry_icons_and_metainfo(self):
        self.assertEqual(files_under(self.prefix), expected_files(""))
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "linedraw"), os.X_OK))
        self.assertEqual(sorted(ico_images()), [16, 32, 48, 64, 128, 256], "the .ico's sizes")

    def test_validators_accept_the_entry_and_the_metainfo(self):
        done = run(["appstreamcli", "validate", "--pedantic", "--no-net", self.metainfo], check=False)
        said = done.stdout.decode() + done.stderr.decode()
        self.assertEqual(done.returncode, 0, said)
        # Not even a pedantic note: its only line is the verdict. AppStream
        # before 1.0 (Debian 12's 0.16) predates the developer element that
        # 1.0 asks for in place of developer_name, and notes it as unknown:
        # that one note, and only from such a validator.
        lines = [l for l in said.splitlines() if l.strip()]
        if appstream_version() < (1, 0):
            expected = [f"I: {ARGS.app_id}:{self.metainfo_line('<developer ')}: unknown-tag developer",
                        "\N{HEAVY CHECK MARK} Validation was successful: infos: 1"]
        else:
            expected = ["\N{HEAVY CHECK MARK} Validation was successful."]
        self.assertEqual(lines, expected, said)
        done = run(["desktop-file-validate", self.desktop], check=False)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        # It says nothing at all about an entry it finds clean: no hints either.
        self.assertEqual(done.stdout.decode().strip(), "", "desktop-file-validate's hints")

    def metainfo_line(self, text):
        """The number of the metainfo's first line that holds `text`."""
        with open(self.metainfo, encoding="utf-8") as f:
            return next(n for n, line in enumerate(f, 1) if text in line)

    def test_desktop_entry(self):
        entry = read_desktop_entry(self.desktop)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "linedraw")
        self.assertTrue(entry["Comment"])
        # Outside /usr and /usr/local the program by its full path, which a
        # menu finds whatever PATH holds (the Desktop group launches it).
        self.assertEqual(entry["Exec"], os.path.join(self.prefix, "bin", "linedraw"))
        self.assertEqual(entry["Icon"], ARGS.app_id, "the icon theme's name of the icon")
        self.assertIn("Graphics", entry["Categories"].split(";"))
        self.assertEqual(entry["StartupWMClass"], ARGS.wm_class)

    def test_metainfo_names_the_same_id(self):
        root = ElementTree.parse(self.metainfo).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), ARGS.app_id)
        self.assertEqual(root.find("launchable").get("type"), "desktop-id")
        self.assertEqual(root.findtext("launchable"), f"{ARGS.app_id}.desktop")
        self.assertEqual(root.findtext("provides/binary"), "linedraw")

    def test_the_manual_page_renders_without_a_warning(self):
        page = os.path.join(self.prefix, "share", "man", "man1", "linedraw.1.gz")
        with gzip.open(page) as f:
            source = f.read()
        done = run(["groff", "-ww", "-man", "-z"], input=source, check=False)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""), "groff's warnings")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        done = run(["man", "--warnings", "-l", page], env=env, check=False)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""), "man's warnings")
        text = done.stdout.decode()
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES",
                        "SEE ALSO"):
            self.assertRegex(text, rf"(?m)^{section}$", "a section of the page")

    def test_each_icon_is_that_image_of_the_ico(self):
        for size, pixels in ico_images().items():
            path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps",
                                f"{ARGS.app_id}.png")
            with Image.open(path) as png:
                self.assertEqual(png.format, "PNG")
                self.assertEqual(png.size, (size, size))
                self.assertEqual(png.convert("RGBA").tobytes(), pixels, f"the {size} px icon")


class IconScript(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="linedraw-icons-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.script = os.path.join(ARGS.source_dir, "tools", "hicolor-icons.py")
        self.ico = os.path.join(ARGS.source_dir, "src", "linedraw.ico")

    def icons(self, *args):
        return run([sys.executable, self.script, *args], check=False)

    def test_bad_input_is_refused_with_a_reason(self):
        text = os.path.join(self.tmp, "notes.txt")
        with open(text, "w") as f:
            f.write("not an icon\n")
        truncated = os.path.join(self.tmp, "truncated.ico")
        with open(self.ico, "rb") as f, open(truncated, "wb") as g:
            g.write(f.read()[:40])
        png = os.path.join(self.tmp, "icon.png")
        Image.new("RGBA", (16, 16)).save(png)
        out = os.path.join(self.tmp, "out")
        cases = [
            ("missing file", [os.path.join(self.tmp, "none.ico"), out, "x"], 1, "none.ico"),
            ("not an image", [text, out, "x"], 1, "notes.txt"),
            ("truncated icon", [truncated, out, "x"], 1, "hicolor-icons:"),
            ("a PNG, not an icon", [png, out, "x"], 1, "not a Windows icon file"),
            ("no name", [self.ico, out, ""], 2, "cannot name"),
            ("name with a folder", [self.ico, out, "a/b"], 2, "cannot name"),
            ("too few arguments", [self.ico, out], 2, "usage:"),
        ]
        for what, args, status, words in cases:
            with self.subTest(what):
                done = self.icons(*args)
                err = done.stderr.decode()
                self.assertEqual(done.returncode, status, err)
                self.assertIn(words, err)
                self.assertNotIn("Traceback", err)
                self.assertFalse(os.path.exists(out), "nothing written")

    def test_a_size_no_longer_in_the_icon_is_removed(self):
        out = os.path.join(self.tmp, "out")
        stale = os.path.join(out, "512x512", "apps")
        os.makedirs(stale)
        open(os.path.join(stale, "x.png"), "wb").close()
        self.assertEqual(self.icons(self.ico, out, "x").returncode, 0)
        self.assertEqual(files_under(out),
                         {f"{s}x{s}/apps/x.png" for s in ico_images()})


class MakeDeb(unittest.TestCase):
    def test_cpack_makes_the_package(self):
        deb = package(os.path.join(ARGS.work, "deb"))
        self.assertRegex(os.path.basename(deb), r"^linedraw_[0-9][^_]*_[a-z0-9]+\.deb$")


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = made_deb()
        with open(cls.deb, "rb") as f:
            cls.members = ar_members(f.read())
        data = run(["dpkg-deb", "--fsys-tarfile", cls.deb]).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            cls.entries = {m.name: m for m in tar.getmembers()}
            cls.contents = {m.name: tar.extractfile(m).read() for m in tar.getmembers() if m.isfile()}
        cls.root = fresh(os.path.join(ARGS.work, "deb-contents"))
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.decode().rstrip("\n")

    def test_files_are_those_installed_under_usr(self):
        files = {n for n, m in self.entries.items() if m.isfile()}
        self.assertEqual(files, {f"./{f}" for f in expected_files("usr")})
        folders = {n for n, m in self.entries.items() if m.isdir()}
        parents = set()
        for f in files:
            while (f := os.path.dirname(f)) not in (".", ""):
                parents.add(f)
        self.assertEqual(folders, parents, "the files' folders and nothing else")
        self.assertFalse([n for n, m in self.entries.items() if not (m.isfile() or m.isdir())],
                         "no links or devices")

    def test_owners_modes_and_times(self):
        epoch = source_epoch()
        for name, m in self.entries.items():
            with self.subTest(name):
                self.assertEqual((m.uid, m.gid, m.uname, m.gname), (0, 0, "root", "root"))
                want = 0o755 if m.isdir() or name == "./usr/bin/linedraw" else 0o644
                self.assertEqual(m.mode, want, oct(m.mode))
                self.assertEqual(m.mtime, epoch, "dated with the source's time")
        self.assertEqual([m[0] for m in self.members],
                         ["debian-binary", "control.tar.gz", "data.tar.xz"])
        for name, mtime, uid, gid, mode, _ in self.members:
            self.assertEqual((mtime, uid, gid, mode), (epoch, 0, 0, 0o644), name)

    def test_files_match_the_install_and_the_md5sums(self):
        root = fresh(os.path.join(ARGS.work, "deb-install"))
        run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", "/usr"],
            env=dict(os.environ, DESTDIR=root))
        for name, data in self.contents.items():
            if name in ("./usr/bin/linedraw", *(f"./usr/{m}" for m in MODULES)):  # stripped in the package
                continue
            with open(os.path.join(root, name), "rb") as f:
                self.assertEqual(data, f.read(), name)
        # The program is the build's, stripped: no symbol table.
        sections = run(["readelf", "-S", "-W", os.path.join(self.root, "usr/bin/linedraw")])
        self.assertNotIn(".symtab", sections.stdout.decode())
        control = fresh(os.path.join(ARGS.work, "deb-control"))
        run(["dpkg-deb", "-e", self.deb, control])
        with open(os.path.join(control, "md5sums"), encoding="utf-8") as f:
            sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in f)
        self.assertEqual(sums, {name[2:]: hashlib.md5(data).hexdigest()
                                for name, data in self.contents.items()})

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "linedraw")
        self.assertEqual(self.field("Section"), "graphics")
        self.assertEqual(self.field("Priority"), "optional")
        arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual(self.field("Architecture"), arch)
        self.assertRegex(self.field("Version"), r"^[0-9][0-9.]*$")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        description = self.field("Description").split("\n")
        self.assertTrue(description[0] and len(description[0]) <= 80, description[0])
        self.assertGreater(len(description), 2, "a long description under the summary")
        for line in description[1:]:
            self.assertTrue(line.startswith(" ") and len(line) <= 80, repr(line))
        installed = sum(len(d) for d in self.contents.values())
        self.assertGreaterEqual(int(self.field("Installed-Size")) * 1024, installed)

    def test_lintian_finds_nothing(self):
        """No tag of any level, pedantic and experimental ones included: each
        one is fixed, or overridden in the package with its reason."""
        done = run(["lintian", "-EIL", "+pedantic", self.deb], check=False)
        tags = [l for l in done.stdout.decode().splitlines() if re.match(r"^[EWIPXO]: ", l)]
        self.assertEqual(tags, [], done.stderr.decode())
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def test_hardening(self):
        """hardening-check finds each protection the build asks for: in the
        packaged program, and stack clash protection in a program built
        with the same flags that has a stack array of a run-time size (the
        program itself has none, so its code shows no probes). Control flow
        protection is left out: the linker drops its mark, since the C
        library's start files (Scrt1.o, crti.o, crtn.o) do not carry it."""
        def report(path):
            done = run(["hardening-check", path], check=False)
            lines = done.stdout.decode().splitlines()[1:]
            return {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in lines)}
        program = report(os.path.join(self.root, "usr/bin/linedraw"))
        for name in ("Position Independent Executable", "Stack protected",
                     "Fortify Source functions", "Read-only relocations", "Immediate binding"):
            self.assertRegex(program.get(name, ""), "^yes", f"the program's {name}: {program}")
        for path in BACKEND_MODULES:
            module = report(os.path.join(self.root, "usr", path))
            for name in ("Stack protected", "Fortify Source functions", "Read-only relocations",
                         "Immediate binding"):
                self.assertRegex(module.get(name, ""), "^yes", f"{path}'s {name}: {module}")
        built = report(ARGS.hardened)
        self.assertEqual(built.get("Stack clash protection"), "yes", built)

    def test_the_changelog_and_the_releases_start_at_this_version(self):
        """Both written from CHANGELOG.md: its newest release is the package's."""
        version = self.field("Version")
        with gzip.open(os.path.join(self.root, "usr/share/doc/linedraw/changelog.gz"), "rt") as f:
            newest = f.readline()
        self.assertTrue(newest.startswith(f"linedraw ({version}) "), newest)
        metainfo = os.path.join(self.root, "usr/share/metainfo", f"{ARGS.app_id}.metainfo.xml")
        release = ElementTree.parse(metainfo).getroot().find("releases/release")
        self.assertEqual(release.get("version"), version)

    def test_the_copyright_file_holds_the_licence(self):
        """The machine-readable copyright file (DEP-5): the holder and the
        whole text of LICENSE, which a reader of the installed documents
        finds there and nowhere else."""
        with open(os.path.join(self.root, "usr/share/doc/linedraw/copyright"), encoding="utf-8") as f:
            paragraphs = [p.splitlines() for p in f.read().split("\n\n") if p.strip()]
        with open(os.path.join(ARGS.source_dir, "LICENSE"), encoding="utf-8") as f:
            licence = f.read().splitlines()
        self.assertTrue(paragraphs[0][0].startswith("Format: https://www.debian.org/doc/"
                                                    "packaging-manuals/copyright-format/1.0"))
        # DEP-5's Copyright field: the year and the holder, without "(c)".
        holder = re.sub(r"^Copyright (\(c\) )?", "", next(l for l in licence
                                                         if l.startswith("Copyright ")))
        self.assertEqual(paragraphs[1], ["Files: *", f"Copyright: {holder}", "License: MIT"])
        start = next(i for i, l in enumerate(licence) if l.startswith("Permission is hereby"))
        text = [l.rstrip() for l in licence[start:]]
        while text and not text[-1]:
            text.pop()
        self.assertEqual(paragraphs[2][0], "License: MIT")
        self.assertEqual(["" if l == " ." else l[1:] for l in paragraphs[2][1:]], text,
                         "the licence's text")

    def test_depends_names_the_packages_of_the_loaded_libraries(self):
        """What dpkg-shlibdeps found: one entry for each package whose shared
        library the program needs, nothing written by hand."""
        program = os.path.join(self.root, "usr/bin/linedraw")
        dynamic = run(["readelf", "-d", "-W", program]).stdout.decode()
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        # One program for both window systems, whose libraries are its back
        # ends' modules', not its own.
        for lib in ("libX11.so.6", "libwayland-client.so.0"):
            self.assertNotIn(lib, needed, "the program itself")
        resolved = run(["ldd", program]).stdout.decode()
        # The modules' own libraries too: the back ends' (Xlib, Xft;
        # libwayland, xkbcommon), the accessibility modules' (ATK's bridge;
        # libdbus).
        for path, lib in ((X11_MODULE, "libX11.so.6"), (X11_MODULE, "libXft.so.2"),
                          (WAYLAND_MODULE, "libwayland-client.so.0"),
                          (WAYLAND_MODULE, "libxkbcommon.so.0"),
                          (MODULE, "libatk-bridge-2.0.so.0"), (STATUS_MODULE, "libdbus-1.so.3")):
            if path in (MODULE, STATUS_MODULE) and not has_module():
                break
            module = os.path.join(self.root, "usr", path)
            dynamic = run(["readelf", "-d", "-W", module]).stdout.decode()
            more = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
            self.assertIn(lib, more)
            needed += [lib for lib in more if lib not in needed]
            resolved += run(["ldd", module]).stdout.decode()
        owners = set()
        for lib in needed:
            match = re.search(r"^\s*" + re.escape(lib) + r" => (\S+)", resolved, re.M)
            path = match.group(1) if match else None
            if path is None:  # the dynamic loader: ldd names it by its full path
                match = re.search(r"^\s*(/\S*" + re.escape(lib) + r")\s", resolved, re.M)
                self.assertTrue(match, f"ldd finds {lib}:\n{resolved}")
                path = match.group(1)
            owner = run(["dpkg", "-S", os.path.realpath(path)], check=False)
            if owner.returncode != 0:
                owner = run(["dpkg", "-S", path])
            owners.add(owner.stdout.decode().split(":")[0])
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = {re.match(r"^([a-z0-9][a-z0-9+.-]*)(:[a-z0-9]+)?( \((>=|>>|=) [^)]+\))?$", d).group(1)
                 for d in depends}
        self.assertEqual(names, owners, self.field("Depends"))
        self.assertEqual(len(names), len(depends), "each package once")
        libc = [d for d in depends if d.startswith("libc6")]
        self.assertRegex(libc[0], r"^libc6 \(>= [0-9.]+\)$", "the C library's version")


class Reproducible(unittest.TestCase):
    def test_packaging_again_gives_the_same_bytes(self):
        first = made_deb()
        env = dict(os.environ, TZ="Pacific/Kiritimati")
        again = package(os.path.join(ARGS.work, "deb-again"), env=env, umask=0o077)
        with open(first, "rb") as f, open(again, "rb") as g:
            a, b = f.read(), g.read()
        if a != b:
            self.fail(f"{first} and {again} differ at {first_difference(a, b)}")

    def test_a_source_date_epoch_that_is_no_number_stops_packaging(self):
        out = fresh(os.path.join(ARGS.work, "deb-bad-epoch"))
        env = dict(os.environ, SOURCE_DATE_EPOCH="yesterday")
        done = run([ARGS.cpack, "-G", "DEB", "--config",
                    os.path.join(ARGS.build_dir, "CPackConfig.cmake"), "-B", out],
                   env=env, check=False, cwd=out)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("SOURCE_DATE_EPOCH is not a whole number of seconds",
                      done.stdout.decode() + done.stderr.decode())
        self.assertEqual(glob.glob(os.path.join(out, "**", "*.deb"), recursive=True), [])


class Rebuild(unittest.TestCase):
    """The linux preset built again from a copy of the source tree in a scratch
    folder (another folder, time zone and umask) and packaged: the same
    .deb as the build's own, byte for byte."""

    def source_files(self):
        """What a clone would hold, with new files not yet committed, so that
        the copy builds what the first build built."""
        done = run(["git", "-C", ARGS.source_dir, "ls-files", "-z", "--cached", "--others",
                    "--exclude-standard"], check=False)
        if done.returncode == 0:
            names = [n for n in done.stdout.decode("utf-8").split("\0") if n]
            return [n for n in names if os.path.lexists(os.path.join(ARGS.source_dir, n))]
        names = []
        for folder, dirs, files in os.walk(ARGS.source_dir):
            if os.path.samefile(folder, ARGS.source_dir):
                dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            names += [os.path.relpath(os.path.join(folder, f), ARGS.source_dir) for f in files]
        return names

    def test_a_second_build_gives_the_same_deb(self):
        first = made_deb()
        scratch = tempfile.mkdtemp(prefix="linedraw-deb-rebuild-")
        tree = os.path.join(scratch, "linedraw")
        for name in self.source_files():
            src, dst = os.path.join(ARGS.source_dir, name), os.path.join(tree, name)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
            else:
                shutil.copy(src, dst)
        # The copy has no git history: it gets the first build's time.
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(source_epoch()), TZ="America/St_Johns")
        for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR"):
            env.pop(name, None)
        build = os.path.join(tree, "build", "linux")
        steps = [([ARGS.cmake, "--preset", "linux"], tree),
                 ([ARGS.cmake, "--build", "--preset", "linux", "-j", str(min(os.cpu_count(), 2))], tree),
                 ([ARGS.cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake")],
                  scratch)]
        for cmd, cwd in steps:
            done = subprocess.run([str(c) for c in cmd], cwd=cwd, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=REBUILD_TIMEOUT,
                                  preexec_fn=lambda: os.umask(0o027))
            self.assertEqual(done.returncode, 0, f"{' '.join(map(str, cmd))} in {cwd}:\n"
                             + done.stdout.decode(errors="replace")[-4000:])
        second = the_deb(os.path.join(build, "package"))
        with open(first, "rb") as f, open(second, "rb") as g:
            a, b = f.read(), g.read()
        if a != b:
            self.fail(f"{first} and {second} differ at {first_difference(a, b)}; "
                      f"files that differ: {self.differing_files(first, second, scratch)} "
                      f"(the second build kept in {scratch})")
        shutil.rmtree(scratch)

    @staticmethod
    def differing_files(first, second, scratch):
        trees = []
        for i, deb in enumerate((first, second)):
            root = fresh(os.path.join(scratch, f"unpacked-{i}"))
            run(["dpkg-deb", "-R", deb, root])
            trees.append(root)
        names = files_under(trees[0]) | files_under(trees[1])

        def content(root, name):
            path = os.path.join(root, name)
            if not os.path.isfile(path):
                return None
            with open(path, "rb") as f:
                return f.read()
        return sorted(n for n in names if content(trees[0], n) != content(trees[1], n)) or "none"


def desktop_group():
    """The Desktop group: tests/x11/test_x11.py's session, on the program
    unpacked from the package."""
    import behaviours
    import native_modules
    import test_x11

    class Desktop(test_x11.Session):
        @classmethod
        def setUpClass(cls):
            cls.root = fresh(os.path.join(ARGS.work, "root"))
            run(["dpkg-deb", "-x", made_deb(), cls.root])
            cls.exe = os.path.join(cls.root, "usr", "bin", "linedraw")
            cls.entry = read_desktop_entry(os.path.join(
                cls.root, "usr", "share", "applications", f"{ARGS.app_id}.desktop"))
            test_x11.ARGS = argparse.Namespace(exe=cls.exe, formtool=None, form=None, icon=None)

        def test_the_window_class_is_the_entrys_startup_wm_class(self):
            self.start_form()
            self.assertEqual(os.path.realpath(f"/proc/{self.proc.pid}/exe"),
                             os.path.realpath(self.exe), "the unpacked program runs")
            instance, cls = self.win.get_wm_class()
            self.assertEqual(cls, self.entry["StartupWMClass"], "WM_CLASS's class")
            self.assertEqual(instance, "linedraw", "WM_CLASS's instance")

        def test_a_renamed_copy_keeps_the_class(self):
            """ICCCM 4.1.2.5: the instance is RESOURCE_NAME, else the file's
            name; the class stays the entry's StartupWMClass."""
            # In a folder of its own, with the modules where it looks.
            copy = os.path.join(self.tmp, "bin", "linedraw-1.0")
            os.mkdir(os.path.dirname(copy))
            shutil.copy(self.exe, copy)
            native_modules.copy_modules(self.exe, os.path.dirname(copy))
            cases = [(None, "linedraw-1.0"), ("drawing", "drawing"), ("", "linedraw-1.0")]
            for resource_name, want in cases:
                with self.subTest(RESOURCE_NAME=resource_name):
                    env = dict(os.environ)
                    env.pop("RESOURCE_NAME", None)
                    if resource_name is not None:
                        env["RESOURCE_NAME"] = resource_name
                    self.start(copy, env)
                    instance, cls = self.form().get_wm_class()
                    self.assertEqual(cls, self.entry["StartupWMClass"], "WM_CLASS's class")
                    self.assertEqual(instance, want, "WM_CLASS's instance")
                    self.stop()

        def menu_env(self, data_dirs):
            """A desktop session of a user of their own: a private home and
            XDG folders, PATH as a login gives it before ~/.local/bin exists."""
            home = os.path.join(self.tmp, "home")
            runtime = os.path.join(self.tmp, "runtime")
            for folder in (home, runtime):
                os.makedirs(folder, mode=0o700, exist_ok=True)
            env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
            env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_DIRS=data_dirs,
                       PATH="/usr/local/bin:/usr/bin:/bin")
            return env

        def launched(self, cmd, env, exe):
            """Runs a launcher and waits for the window of `exe` it started;
            ends that program."""
            # The started program inherits the launcher's output: a file,
            # not a pipe that would stay open while the program runs.
            log = os.path.join(self.tmp, "launcher.log")
            with open(log, "wb") as out:
                status = subprocess.run(cmd, env=env, stdout=out, stderr=out, timeout=TIMEOUT,
                                        stdin=subprocess.DEVNULL).returncode
            with open(log, encoding="utf-8", errors="replace") as f:
                self.assertEqual(status, 0, f"{' '.join(cmd)}: {f.read()}")

            def started():
                for win in self.x.clients():
                    pid = (self.x.prop(win, "_NET_WM_PID") or [None])[0]
                    if not pid or self.x.name(win) != "Form1":
                        continue
                    try:
                        if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(exe):
                            return pid
                    except OSError:
                        pass
                return None
            pid = self.poll(f"the window of the program {' '.join(cmd)} started", started)
            self.assertTrue(pid, f"{' '.join(cmd)} started no window of {exe}")
            os.kill(pid, signal.SIGKILL)
            self.poll("the program's windows to go", lambda: not self.x.clients_of(pid))

        def test_the_menu_entry_starts_a_user_install(self):
            env = self.menu_env("/usr/local/share:/usr/share")
            prefix = os.path.join(env["HOME"], ".local")
            run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix])
            exe = os.path.join(prefix, "bin", "linedraw")
            entry = os.path.join(prefix, "share", "applications", f"{ARGS.app_id}.desktop")
            for cmd in (["gtk-launch", ARGS.app_id], ["gio", "launch", entry]):
                with self.subTest(cmd[0]):
                    self.launched(cmd, env, exe)

        def test_the_menu_entry_starts_a_program_whose_path_needs_quoting(self):
            """A space alone (a folder such as "My Programs"), and the
            characters the entry's quoting escapes besides."""
            env = self.menu_env("/usr/local/share:/usr/share")
            for folder in ("line draw", 'opt $HOME "linedraw"'):
                with self.subTest(folder):
                    prefix = os.path.join(self.tmp, folder)
                    run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix])
                    entry = os.path.join(prefix, "share", "applications", f"{ARGS.app_id}.desktop")
                    self.launched(["gio", "launch", entry], env,
                                  os.path.join(prefix, "bin", "linedraw"))

        def test_the_menu_entry_starts_the_package(self):
            """The package's entry names the program, which PATH finds: here
            the unpacked package's folders stand for /usr."""
            env = self.menu_env(os.path.join(self.root, "usr", "share"))
            env["PATH"] = os.path.join(self.root, "usr", "bin") + ":" + env["PATH"]
            self.assertEqual(self.entry["Exec"], "linedraw")
            self.launched(["gtk-launch", ARGS.app_id], env, self.exe)

        def test_a_press_draws_the_line(self):
            behaviours.Press.check_press(self, "mouse")
            self.assertEqual(os.path.realpath(f"/proc/{self.proc.pid}/exe"),
                             os.path.realpath(self.exe), "the unpacked program runs")

    return Desktop


def wayland_desktop_group():
    """The WaylandDesktop group: tests/wayland/test_wayland.py's session, on
    the program unpacked from the package, under a private compositor."""
    sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
    import behaviours
    import test_wayland
    from virtual_input import VirtualInput

    class WaylandDesktop(test_wayland.Session):
        @classmethod
        def setUpClass(cls):
            cls.root = fresh(os.path.join(ARGS.work, "root-wayland"))
            run(["dpkg-deb", "-x", made_deb(), cls.root])
            cls.exe = os.path.join(cls.root, "usr", "bin", "linedraw")
            test_wayland.ARGS = argparse.Namespace(exe=cls.exe)
            test_wayland.INPUT = VirtualInput(ARGS.input)

        @classmethod
        def tearDownClass(cls):
            test_wayland.INPUT.close()

        def test_the_window_names_the_entry_and_a_press_draws_the_line(self):
            """The packaged program is a Wayland client too: its window's
            app id is the desktop entry's id, so the desktop shows the
            entry's icon and name for it."""
            behaviours.Press.check_press(self, "mouse")
            self.assertEqual(os.path.realpath(f"/proc/{self.proc.pid}/exe"),
                             os.path.realpath(self.exe), "the unpacked program runs")
            self.assertEqual(self.view["shell"], "xdg_shell", "on Wayland, not through XWayland")
            self.assertEqual(self.view["app_id"], ARGS.app_id)
            self.assertTrue(os.path.isfile(os.path.join(
                self.root, "usr", "share", "applications", f"{ARGS.app_id}.desktop")))

    return WaylandDesktop


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("build-dir", "source-dir", "cmake", "cpack", "app-id", "wm-class", "work",
                 "hardened"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--input", help="the Wayland suite's virtual_input helper")
    ARGS, rest = parser.parse_known_args()
    ARGS.work = os.path.abspath(ARGS.work)
    os.makedirs(ARGS.work, exist_ok=True)
    for tool in ("dpkg-deb", "desktop-file-validate", "appstreamcli", "readelf", "ldd", "lintian",
                 "groff", "man", "gtk-launch", "gio", "hardening-check"):
        if not shutil.which(tool):
            sys.exit(f"test_package: {tool} is not installed (scripts/install-deps.sh test)")
    if "Desktop" in rest:
        if not os.environ.get("DISPLAY"):
            sys.exit("test_package: the Desktop group runs inside tests/x11/x11-sandbox.sh")
        globals()["Desktop"] = desktop_group()
    if "WaylandDesktop" in rest:
        if not os.environ.get("SWAYSOCK") or not ARGS.input:
            sys.exit("test_package: the WaylandDesktop group runs inside "
                     "tests/wayland/wayland-sandbox.sh, with --input")
        globals()["WaylandDesktop"] = wayland_desktop_group()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
