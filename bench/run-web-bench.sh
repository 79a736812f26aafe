#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The web build against the floor page, side by side in one headless Chromium:
#
#   bench/run-web-bench.sh [RUNS]          (default 21 runs of each page)
#
# Builds the web preset (build/web: linedraw.html with its script inside,
# linedraw.wasm), then measures it and bench/floor/floor.html, each served
# from its own folder on 127.0.0.1, with bench/web_bench.py: start-up to the
# window's first frame and to the first press handled, in wall and CPU time
# from the browser's trace; press to the 301 pixels on the screen; runs
# interleaved A B B A ...; and the transfer size (gzip) of each page's files.
# Beside them, in the same runs, two module floor pages (web_bench.py).
#
# Everything lands in build/bench/ (web-results.md, the table bench/README.md
# quotes; the raw JSON beside it). Not part of the test run.
set -eu

runs=${1:-21}
. "$(dirname "$0")/setup.sh"
bench_python "selenium, PIL" "Selenium and Pillow (scripts/install-deps.sh test)"

echo "== building" >&2
cmake --preset web >/dev/null
cmake --build --preset web -j2 >/dev/null

echo "== start-up and press; $runs runs each" >&2
# The module floors (web_bench.py --module): the floor plus the program's own
# module, and plus the smallest module there is; what any page running the
# program as WebAssembly takes before it can show the window.
"$py" bench/web_bench.py --site build/web --floor bench/floor --runs "$runs" \
  --module module=build/web/linedraw.wasm --module empty=empty --out "$out/web.json" >&2

"$py" bench/web_bench.py --report "$out/web.json" >"$out/web-results.md"
cat "$out/web-results.md"
