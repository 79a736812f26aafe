#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The MSI download under Wine, as a Windows user meets it: installed
without a window (`msiexec /i ... /qn`), started from its Start-menu
shortcut, listed in the installed programs, replaced by the next version,
and removed without a trace.

Run inside wine-sandbox.sh, which provides a private X screen and Wine prefix:

    wine-sandbox.sh -- python3 test_msi.py --msi linedraw-win32.msi --zip linedraw-win32.zip \\
        --probe e2e_probe.exe --icon linedraw.ico --version 1.0.0 \\
        --make-msi make-msi.py --wxs linedraw.wxs [--wixl wixl] [Install | Upgrade]

Install checks the files, the shortcut (its target and icon, read through the
shell), the entry in the installed programs, a press in the program started
from the shortcut, and that uninstalling takes away every file, folder,
registry key and value the install added. Upgrade installs the package of
the next version (made here from the ZIP's files with make-msi.py) over this
one: one copy of the program, one shortcut and one entry stay, the newer
one's; this one is refused over it; and uninstalling it leaves nothing of
either.
"""
import argparse
import ntpath
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
import zipfile

import test_linedraw as e2e

ARGS = None
TIMEOUT = 120.0  # one msiexec or regedit run under emulation on a busy machine
PUBLISHER = "the linedraw developers"
# Where Wine's Windows Installer writes the installed-programs entry of every
# product, one installed for a user too.
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall"

# What uninstalling may leave of what installing added: Windows Installer's
# own cache folders and the empty keys of its own bookkeeping, which every
# Windows has once anything was installed. Nothing of the package's.
INSTALLER_FOLDERS = re.compile(r"windows/Installer|users/[^/]+/AppData/Roaming/Microsoft/Installer")
INSTALLER_KEYS = re.compile(
    r"(HKEY_CURRENT_USER\\Software\\Microsoft\\Installer"
    r"|HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer)"
    r"(\\(Features|Products|UpgradeCodes|UserData|Components|S-1-5-[0-9-]+))*", re.IGNORECASE)


def wine(*args, timeout=TIMEOUT, check=True):
    """A Windows program of the prefix; its output, as text."""
    done = subprocess.run([ARGS.wine, *args], capture_output=True, timeout=timeout,
                          env=e2e.WINE_ERRORS_ENV, stdin=subprocess.DEVNULL)
    if check and done.returncode:
        raise AssertionError(f"wine {' '.join(args)} ended with status {done.returncode}: "
                             f"{done.stdout.decode(errors='replace')!r} "
                             f"{done.stderr.decode(errors='replace')!r}")
    return done


def unix_path(windows_path):
    return wine("winepath", "-u", windows_path).stdout.decode().strip()


def windows_folder(variable):
    return wine("cmd", "/c", f"echo %{variable}%").stdout.decode().strip()


def read_registry(path):
    """{key: {value name: data}} of a file regedit exported."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    keys, key = {}, None
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = keys.setdefault(line[1:-1], {})
        elif key is not None and line:
            match = re.match(r'(@|"(?:[^"\\]|\\.)*")=(.*)', line)
            if match:
                key[match.group(1)] = match.group(2)
    return keys


class Snapshot:
    """The prefix's files (under C:) and registry, to tell what a step added."""

    def __init__(self, tmp, name):
        drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.paths = set()
        for folder, dirs, files in os.walk(drive):
            for entry in dirs + files:
                self.paths.add(os.path.relpath(os.path.join(folder, entry), drive))
        self.keys = {}
        for hive in ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"):
            exported = os.path.join(tmp, f"{name}-{hive}.reg")
            wine("regedit", "/E", exported, hive)
            self.keys.update(read_registry(exported))
        self.values = {(key, name, data) for key, values in self.keys.items()
                       for name, data in values.items()}
        self.drive = drive

    def added_since(self, before):
        return (self.paths - before.paths, set(self.keys) - set(before.keys),
                self.values - before.values)


class MsiSession(e2e.LinedrawSession):
    """A test that installs packages in the sandbox's prefix; whatever it
    leaves installed is taken away again when it ends."""

    def setUp(self):
        super().setUp()
        self.installed = []
        self.addCleanup(self.uninstall_left)
        self.programs = ntpath.join(windows_folder("LOCALAPPDATA"), "Programs", "linedraw")
        self.start_menu = ntpath.join(windows_folder("APPDATA"), "Microsoft", "Windows",
                                      "Start Menu", "Programs")
        self.files = os.path.join(self.tmp, "zip")
        with zipfile.ZipFile(ARGS.zip) as archive:
            archive.extractall(self.files)
            self.names = sorted(archive.namelist())

    def uninstall_left(self):
        for code in self.installed:
            wine("msiexec", "/x", code, "/qn", check=False)

    def msiexec(self, *args):
        done = wine("msiexec", *args, "/qn", check=False)
        self.assertEqual(done.returncode, 0, f"msiexec {' '.join(args)} /qn: "
                         f"{done.stderr.decode(errors='replace')[-2000:]}")

    def install(self, msi):
        self.msiexec("/i", wine("winepath", "-w", msi).stdout.decode().strip())
        self.installed.append(self.product_code(msi))

    def uninstall(self, code):
        self.msiexec("/x", code)
        self.installed.remove(code)

    def product_code(self, msi):
        done = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True,
                              text=True, check=True, timeout=TIMEOUT)
        return re.search(r"^ProductCode\t(\{[0-9A-F-]+\})$", done.stdout, re.M).group(1)

    def snapshot(self, name):
        return Snapshot(self.tmp, name)

    def entries(self):
        """{product code: name} of the installed programs, as Wine's own
        Add/Remove Programs lists them."""
        out = wine("uninstaller", "--list").stdout.decode(errors="replace")
        return dict(line.split("|||", 1) for line in out.splitlines() if "|||" in line)

    def check_installed(self, msi, version):
        """One copy of the program and its texts, one shortcut to it with the
        program's icon, one entry in the installed programs: this package's."""
        folder = unix_path(self.programs)
        self.assertEqual(sorted(os.listdir(folder)), self.names, f"the files in {self.programs}")
        for name in self.names:
            with open(os.path.join(folder, name), "rb") as got, \
                 open(os.path.join(self.files, name), "rb") as want:
                self.assertEqual(got.read(), want.read(), f"installed {name} is the ZIP's")

        shortcuts = [name for name in os.listdir(unix_path(self.start_menu))
                     if name.lower().startswith("linedraw")]
        self.assertEqual(shortcuts, ["linedraw.lnk"], f"linedraw's shortcuts in {self.start_menu}")
        self.shortcut = ntpath.join(self.start_menu, "linedraw.lnk")
        link = e2e.probe("shortcut", self.shortcut)
        exe = ntpath.join(self.programs, "linedraw.exe")
        self.assertEqual(link["target"].lower(), exe.lower(), "the shortcut starts the installed copy")
        self.assertEqual(link["workdir"].lower().rstrip("\\"), self.programs.lower(),
                         "in the program's folder")
        self.check_icon(link["icon"], "the shortcut")

        code = self.product_code(msi)
        self.assertEqual(self.entries(), {code: "linedraw"}, "the installed programs")
        entry = read_registry_key(self.tmp, rf"{UNINSTALL_KEY}\{code}")
        for name, want in (("DisplayName", "linedraw"), ("Publisher", PUBLISHER),
                           ("DisplayVersion", version)):
            self.assertEqual(entry.get(f'"{name}"'), f'"{want}"', f"the entry's {name}")
        self.assertIn(f"/X{code}", decode_expand_sz(entry.get('"UninstallString"', "")),
                      "the entry uninstalls this product")
        product = e2e.probe("product", code)
        self.assertEqual((product["name"], product["version"], product["publisher"]),
                         ("linedraw", version, PUBLISHER), "the installer's word on the product")
        self.check_icon(product["icon"], "the entry")
        return code

    def check_icon(self, location, what):
        """The icon file at a Windows path is the program's."""
        self.assertTrue(location, f"{what} has an icon")
        with open(unix_path(location), "rb") as got, open(ARGS.icon, "rb") as want:
            self.assertEqual(got.read(), want.read(), f"{what}'s icon {location} is the program's")

    def check_removed(self, before, installed):
        """Everything the install added (what `installed` has that `before`
        has not) is gone but the installer's own folders and empty
        bookkeeping keys."""
        after = self.snapshot("removed")
        added_paths, added_keys, added_values = installed.added_since(before)
        left_paths = {path for path in added_paths & after.paths
                      if not (INSTALLER_FOLDERS.fullmatch(path)
                              and os.path.isdir(os.path.join(after.drive, path))
                              and not os.listdir(os.path.join(after.drive, path)))}
        left_keys = {key for key in added_keys & set(after.keys)
                     if not (INSTALLER_KEYS.fullmatch(key) and not after.keys[key])}
        left_values = added_values & after.values
        self.assertFalse(left_paths, f"files and folders left after uninstalling: {sorted(left_paths)}")
        self.assertFalse(left_keys, f"registry keys left after uninstalling: {sorted(left_keys)}")
        self.assertFalse(left_values, f"registry values left after uninstalling: {sorted(left_values)}")

    # -- the program, started from its shortcut --------------------------------

    def start(self, exe=None, env=None):
        self.stderr_path = os.path.join(self.tmp, "stderr-shortcut")
        with open(self.stderr_path, "wb") as err:
            launcher = subprocess.run([ARGS.wine, "start", self.shortcut], stdout=subprocess.DEVNULL,
                                      stderr=err, env=e2e.WINE_ERRORS_ENV, timeout=TIMEOUT)
        self.assertEqual(launcher.returncode, 0, f"start {self.shortcut}{self.ended_detail()}")
        self.proc = Launched(launcher)

    def form(self):
        form = super().form()
        # The program's own process, whose window the tests ping.
        self.proc.pid = x_pid_of("Form1")
        self.assertTrue(self.proc.pid, "the window Form1 is on the X screen")
        return form


