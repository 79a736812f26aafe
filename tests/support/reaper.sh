#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Ends the processes a sandbox script started, however the script ended.
# The sandbox scripts (tests/e2e/wine-sandbox.sh, tests/e2e/fresh-desktop.sh,
# tests/x11/x11-sandbox.sh, tests/wayland/wayland-sandbox.sh) put
# LINEDRAW_SANDBOX=<their folder> in the environment of everything they
# start, which passes it on to everything it starts in turn; this ends
# every process that carries it.
#
#   reaper.sh end FOLDER          ends them now (the script's own cleanup)
#   reaper.sh watch PID FOLDER    once process PID has ended, ends them and
#                                 removes FOLDER
#
# The watch is for a script killed outright: ctest ends a test at its limit
# with SIGKILL, which no trap sees, and what the script started would run on
# with nobody to stop it. A process tree or group does not find them all:
# a server such as wineserver leaves both as it starts, and a test's
# program may be an orphan already.
#
# Run it without LINEDRAW_SANDBOX in its own environment (env -u), so that
# neither it nor the tools it runs are among the processes it ends.
set -u

# The processes whose environment names the sandbox `$1`, one pid a line.
# A process's environment as it was started is in /proc/PID/environ; a
# zombie's is empty.
carriers() {
  grep -lzxF "LINEDRAW_SANDBOX=$1" /proc/[0-9]*/environ 2>/dev/null |
    sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'
}

# SIGTERM first, so that the X server and the Wine server remove their
# sockets and locks; SIGKILL for what is left after 3 s. Repeated, as a
# process ended may have started another meanwhile.
end() {
  for signal in TERM KILL; do
    tries=0
    while pids=$(carriers "$1") && [ -n "$pids" ]; do
      if [ $((tries % 10)) -eq 0 ]; then
        # shellcheck disable=SC2086 # one pid a word
        kill -s "$signal" $pids 2>/dev/null
      fi
      tries=$((tries + 1))
      [ $tries -le 30 ] || break
      sleep 0.1
    done
    [ -n "$pids" ] || return 0
  done
  echo "reaper: processes of $1 still running: $pids" >&2
  return 1
}

case "${1:-}" in
  end)
    [ $# -eq 2 ] || { echo "reaper: usage: reaper.sh end FOLDER" >&2; exit 2; }
    end "$2"
    ;;
  watch)
    [ $# -eq 3 ] || { echo "reaper: usage: reaper.sh watch PID FOLDER" >&2; exit 2; }
    case "$3" in
      /?*) ;;
      *) echo "reaper: the folder must be an absolute path: $3" >&2; exit 2 ;;
    esac
    while kill -0 "$2" 2>/dev/null; do sleep 1; done
    end "$3"
    rm -rf "$3"
    ;;
  *)
    echo "reaper: usage: reaper.sh end FOLDER | reaper.sh watch PID FOLDER" >&2
    exit 2
    ;;
esac
