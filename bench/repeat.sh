#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs one benchmark command twice in a row and says how much each figure
# moved between the two:
#
#   bench/repeat.sh x11|web [RUNS]
#
# runs bench/run-x11-bench.sh or bench/run-web-bench.sh RUNS (their own
# default without it) twice, keeps each run's table, JSON and the load
# average before and after it in build/bench/repeat-KIND-1.* and -2.*, and
# prints bench/compare_runs.py's table of the changes.
set -eu

kind=${1:?usage: bench/repeat.sh x11|web [RUNS]}
shift
case "$kind" in
  x11|web) ;;
  *) echo "repeat: x11 or web, not $kind" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench"
mkdir -p "$out"
cd "$root"

for i in 1 2; do
  start=$(date +%s)
  echo "== $kind run $i at $(date -u +%H:%M:%S) UTC; load average before: $(cut -d' ' -f1-3 /proc/loadavg)" \
    | tee "$out/repeat-$kind-$i.log" >&2
  sh "bench/run-$kind-bench.sh" "$@" >"$out/repeat-$kind-$i.md"
  cp "$out/$kind.json" "$out/repeat-$kind-$i.json"
  echo "== $kind run $i took $(( $(date +%s) - start )) s; load average after: $(cut -d' ' -f1-3 /proc/loadavg)" \
    | tee -a "$out/repeat-$kind-$i.log" >&2
done
cat "$out/repeat-$kind-1.log" "$out/repeat-$kind-2.log"
echo
python3 bench/compare_runs.py "$out/repeat-$kind-1.json" "$out/repeat-$kind-2.json"
