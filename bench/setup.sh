# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# What every bench/run-*.sh starts with, read by `. bench/setup.sh` from the
# script (POSIX sh): the source tree as the working folder, `root` and
# `out` (build/bench, where results land), and `bench_python`.
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench"
mkdir -p "$out"
cd "$root"

# bench_python MODULES WHAT: sets `py` to a Python that imports MODULES (a
# comma-separated list); a python3 earlier on PATH may lack what the
# system's has (scripts/install-deps.sh). Exits, naming WHAT, when none does.
bench_python() {
  py=
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c "import $1" 2>/dev/null; then py=$candidate; return 0; fi
  done
  echo "$(basename "$0"): no python3 with $2" >&2
  exit 1
}
