# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Writes, or checks, docs/testing.md's table of test groups from ctest.

The table has one row a group and one column a build (a configure preset of
CMakePresets.json). What each build runs is what `ctest -N` lists in its
tree; what a group checks comes from docs/testing-groups.txt, so the text
survives every rewrite. A Google Test suite is one group (`Canvas.*`), and
the web suite's `web_<engine>_<Group>` tests are one group each, with the
engines in the web column.

    testing-table.py            rewrite the table from every built tree
                                under build/ (a preset's tree that is not
                                there keeps what the page says of it)
    testing-table.py --check --tree BUILD_DIR
                                fail, with a diff and the command to run,
                                when the page does not say what this one
                                tree's ctest lists (the docs_TestingTable
                                test of each build)

A group that no entry of docs/testing-groups.txt describes fails both.
"""
import argparse
import difflib
import fnmatch
import json
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "docs" / "testing.md"
GROUPS = ROOT / "docs" / "testing-groups.txt"
BEGIN = "<!-- The table below is written by tools/testing-table.py; edit docs/testing-groups.txt, not the table. -->"
END = "<!-- End of the written table. -->"
REGENERATE = "python3 tools/testing-table.py"
MARK = "✓"

GTEST = re.compile(r"^([A-Za-z_][A-Za-z0-9_/]*)\.[^.\s]+(/\d+)?$")
ENGINE = re.compile(r"^web_([a-z0-9]+)_([A-Z][A-Za-z0-9_]*)$")


class Entry:
    """One entry of the descriptions file: a pattern, what it needs, a text."""

    def __init__(self, pattern, needs, text):
        self.pattern, self.needs, self.text = pattern, needs, text
        self.used = False

    def matches(self, group):
        return fnmatch.fnmatchcase(group, self.pattern)

    def description(self):
        return f"{self.text}; only in a build that found {self.needs}" if self.needs else self.text


def read_entries(path=GROUPS):
    """Entries in file order: a pattern line, `[needs: ...]` optional, then
    the description on indented lines."""
    entries, current = [], None
    head = re.compile(r"^(\S+)(?:\s+\[needs:\s*([^\]]+)\])?\s*$")
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line[0].isspace():
            if current is None:
                sys.exit(f"{path}:{number}: a description line before any group")
            current[2].append(line.strip())
            continue
        m = head.match(line)
        if not m:
            sys.exit(f"{path}:{number}: expected a group name or pattern, optionally [needs: ...]")
        current = [m.group(1), m.group(2), []]
        entries.append(current)
    result = []
    for pattern, needs, text in entries:
        if not text:
            sys.exit(f"{path}: the entry {pattern} has no description")
        if any("|" in line for line in text):
            sys.exit(f"{path}: the entry {pattern} has a \"|\", which would end its table cell")
        result.append(Entry(pattern, needs.strip() if needs else None, " ".join(text)))
    return result


def presets():
    """The configure presets in CMakePresets.json's order: name -> tree."""
    data = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
    found = {}
    for preset in data["configurePresets"]:
        if preset.get("hidden"):
            continue
        tree = preset.get("binaryDir", "").replace("${sourceDir}", str(ROOT)).replace(
            "${presetName}", preset["name"])
        found[preset["name"]] = pathlib.Path(tree).resolve()
    return found


def group_of(test):
    """The group and variant of one ctest name."""
    m = ENGINE.match(test)
    if m:
        return f"web_<engine>_{m.group(2)}", m.group(1)
    m = GTEST.match(test)
    if m:
        return f"{m.group(1)}.*", None
    return test, None


