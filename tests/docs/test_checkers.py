# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""The tree's own checkers against small trees with a known fault each.

Each checker passes on a correct tree, so a checker that has gone blind
(it sees only one kind of fault, or its failure is lost on the way to its
exit status) would pass the real tree too; here each kind of fault it
exists for must fail it:

- tests/docs/man_environment.py (docs_ManPageEnvironment): the manual
  page's ENVIRONMENT against the variables the code reads;
- tools/testing-table.py --check (docs_TestingTable): docs/testing.md's
  table against what a build's ctest lists;
- scripts/format.sh --check (style_ClangFormat): the C and C++ sources
  against clang-format.

The scripts run as they are, copied into each small tree where they find
their files beside themselves.

    test_checkers.py SOURCE_DIR
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = None


class Tree:
    """A scratch tree of files given as {path: text}."""

    def __init__(self, case, files):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="linedraw-checkers-"))
        case.addCleanup(shutil.rmtree, self.root, True)
        for path, text in files.items():
            self.write(path, text)

    def write(self, path, text):
        target = self.root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(textwrap.dedent(text), encoding="utf-8")

    def copy(self, path):
        target = self.root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(SOURCE / path, target)

    def link(self, path):
        """The source tree's own `path` seen from here, not copied."""
        target = self.root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.symlink_to(SOURCE / path)

    def run(self, *command):
        return subprocess.run(list(command), cwd=self.root, capture_output=True, text=True, timeout=120)


def man_page(*names):
    entries = "".join(f".TP\n.B {name}\nWhat it does.\n" for name in names)
    return f'.TH LINEDRAW 1\n.SH NAME\nlinedraw\n.SH ENVIRONMENT\n{entries}.SH "SEE ALSO"\nX(7)\n'


class ManEnvironment(unittest.TestCase):
    # The code reads LINEDRAW_ONE by its literal name and LINEDRAW_TWO through
    # a named constant, in components/ and src/.
    CODE = {
        "components/backends/one/one.cpp": 'const char* v = std::getenv("LINEDRAW_ONE");\n',
        "src/two.cpp": 'constexpr char kName[] = "LINEDRAW_TWO";\nauto v = secure_getenv(kName);\n',
        "tests/three.cpp": 'auto v = std::getenv("ONLY_A_TEST_READS_IT");\n',
    }

    def check(self, page):
        tree = Tree(self, {**self.CODE, "docs/linedraw.1": page})
        return tree.run(sys.executable, str(SOURCE / "tests/docs/man_environment.py"), str(tree.root))

    def test_the_page_and_the_code_agree(self):
        result = self.check(man_page("LINEDRAW_ONE", "LINEDRAW_TWO"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_disagreement_fails(self):
        cases = [
            ("a variable read by name is missing", man_page("LINEDRAW_TWO"), "LINEDRAW_ONE"),
            ("a variable read through a constant is missing", man_page("LINEDRAW_ONE"), "LINEDRAW_TWO"),
            ("a variable nothing reads is described",
             man_page("LINEDRAW_ONE", "LINEDRAW_TWO", "LINEDRAW_GONE"), "LINEDRAW_GONE"),
            ("the section is gone", man_page().replace(".SH ENVIRONMENT\n", ""), "ENVIRONMENT"),
        ]
        for name, page, said in cases:
            with self.subTest(name):
                result = self.check(page)
                self.assertNotEqual(result.returncode, 0, f"passed: {result.stdout}")
                self.assertIn(said, result.stdout + result.stderr)


class TestingTable(unittest.TestCase):
    PRESETS = """\
        {"version": 6, "configurePresets": [
          {"name": "host", "binaryDir": "${sourceDir}/build/host"},
          {"name": "web", "binaryDir": "${sourceDir}/build/web"}]}
        """
    GROUPS = """\
        # The entries.
        Canvas.*
            the canvas
        style_ClangFormat
            the layout
        web_<engine>_Press
            presses in the page
        """
    PAGE = """\
        # Testing

        <!-- The table below is written by tools/testing-table.py; edit docs/testing-groups.txt, not the table. -->
        <!-- End of the written table. -->
        """

    def ctest_file(self, tree, build, tests):
        tree.write(f"build/{build}/CTestTestfile.cmake",
                   "".join(f'add_test({name} "true")\n' for name in tests))

    def tree(self):
        """A tree whose page is written from its two builds."""
        tree = Tree(self, {"CMakePresets.json": self.PRESETS, "docs/testing-groups.txt": self.GROUPS,
                           "docs/testing.md": self.PAGE})
        tree.copy("tools/testing-table.py")
        self.ctest_file(tree, "host", ["Canvas.Clips", "Canvas.Colours", "style_ClangFormat"])
        self.ctest_file(tree, "web", ["web_chromium_Press", "web_firefox_Press"])
        written = tree.run(sys.executable, "tools/testing-table.py")
        self.assertEqual(written.returncode, 0, written.stdout + written.stderr)
        self.assertIn("| `Canvas.*` | ✓ |  | the canvas |", (tree.root / "docs/testing.md").read_text())
        return tree

    def check(self, tree, build="host"):
        return tree.run(sys.executable, "tools/testing-table.py", "--check", "--tree", f"build/{build}")

    def test_a_page_written_from_the_builds_passes(self):
        tree = self.tree()
        for build in ("host", "web"):
            result = self.check(tree, build)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_disagreement_fails(self):
        cases = [
            ("a build lists a group the page lacks", "host",
             ["Canvas.Clips", "style_ClangFormat", "web_chromium_Press"], "web_<engine>_Press"),
            ("the page lists a group the build no longer has", "host", ["Canvas.Clips"], "style_ClangFormat"),
            ("an engine the page does not name", "web",
             ["web_chromium_Press", "web_firefox_Press", "web_webkit_Press"], "webkit"),
            ("a group with no description", "host",
             ["Canvas.Clips", "style_ClangFormat", "reuse_Lint"], "reuse_Lint"),
        ]
        for name, build, tests, said in cases:
            with self.subTest(name):
                tree = self.tree()
                self.ctest_file(tree, build, tests)
                result = self.check(tree, build)
                self.assertNotEqual(result.returncode, 0, f"passed: {result.stdout}")
                self.assertIn(said, result.stdout + result.stderr)


class ClangFormat(unittest.TestCase):
    FORMATTED = "int answer() { return 42; }\n"
    UNFORMATTED = "int  answer( ) {return 42;}\n"

    def check(self, files):
        tree = Tree(self, files)
        tree.copy(".clang-format")
        tree.copy("scripts/format.sh")
        # The pinned clang-format the checker runs, installed in the source
        # tree by the install step.
        tree.link("tools/clang-format/node_modules")
        return tree.run("bash", "scripts/format.sh", "--check")

    def test_formatted_sources_pass(self):
        result = self.check({"components/a.cpp": self.FORMATTED, "tests/b.h": self.FORMATTED,
                             "tools/node_modules/c.cpp": self.UNFORMATTED})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_an_unformatted_source_fails(self):
        for path in ("components/a.cpp", "src/b.h", "tests/c.c", "fuzz/d.cpp"):
            with self.subTest(path):
                result = self.check({"components/ok.cpp": self.FORMATTED, path: self.UNFORMATTED})
                self.assertEqual(result.returncode, 1, f"passed: {result.stdout}")
                self.assertIn(path, result.stdout)


if __name__ == "__main__":
    SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
    unittest.main(verbosity=2)
