# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Fails when a command that README.md or CONTRIBUTING.md gives names a
preset, a build tree, a script or a script's option that does not exist.

    doc_commands.py SOURCE_DIR

What is checked, wherever the pages name it (in code or in text):
- `--preset NAME`: a configure preset of CMakePresets.json;
- `build/NAME`: the build tree (binaryDir) of a configure preset;
- `scripts/FILE` and `tools/FILE`: a file or folder of the tree;
- `scripts/FILE --OPTION` (also as `run.sh --OPTION`): an option that the
  script's text names as a word of its own.
"""
import json
import pathlib
import re
import sys

PAGES = ("README.md", "CONTRIBUTING.md")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    presets = json.loads((root / "CMakePresets.json").read_text(encoding="utf-8"))["configurePresets"]
    names = {p["name"] for p in presets}
    trees = {p["binaryDir"].replace("${sourceDir}/", "") for p in presets if "binaryDir" in p}
    problems = []
    checked = 0
    for page in PAGES:
        text = (root / page).read_text(encoding="utf-8")
        for name in re.findall(r"--preset[ =]([\w-]+)", text):
            checked += 1
            if name not in names:
                problems.append(f"{page} builds the preset {name}, which CMakePresets.json does not have")
        for tree in re.findall(r"(?<![\w/])(build/[\w-]+)(?![\w.-])", text):
            checked += 1
            if tree not in trees:
                problems.append(f"{page} names {tree}, which is no preset's build tree")
        for path in re.findall(r"(?<![\w/])((?:scripts|tools)/[\w.-]+)", text):
            checked += 1
            if not (root / path).exists():
                problems.append(f"{page} names {path}, which is not in the tree")
        for script, option in re.findall(r"(?<![\w.-])(?:scripts/)?([\w-]+\.(?:sh|py))((?: --?[\w-]+)+)", text):
            path = root / "scripts" / script
            if not path.is_file():
                continue
            source = path.read_text(encoding="utf-8")
            for opt in option.split():
                checked += 1
                if not re.search(r"(?<![\w-])" + re.escape(opt) + r"(?![\w-])", source):
                    problems.append(f"{page} runs scripts/{script} {opt}, an option the script does not know")
    for problem in dict.fromkeys(problems):
        print(problem)
    if problems:
        return 1
    print(f"{', '.join(PAGES)}: {checked} names of presets, trees, scripts and options, each of which exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