class Launched:
    """The program as its shortcut starts it. The shell (`start`) starts the
    program and ends; pid is the program's own process, read from its
    window once it shows. Its exit status is not ours to read."""

    ENDED = "a status unknown here (the shell started it)"

    def __init__(self, launcher):
        self.launcher = launcher
        self.pid = None
        self.returncode = None

    def poll(self):
        if self.returncode is None and self.pid and not os.path.exists(f"/proc/{self.pid}"):
            self.returncode = self.ENDED
        return self.returncode

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or TIMEOUT)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("the program", timeout)
            time.sleep(0.1)
        return self.returncode

    def kill(self):
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def x_pid_of(name):
    """The process of the X window called `name` (the only program here)."""
    for win in e2e.x_windows_titled(name):
        owner = win.get_full_property(e2e.PINGER.atom("_NET_WM_PID"), e2e.X.AnyPropertyType)
        if owner:
            return int(owner.value[0])
    return None


def read_registry_key(tmp, key):
    exported = os.path.join(tmp, "key.reg")
    wine("regedit", "/E", exported, key)
    return read_registry(exported).get(key, {})


def decode_expand_sz(data):
    """The text of a hex(2) value as regedit exports it (UTF-16, with its NUL)."""
    if not data.startswith("hex(2):"):
        return data
    raw = bytes(int(byte, 16) for byte in data[len("hex(2):"):].split(",") if byte)
    return raw.decode("utf-16-le").rstrip("\0")


