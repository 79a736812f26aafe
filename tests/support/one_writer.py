# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Fails when a Makefile build tree has a generated file with two writers.

A Makefile build copies a custom command into every target that lists its
output as an input, unless the target waits for the one that owns it. Two
such copies can run at once under make -j: one writes the file while the
other reads it half written. That fault shows only on a machine with enough
cores to hit it, so the build graph is checked here instead of the timing.

    one_writer.py BUILD_DIR
"""
import collections
import pathlib
import re
import sys

RULE = re.compile(r"^([^\t#][^:]*):")


def writers(build_dir):
    """Maps each custom command's output to the targets that would run it."""
    found = collections.defaultdict(set)
    for make in pathlib.Path(build_dir).rglob("build.make"):
        lines = make.read_text(errors="replace").split("\n")
        for i, line in enumerate(lines):
            rule = RULE.match(line)
            recipe = "\n".join(lines[i + 1:i + 3])
            # A custom command's recipe starts by echoing its comment.
            if rule and lines[i + 1:i + 2] and lines[i + 1].startswith("\t") \
                    and "cmake_echo_color" in recipe:
                found[rule.group(1).strip()].add(make.parent.name.removesuffix(".dir"))
    return found


def main():
    build_dir = sys.argv[1]
    makes = list(pathlib.Path(build_dir).rglob("build.make"))
    if not makes:
        sys.exit(f"no build.make under {build_dir}: not a Makefile build tree")
    shared = {out: sorted(t) for out, t in writers(build_dir).items() if len(t) > 1}
    for out, targets in sorted(shared.items()):
        print(f"{out} is written by {len(targets)} targets: {', '.join(targets)}")
    if shared:
        sys.exit("make the other targets wait for the first one (add_dependencies)")
    print(f"{len(makes)} targets, every generated file has one writer")


if __name__ == "__main__":
    main()
