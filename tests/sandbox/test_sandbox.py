# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""A sandbox script ended in the middle of its command, as ctest ends a test
at its limit (SIGKILL to the script, which no trap sees) or as a signal does
(SIGTERM): nothing it started runs on, and its folder is gone.

The test makes itself its descendants' reaper (PR_SET_CHILD_SUBREAPER): a
process that leaves the script's process tree (a server that detaches, as
wineserver does, or the script's children once it is killed) becomes the
test's child instead of init's, so the test sees every process the script
ever started, without asking the script which they are.

    test_sandbox.py --sandbox NAME='SCRIPT [OPTIONS]' [--sandbox ...]
"""

import argparse
import ctypes
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
PR_SET_CHILD_SUBREAPER = 36
# A Wine prefix is made before the command starts: a minute and more under
# emulation on a busy machine.
START_TIMEOUT = 300.0
# The cleanup ends the command at once, then waits up to 3 s for each of
# SIGTERM and SIGKILL; the watch of a killed script looks once a second.
END_TIMEOUT = 30.0

# The command in the sandbox: a process that leaves its session, as a
# server does, and one in the foreground; the file says both started.
COMMAND = 'setsid sleep 600 </dev/null >/dev/null 2>&1 & touch "$0"; exec sleep 600'


def descendants():
    """The live processes under this one, as {pid: command line}."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:  # gone meanwhile
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":  # ended, not yet waited for
            continue
        parents[int(entry)] = int(fields[1])
        names[int(entry)] = cmdline
    me, found = os.getpid(), {}
    for pid in parents:
        p = pid
        while p in parents and p != me:
            p = parents[p]
        if p == me and pid != me:
            found[pid] = names[pid]
    return found


def reap_zombies():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


class Killed(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sandbox-test.")
        # Open to the user the Wayland sandbox runs its compositor as.
        os.chmod(self.tmp, 0o755)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp], check=False)

    def kill_leftovers(self):
        """What a case left running (a failure) ends before the next."""
        for pid in descendants():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.2)
        reap_zombies()

    def run_killed(self, script, sig):
        # Its folder under one of the test's own, to see it removed (a
        # short name: Wine's server has its socket under it).
        sandboxes = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(sandboxes, 0o755)
        ready = sandboxes + ".ready"
        log = open(os.path.join(self.tmp, "log"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen(["sh", *shlex.split(script), "--", "sh", "-c", COMMAND, ready],
                                env={**os.environ, "TMPDIR": sandboxes}, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(ready):
            if proc.poll() is not None:
                with open(log.name, errors="replace") as f:
                    self.fail(f"the sandbox ended before its command started ({proc.returncode}): {f.read()}")
            self.assertLess(time.monotonic(), deadline, "the sandbox's command started")
            time.sleep(0.1)
        running = descendants()
        self.assertGreaterEqual(len(running), 4, f"the sandbox and its world: {running}")
        os.kill(proc.pid, sig)
        try:
            proc.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail(f"the sandbox still runs {END_TIMEOUT:.0f} s after {sig.name}")
        deadline = time.monotonic() + END_TIMEOUT
        while True:
            reap_zombies()
            left = descendants()
            if not left or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual(left, {}, f"still running {END_TIMEOUT:.0f} s after {sig.name} to the "
                                   f"sandbox (started: {sorted(running.values())})")
        self.assertEqual(os.listdir(sandboxes), [], "the sandbox's folder is removed")

    def test_killed_in_the_middle(self):
        for name, script in ARGS.sandbox:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                with self.subTest(sandbox=name, signal=sig.name):
                    try:
                        self.run_killed(script, sig)
                    finally:
                        self.kill_leftovers()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sandbox", action="append", required=True,
                        type=lambda s: tuple(s.split("=", 1)), help="NAME='SCRIPT [OPTIONS]'")
    ARGS, rest = parser.parse_known_args()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
