#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The run command's first run, in a fresh copy of the source tree, and the
docs' build commands after it:

    run_then_build.py --source-dir SOURCE --cmake CMAKE --ctest CTEST

`scripts/run.sh --native` without a display builds the program and takes a
screenshot, saying what it does in a few lines (the build's percentage, the
screenshot's path), not the build's log. Then the preset's own commands
(`cmake --preset linux`, `ctest --test-dir build/linux -N`) must find the
preset's tests: whatever the run keeps for itself must not switch them off.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

ARGS = None
# The program built from nothing: about a minute on 2 idle cores, but 20
# minutes were seen on a machine where other developers' builds ran.
RUN_TIMEOUT = 3300


def source_files():
    """What a clone would hold, with new files not yet committed."""
    done = subprocess.run(["git", "-C", ARGS.source_dir, "ls-files", "-z", "--cached", "--others",
                           "--exclude-standard"], check=True, stdout=subprocess.PIPE)
    names = [n for n in done.stdout.decode("utf-8").split("\0") if n]
    return [n for n in names if os.path.lexists(os.path.join(ARGS.source_dir, n))]


def copy_tree(tree):
    for name in source_files():
        src, dst = os.path.join(ARGS.source_dir, name), os.path.join(tree, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copy2(src, dst)


class RunThenBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="linedraw-run-then-build-")
        cls.tree = os.path.join(cls.scratch, "linedraw")
        copy_tree(cls.tree)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR")}
        cls.env = env
        # A session of its own, so that a run that overstays ends whole:
        # its private X screen and its program with it.
        proc = subprocess.Popen([os.path.join(cls.tree, "scripts", "run.sh"), "--native"],
                                cwd=cls.scratch, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
        cls.run_done = subprocess.CompletedProcess(proc.args, proc.returncode, out)
        cls.run_output = out.decode(errors="replace")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_a_first_run_says_what_it_does_in_a_few_lines(self):
        out = self.run_output
        self.assertEqual(self.run_done.returncode, 0, f"run.sh --native:\n{out[-4000:]}")
        self.assertRegex(out, r"building: \d+%", "the build's progress")
        shot = os.path.join(self.tree, "build", "linedraw-native-screenshot.png")
        self.assertIn(f"the screenshot is {shot}", out)
        self.assertTrue(os.path.isfile(shot), shot)
        # The step lines, the quarters of the build, the path: not the
        # compiler's hundreds of lines.
        self.assertLess(len(out.splitlines()), 20, f"run.sh printed its build's log:\n{out[:2000]}")

    def test_the_docs_build_commands_then_find_the_tests(self):
        self.assertEqual(self.run_done.returncode, 0, f"run.sh --native:\n{self.run_output[-4000:]}")
        configure = subprocess.run([ARGS.cmake, "--preset", "linux"], cwd=self.tree, env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        self.assertEqual(configure.returncode, 0, configure.stdout.decode(errors="replace")[-4000:])
        listed = subprocess.run([ARGS.ctest, "--test-dir", os.path.join("build", "linux"), "-N"],
                                cwd=self.tree, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120).stdout.decode(errors="replace")
        m = re.search(r"^Total Tests: (\d+)", listed, re.M)
        self.assertIsNotNone(m, listed)
        self.assertGreater(int(m.group(1)), 0, f"after run.sh, `cmake --preset linux` set up a tree "
                           f"without its tests:\n{listed}")
        self.assertIn("x11_Press", listed)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--ctest", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
