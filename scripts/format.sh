#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Formats linedraw's C and C++ sources with clang-format 14 and the tree's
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

# Version 14 exactly: another version lays some constructs out differently.
clang_format=clang-format-14
if ! command -v "$clang_format" >/dev/null; then
  echo "format.sh: $clang_format is missing (Debian package clang-format-14; scripts/install-deps.sh test installs it)" >&2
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