class Install(MsiSession):
    def test_install_start_press_and_remove(self):
        before = self.snapshot("before")
        self.install(ARGS.msi)
        code = self.check_installed(ARGS.msi, ARGS.version)
        installed = self.snapshot("installed")

        e2e.Press.check_press(self, "mouse")
        form = [w for w in self.windows()["windows"] if w["title"] == "Form1"][0]
        self.assertEqual(form["image"].lower(), ntpath.join(self.programs, "linedraw.exe").lower(),
                         "the program running is the installed copy")
        self.stop()

        self.uninstall(code)
        self.check_removed(before, installed)


class Upgrade(MsiSession):
    def test_next_version_replaces_this_one(self):
        parts = ARGS.version.split(".")
        next_version = ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])
        next_msi = os.path.join(self.tmp, "linedraw-next.msi")
        subprocess.run([sys.executable, ARGS.make_msi, "--wxs", ARGS.wxs, "--files", self.files,
                        "--icon", ARGS.icon, "--version", next_version, "--epoch", "0",
                        "--wixl", ARGS.wixl, "--output", next_msi], check=True, timeout=TIMEOUT)

        before = self.snapshot("before")
        self.install(ARGS.msi)
        old = self.product_code(ARGS.msi)
        self.install(next_msi)
        self.installed.remove(old)  # the newer package took it away
        code = self.check_installed(next_msi, next_version)
        self.assertNotEqual(code, old, "each version has a product code of its own")
        installed = self.snapshot("installed")

        # The older package over the newer one is refused, and changes nothing.
        refused = wine("msiexec", "/i", wine("winepath", "-w", ARGS.msi).stdout.decode().strip(),
                       "/qn", check=False)
        self.assertNotEqual(refused.returncode, 0, "the older package installs over the newer one")
        self.assertEqual(self.entries(), {code: "linedraw"}, "the installed programs after it")

        self.uninstall(code)
        self.check_removed(before, installed)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--make-msi", required=True)
    parser.add_argument("--wxs", required=True)
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--wine", default=os.environ.get("E2E_WINE", "wine"))
    ARGS, rest = parser.parse_known_args()
    ARGS.msi, ARGS.zip = os.path.abspath(ARGS.msi), os.path.abspath(ARGS.zip)
    # The end-to-end suite's session, probe and pixel checks, on this
    # prefix; its program is the installed copy.
    e2e.ARGS = argparse.Namespace(wine=ARGS.wine, probe=ARGS.probe, exe=None)
    for tool in ("xdotool", "msiinfo"):
        if not shutil.which(tool):
            sys.exit(f"test_msi: {tool} is not installed")
    print(f"test_msi: {ARGS.msi} under {ARGS.wine} on {os.environ.get('DISPLAY')}", flush=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


setUpModule = e2e.setUpModule
tearDownModule = e2e.tearDownModule

if __name__ == "__main__":
    main()
