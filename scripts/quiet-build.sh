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

# Make prints "[ 42%] ...", Ninja "[12/40] ...": both become a percentage.
# Cross builds run a nested build of the host tools whose own count starts
# again from 0, so only a higher figure is shown. Read line by line in the
# shell: awk would wait for a block of input before it showed anything.
show_progress() {
  local line p last=-1 step=0
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      p=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      p=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
    else
      continue
    fi
    ((p > last)) || continue
    last=$p
    if [ "$tty" = 1 ]; then
      printf '\r  building: %3d%%' "$p"
    elif ((p >= step)); then
      printf '  building: %d%%\n' "$p"
      while ((step <= p)); do step=$((step + 25)); done
    fi
  done
  if [ "$tty" = 1 ] && ((last >= 0)); then printf '\n'; fi
}

status=0
cmake --build "$tree" -j "$(nproc)" --target "$@" 2>&1 | tee "$log" | show_progress >&2 || status=$?
if [ "$status" -ne 0 ]; then
  echo "The build failed; the end of its log ($log):" >&2
  tail -n 40 "$log" >&2
  exit "$status"
fi
