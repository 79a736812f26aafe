# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the X11 and Wayland drivers do alike with the native program: start
it with its standard error kept for the checks, make copies of it with
another stored description, and end it, waiting until its windows are gone.

A mixin for a driver (tests/behaviour/driver.py). The driver gives `exe`
(the program under test), `tmp` (the test's scratch folder), TIMEOUT, and
windows_of(pid) and window_label(window) for its window system."""
import os
import subprocess
import time

from elf_resources import Resources, rename_resource, replace_resource
from native_modules import program_copy


class NativeProgram:
    exe = None

    def description(self):
        with open(self.exe, "rb") as f:
            return Resources(bytearray(f.read())).data("TFORM1")

    def program_with(self, variant, stream):
        if stream is None:
            return self.exe_with(variant, lambda image: rename_resource(image, "TFORM1", "XFORM1"))
        return self.exe_with(variant, lambda image: replace_resource(image, "TFORM1", stream))

    def exe_with(self, variant, patch):
        """A copy of the program, with its modules, its image as `patch`
        returns it."""
        return program_copy(self.exe, os.path.join(self.tmp, variant), patch)

    def start(self, exe=None, env=None, **popen):
        self.stderr_path = os.path.join(self.tmp, f"stderr-{time.monotonic_ns()}")
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([exe or self.exe], stdout=subprocess.DEVNULL, stderr=err,
                                         env=env, **popen)

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def ended_detail(self):
        return f"; its standard error: {self.stderr()!r}"

    def stop(self):
        """Ends the program, if it still runs, and waits until the window
        system has let its windows go. The process's end comes first: the
        server reads the hang-up of its connection later, and on a busy
        machine a look before then still finds its windows. So the wait is
        for the windows alone, with the usual deadline (not for a running
        program: it ended), and windows that outlive it are a failure."""
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait(timeout=self.TIMEOUT)
            pid = self.proc.pid
            self.proc = None
            left = []

            def gone():
                nonlocal left
                left = self.windows_of(pid)
                return not left
            self.assertTrue(self.poll("the program's windows to go", gone),
                            f"windows of the ended program {pid} are left: "
                            f"{[self.window_label(w) for w in left]}")
