#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# What other toolchains would do to the web page's start-up, against the
# floor page, in one headless Chromium:
#
#   bench/run-web-toolchains.sh [RUNS]       (default 11 runs of each page)
#
# Beside linedraw's page (preset web: Debian's Emscripten, C++ exceptions in
# JavaScript) and the floor, in the same interleaved runs
# (bench/web_bench.py):
#   other builds of linedraw's page, which run the program:
#     noexcept   built without -fexceptions: the program runs as long as
#                nothing throws, which is its usual path;
#     oz         the module optimised again with Binaryen's current wasm-opt
#                -Oz (npm "binaryen", pinned in bench/binaryen);
#   module floors (the floor page plus downloading, compiling and
#   instantiating a module, imports stubbed, none of its code run):
#     module      the program's module as built;
#     empty       the smallest module there is;
#     wasmeh      with WebAssembly's own exceptions (-fwasm-exceptions)
#                 instead of those in JavaScript.
# Each other build has a folder of its own under build/bench/, made from the
# same sources by the same preset, its flags changed by bench/web_variant_cc.py
# (a compiler and linker launcher): the program's build files stay as they
# are.
#
# Everything lands in build/bench/ (web-toolchains.md, the tables
# bench/README.md quotes; the raw JSON beside it). Not part of the test run.
set -eu

runs=${1:-11}
. "$(dirname "$0")/setup.sh"
bench_python "selenium, PIL" "Selenium and Pillow (scripts/install-deps.sh test)"

# Binaryen from npm, for this benchmark alone.
binaryen="$root/bench/binaryen"
scripts/npm-ci.sh "$binaryen"
wasm_opt="$binaryen/node_modules/.bin/wasm-opt"

echo "== building linedraw's page" >&2
cmake --preset web >/dev/null
cmake --build --preset web -j2 >/dev/null

# The preset's build environment (CMakePresets.json), for the folders built
# here without the build preset.
NODE_PATH=/usr/share/nodejs
export NODE_PATH
launcher="$root/bench/web_variant_cc.py"
# The page's build minifies its script with Closure Compiler through a linker
# launcher of its own (components/backends/web/CMakeLists.txt), which would
# take the place of this one. So the other builds are configured without it;
# the one whose page is measured as a whole (noexcept) is given the same
# Closure step by this launcher instead, the others keep a readable script
# (their pages are not run).
web="$root/components/backends/web"
closure="--add;--closure;--add;1;--add;--closure-args=--externs=$web/web_page_externs.js"
closure="$closure;--env;EM_CLOSURE_COMPILER=$web/closure/node_modules/.bin/google-closure-compiler"
# variant NAME COMPILER-LAUNCHER-ARGS LINKER-LAUNCHER-ARGS (each ;-separated,
# or empty)
variant() {
  echo "== building $1" >&2
  cmake --preset web -B "$out/web-$1" -DLINEDRAW_WEB_CLOSURE=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher${2:+;$2}" \
    -DCMAKE_CXX_LINKER_LAUNCHER="$launcher${3:+;$3}" >/dev/null
  cmake --build "$out/web-$1" --target linedraw -j2 >/dev/null
  # A flag the build no longer passes, or a launcher not used, would give
  # the program's own module under another name.
  if cmp -s "$out/web-$1/linedraw.wasm" build/web/linedraw.wasm; then
    echo "run-web-toolchains: $1's module is the same as linedraw's: its flags were not changed" >&2
    exit 1
  fi
}
variant noexcept "--drop;-fexceptions" "--drop;-fexceptions;$closure"
variant wasmeh "--drop;-fexceptions;--add;-fwasm-exceptions" \
  "--drop;-fexceptions;--add;-fwasm-exceptions"

echo "== Binaryen $("$wasm_opt" --version)" >&2
rm -rf "$out/web-oz"
cp -r build/web "$out/web-oz"
"$wasm_opt" -Oz build/web/linedraw.wasm -o "$out/web-oz/linedraw.wasm"

echo "== start-up and press; $runs runs each" >&2
"$py" bench/web_bench.py --site build/web --floor bench/floor --runs "$runs" \
  --program noexcept="$out/web-noexcept" --program oz="$out/web-oz" \
  --module module=build/web/linedraw.wasm --module empty=empty \
  --module wasmeh="$out/web-wasmeh/linedraw.wasm" \
  --out "$out/web-toolchains.json" >&2

"$py" bench/web_bench.py --report "$out/web-toolchains.json" \
  --command "bench/run-web-toolchains.sh $runs" >"$out/web-toolchains.md"
cat "$out/web-toolchains.md"