def tree_groups(tree):
    """Group -> set of variants, from ctest's list of the tree."""
    out = subprocess.run(["ctest", "--test-dir", str(tree), "--show-only=json-v1"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"ctest cannot list the tests of {tree}:\n{out.stderr}")
    groups = {}
    for test in json.loads(out.stdout)["tests"]:
        name = test["name"]
        if name.endswith("_NOT_BUILT"):
            sys.exit(f"{tree} is configured but {name[:-len('_NOT_BUILT')]} is not built: "
                     f"build it first (cmake --build {tree})")
        group, variant = group_of(name)
        groups.setdefault(group, set())
        if variant:
            groups[group].add(variant)
    return groups


def cell(variants):
    return ", ".join(sorted(variants, key=engine_order)) if variants else MARK


def engine_order(name):
    known = ["chromium", "webkit", "firefox"]
    return (known.index(name), name) if name in known else (len(known), name)


def parse_page(text, builds):
    """Build -> group -> variants, as the page's table says."""
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        sys.exit(f"{PAGE} has no written table (its markers are gone); put these two lines back "
                 f"where it goes and run {REGENERATE}:\n{BEGIN}\n{END}")
    lines = [line for line in text[start:end].splitlines() if line.startswith("|")]
    if len(lines) < 2:
        return {build: {} for build in builds}
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    said = {build: {} for build in builds}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        group = cells[0].strip("`")
        for build, value in zip(header[1:-1], cells[1:-1]):
            if build in said and value:
                said[build][group] = set() if value == MARK else {v.strip() for v in value.split(",")}
    return said


def render(columns, entries):
    """The table: rows in the order of the descriptions file."""
    builds = list(columns)
    groups = {}
    for build in builds:
        for group in columns[build]:
            groups.setdefault(group, None)
    missing, rows = [], []
    for group in groups:
        entry = next((e for e in entries if e.matches(group)), None)
        if entry is None:
            missing.append(group)
            continue
        entry.used = True
        rows.append((entries.index(entry), group, entry))
    if missing:
        where = {g: [b for b in builds if g in columns[b]] for g in missing}
        sys.exit("no description for these test groups: " +
                 "; ".join(f"{g} (in {', '.join(where[g])})" for g in missing) +
                 f"\nadd an entry for each to {GROUPS.relative_to(ROOT)} (its header says how), "
                 f"then run {REGENERATE}")
    rows.sort(key=lambda row: row[0])
    lines = ["| group | " + " | ".join(builds) + " | what it checks |",
             "|---|" + "---|" * len(builds) + "---|"]
    for _, group, entry in rows:
        marks = [cell(columns[b][group]) if group in columns[b] else "" for b in builds]
        lines.append(f"| `{group}` | " + " | ".join(marks) + f" | {entry.description()} |")
    return "\n".join(lines)


def replace_table(text, table):
    start, end = text.find(BEGIN) + len(BEGIN), text.find(END)
    return text[:start] + "\n\n" + table + "\n\n" + text[end:]


def with_needs(fresh, said, entries):
    """A group that needs an optional library stays in a build's column when
    this tree was configured without that library."""
    for group, variants in said.items():
        if group not in fresh:
            entry = next((e for e in entries if e.matches(group)), None)
            if entry and entry.needs:
                fresh[group] = variants
    return fresh


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="only compare; change nothing")
    parser.add_argument("--tree", help="with --check: the build tree whose tests are compared")
    args = parser.parse_args()
    entries = read_entries()
    trees = presets()
    text = PAGE.read_text(encoding="utf-8")
    said = parse_page(text, trees)
    columns = dict(said)
    if args.check:
        tree = pathlib.Path(args.tree or ".").resolve()
        build = next((name for name, path in trees.items() if path == tree), None)
        if build is None:
            print(f"CANNOT RUN: {tree} is not the folder of any preset in CMakePresets.json, "
                  "and the page describes the presets' builds")
            return 77
        columns[build] = with_needs(tree_groups(tree), said[build], entries)
        sources = [build]
    else:
        sources, kept = [], []
        for build, tree in trees.items():
            if (tree / "CTestTestfile.cmake").exists():
                columns[build] = with_needs(tree_groups(tree), said[build], entries)
                sources.append(build)
            else:
                kept.append(build)
        if kept:
            print(f"not built here, kept as the page says: {', '.join(kept)}", file=sys.stderr)
    wanted = replace_table(text, render(columns, entries))
    if args.check:
        if wanted == text:
            print(f"docs/testing.md says what ctest lists in the {sources[0]} build")
            return 0
        diff = difflib.unified_diff(text.splitlines(), wanted.splitlines(), "docs/testing.md (now)",
                                    f"docs/testing.md (from ctest of the {sources[0]} build)",
                                    lineterm="", n=0)
        print("\n".join(diff))
        print(f"\ndocs/testing.md's table of test groups does not say what ctest lists in the "
              f"{sources[0]} build (above: - the page, + what it should say). From the source "
              f"folder, with the builds you changed built, run:\n    {REGENERATE}")
        return 1
    if not args.check:
        unused = [e.pattern for e in entries if not e.used]
        if unused and len(sources) == len(trees):
            print(f"entries of {GROUPS.relative_to(ROOT)} that no build's group matches: "
                  f"{', '.join(unused)}", file=sys.stderr)
        if wanted != text:
            PAGE.write_text(wanted, encoding="utf-8")
            print(f"rewrote the table in docs/testing.md from: {', '.join(sources) or 'nothing'}")
        else:
            print("docs/testing.md's table is already current")
    return 0


if __name__ == "__main__":
    sys.exit(main())
