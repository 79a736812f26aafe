#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The native program on Wayland against its bare Wayland floor, side by side
# in one run:
#
#   bench/run-wayland-bench.sh [RUNS]          (default 21 runs of each program)
#
# Builds the linux preset's linedraw (the one native program, which takes
# Wayland under a compositor) and the Wayland suite's input helper, the floor
# (floor/floor_wayland.c, with the preset's compiler flags) and the frame
# watcher (tools/frame_watch.c), then measures under one private headless
# compositor (tests/wayland/wayland-sandbox.sh, its output refreshing at
# 1000 Hz): start-up to the window's first whole frame, press to the frame
# with all 301 pixels, CPU per press and peak memory, runs interleaved
# A B B A ...; and the sizes.
#
# Everything lands in build/bench/ (wayland-results.md, the table of a dated
# run in bench/results/; the raw JSON beside it). Not part of the test run.
set -eu

runs=${1:-21}
. "$(dirname "$0")/setup.sh"
bench_python PIL "Pillow (python3-pil)"

echo "== building" >&2
cmake --preset linux >/dev/null
cmake --build --preset linux --target linedraw virtual_input -j2 >/dev/null
glue="$out/wayland-glue"
mkdir -p "$glue"
protocols=/usr/share/wayland-protocols
for xml in "$protocols/stable/xdg-shell/xdg-shell.xml" \
           "$protocols/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml" \
           bench/protocols/screencopy.xml; do
  name=$(basename "$xml" .xml)
  wayland-scanner client-header "$xml" "$glue/$name-client-protocol.h"
  wayland-scanner private-code "$xml" "$glue/$name-protocol.c"
done
# The linux preset's flags (MinSizeRel, hardening, relocations bound at start),
# for C.
cc -std=c11 -Os -DNDEBUG -fstack-protector-strong -fstack-clash-protection -fcf-protection \
  -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security -Wl,-z,relro -Wl,-z,now -I"$glue" \
  bench/floor/floor_wayland.c "$glue/xdg-shell-protocol.c" "$glue/xdg-decoration-unstable-v1-protocol.c" \
  -o "$out/floor_wayland" $(pkg-config --cflags --libs wayland-client xkbcommon fontconfig freetype2)
cc -std=c11 -O2 -I"$glue" bench/tools/frame_watch.c "$glue/screencopy-protocol.c" \
  -o "$out/frame_watch" $(pkg-config --cflags --libs wayland-client)

echo "== sizes" >&2
native_sizes wayland "linedraw build/linux/src/linedraw build/linux/src/linedraw-wayland.so" \
  "floor $out/floor_wayland"
cat "$out/wayland-sizes.txt" >&2

echo "== start-up, press, memory; $runs runs each" >&2
# The sandbox script runs from a copy: sh reads a script as it goes, and the
# tree's copy may be edited while the benchmark runs.
cp tests/wayland/wayland-sandbox.sh "$out/wayland-sandbox.sh"
mkdir -p "$out/wayland-work"
LINEDRAW_REAPER_SH="$root/tests/support/reaper.sh" sh "$out/wayland-sandbox.sh" --output 1024x768@1000Hz -- "$py" bench/wayland_bench.py \
  --a build/linux/src/linedraw --b "$out/floor_wayland" --watcher "$out/frame_watch" \
  --input build/linux/tests/wayland/virtual_input --work "$out/wayland-work" \
  --runs "$runs" --out "$out/wayland.json" >&2

"$py" bench/wayland_bench.py --report "$out/wayland.json" --sizes "$out/wayland-sizes.txt" \
  >"$out/wayland-results.md"
cat "$out/wayland-results.md"
