#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# linedraw's benchmarks against the floor program, in one command:
#
#   bench/run-bench.sh [RUNS]          (default 15 runs of each program)
#
# Builds what it needs (the win32 and win64 presets, the floor and the window
# locator for both architectures, the host DrawLine benchmark), then measures:
#   - host: DrawLine in ns per pixel beside a plain Bresenham loop;
#   - size (stripped) and imports of linedraw.exe and floor.exe, 32 and 64 bit;
#   - under Wine, in one private session (tests/e2e/wine-sandbox.sh), start-up,
#     press latency and peak memory of linedraw.exe and floor.exe, runs
#     interleaved A B A B, medians and the per-pair ratio.
#   - the same start-up and press figures for the 32-bit builds under Wine's
#     32-bit loader: on a kernel without 32-bit support that runs under
#     qemu-user (scripts/setup-i386.sh), so those rows are labelled emulated
#     and only their ratios to the 32-bit floor mean anything.
# The 64-bit figures are the headline: they run natively everywhere.
#
# Everything lands in build/bench/ (results.md, the table bench/README.md
# quotes; the raw JSON beside it). Not part of the test run: nothing here
# passes or fails on speed.
set -eu

runs=${1:-15}
. "$(dirname "$0")/setup.sh"
bench_python "pefile, PIL" "pefile and Pillow (scripts/install-deps.sh test)"

echo "== building" >&2
for arch in win32 win64; do
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" --target linedraw >/dev/null
done
cmake -S bench -B build/bench-win32 -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/toolchain/mingw.cmake" -DMINGW_ARCH=i686 >/dev/null
cmake -S bench -B build/bench-win64 -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/toolchain/mingw.cmake" -DMINGW_ARCH=x86_64 >/dev/null
# The host benchmark is built as the host preset builds the program.
cmake -S bench -B build/bench-host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for dir in build/bench-win32 build/bench-win64 build/bench-host; do
  cmake --build "$dir" -j2 >/dev/null
done

echo "== host: DrawLine per pixel" >&2
build/bench-host/draw_line_bench --benchmark_repetitions=10 --benchmark_min_time=0.3 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/host.json" --benchmark_out_format=json >&2

echo "== sizes and imports" >&2
: >"$out/sizes.txt"
for pair in "linedraw win32 build/win32/src/linedraw.exe i686" \
            "linedraw win64 build/win64/src/linedraw.exe x86_64" \
            "floor win32 build/bench-win32/floor.exe i686" \
            "floor win64 build/bench-win64/floor.exe x86_64"; do
  set -- $pair
  # Built with -s already; strip again to be sure the figure is the stripped one.
  "$4-w64-mingw32-strip" -o "$out/$1-$2.exe" "$3"
  # Size and imported DLLs, read by the tests' PE helper.
  echo "$1 $2 $("$py" tests/support/pe.py summary "$out/$1-$2.exe")" >>"$out/sizes.txt"
  "$4-w64-mingw32-objdump" -h "$out/$1-$2.exe" >"$out/sections-$1-$2.txt"
done
cat "$out/sizes.txt" >&2

echo "== Wine (64-bit builds): start-up, press, memory; $runs runs each" >&2
# The sandbox script runs from a copy: sh reads a script as it goes, and the
# tree's copy may be edited while the benchmark runs.
cp tests/e2e/wine-sandbox.sh "$out/wine-sandbox.sh"
LINEDRAW_SETUP_I386="$root/scripts/setup-i386.sh" LINEDRAW_XVFB_SH="$root/tests/support/xvfb.sh" \
LINEDRAW_REAPER_SH="$root/tests/support/reaper.sh" sh "$out/wine-sandbox.sh" -- "$py" bench/wine_bench.py \
  --a build/win64/src/linedraw.exe --b build/bench-win64/floor.exe \
  --where build/bench-win64/where.exe --runs "$runs" --out "$out/wine.json" >&2

echo "== Wine (32-bit builds, emulated where the kernel runs no 32-bit code); $runs runs each" >&2
scripts/setup-i386.sh
LINEDRAW_SETUP_I386="$root/scripts/setup-i386.sh" LINEDRAW_XVFB_SH="$root/tests/support/xvfb.sh" \
LINEDRAW_REAPER_SH="$root/tests/support/reaper.sh" sh "$out/wine-sandbox.sh" --wine /usr/lib/wine/wine -- "$py" bench/wine_bench.py \
  --a build/win32/src/linedraw.exe --b build/bench-win32/floor.exe \
  --where build/bench-win32/where.exe --runs "$runs" --out "$out/wine32.json" >&2

"$py" bench/wine_bench.py --report "$out/wine.json" --report32 "$out/wine32.json" \
  --host "$out/host.json" --sizes "$out/sizes.txt" >"$out/results.md"
cat "$out/results.md"
