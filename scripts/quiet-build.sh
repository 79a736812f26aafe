#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Builds targets of a configured tree and shows only the build's own
# progress (its percentage; on a terminal one line that counts up, else a
# line at each quarter). The whole output goes to TREE/build.log, whose end
# is shown when the build fails: someone running the program for the first
# time sees that something happens, not pages of compiler lines.
#
#   quiet-build.sh TREE TARGET...
set -euo pipefail

tree=${1:?usage: quiet-build.sh TREE TARGET...}
shift
log="$tree/build.log"
tty=0
[ -t 2 ] && tty=1

status=0
# Make prints "[ 42%] ...", Ninja "[12/40] ...": both become a percentage.
# Cross builds run a nested build of the host tools whose own count starts
# again from 0, so only a higher figure is shown.
cmake --build "$tree" -j "$(nproc)" --target "$@" 2>&1 | tee "$log" | awk -v tty="$tty" '
  function show(p) {
    if (p <= last) return
    last = p
    if (tty) printf "\r  building: %3d%%", p
    else if (p >= step) { printf "  building: %d%%\n", p; while (step <= p) step += 25 }
    fflush()
  }
  BEGIN { last = -1; step = 0 }
  match($0, /^\[ *[0-9]+%\]/) { show(substr($0, RSTART + 1, RLENGTH - 3) + 0) }
  match($0, /^\[[0-9]+\/[0-9]+\]/) { split(substr($0, 2, RLENGTH - 2), n, "/"); show(int(100 * n[1] / n[2])) }
  END { if (tty && last >= 0) printf "\n" }
' >&2 || status=$?
if [ "$status" -ne 0 ]; then
  echo "The build failed; the end of its log ($log):" >&2
  tail -n 40 "$log" >&2
  exit "$status"
fi
