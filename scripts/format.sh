#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Formats linedraw's C and C++ sources with clang-format 14.0 and the tree's
# .clang-format.
#   format.sh                  rewrite each source file that is not formatted
#   format.sh --check          change nothing; show each file's difference and
#                              fail if there is one (the style_ClangFormat test)
#   format.sh [--check] FILE...  only these files
# The sources are every .c, .cpp and .h file under the source folders below,
# committed or not; a new file is checked as soon as it is there.
set -euo pipefail
cd "$(dirname "$0")/.."

check=
if [ "${1:-}" = --check ]; then check=yes; shift; fi

# Version 14.0 exactly, and the same program on every Debian release: another
# version lays some constructs out differently (Debian 13 has only 19). It is
# the static build that npm's clang-format package carries, pinned in
# tools/clang-format/package-lock.json.
clang_format=tools/clang-format/node_modules/clang-format/bin/linux_x64/clang-format
if [ ! -x "$clang_format" ]; then
  echo "format.sh: $clang_format is missing (scripts/install-deps.sh test installs it, or scripts/npm-ci.sh tools/clang-format)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find bench components fuzz src tests toolchain tools \
                         -name node_modules -prune -o \
                         -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort)
fi

if [ -z "$check" ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi

# One run over all of them first (quick); the differences only when it fails.
if "$clang_format" --dry-run --Werror --style=file "${files[@]}" 2>/dev/null; then
  echo "all ${#files[@]} source files are formatted"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$clang_format" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "$bad of ${#files[@]} source files are not formatted as .clang-format says; run scripts/format.sh" >&2
  exit 1
fi
echo "all ${#files[@]} source files are formatted"
