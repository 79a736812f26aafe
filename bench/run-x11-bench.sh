#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The native X11 program against its Xlib floor, side by side in one run:
#
#   bench/run-x11-bench.sh [RUNS]          (default 21 runs of each program)
#
# Builds the linux preset's linedraw and the floor (floor/floor_x11.c, with the
# preset's compiler flags and the same embedded icon), then measures on one
# private X screen with a window manager (tests/x11/x11-sandbox.sh):
# start-up to the window shown, press to all 301 pixels on the screen, CPU
# per press and peak memory, runs interleaved A B B A ...; and the sizes.
#
# Everything lands in build/bench/ (x11-results.md, the table bench/README.md
# quotes; the raw JSON beside it). Not part of the test run.
set -eu

runs=${1:-21}
. "$(dirname "$0")/setup.sh"
# Pillow: tests/support/screen.py, where the line comes from, needs it.
bench_python PIL "Pillow (python3-pil)"

echo "== building" >&2
cmake --preset linux >/dev/null
cmake --build --preset linux --target linedraw -j2 >/dev/null
"$py" cmake/embed_resources.py icon src/linedraw.ico "$out/x11-icon.bin"
# The linux preset's flags (MinSizeRel, hardening, relocations bound at start),
# for C.
cc -std=c11 -Os -DNDEBUG -fstack-protector-strong -fstack-clash-protection -fcf-protection \
  -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security -Wl,-z,relro -Wl,-z,now \
  -DICON_PATH="$out/x11-icon.bin" $(pkg-config --cflags x11 xft) \
  bench/floor/floor_x11.c -o "$out/floor_x11" $(pkg-config --libs x11 xft)

echo "== sizes" >&2
native_sizes x11 "linedraw build/linux/src/linedraw build/linux/src/linedraw-x11.so" \
  "floor $out/floor_x11"
cat "$out/x11-sizes.txt" >&2

echo "== start-up, press, memory; $runs runs each" >&2
# The sandbox script runs from a copy: sh reads a script as it goes, and the
# tree's copy may be edited while the benchmark runs.
cp tests/x11/x11-sandbox.sh "$out/x11-sandbox.sh"
LINEDRAW_XVFB_SH="$root/tests/support/xvfb.sh" LINEDRAW_REAPER_SH="$root/tests/support/reaper.sh" \
  sh "$out/x11-sandbox.sh" -- "$py" bench/x11_bench.py \
  --a build/linux/src/linedraw --b "$out/floor_x11" --runs "$runs" --out "$out/x11.json" >&2

"$py" bench/x11_bench.py --report "$out/x11.json" --sizes "$out/x11-sizes.txt" >"$out/x11-results.md"
cat "$out/x11-results.md"
