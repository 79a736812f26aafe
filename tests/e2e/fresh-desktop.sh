#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs a command the way a new user meets the program: a home folder of its
# own, empty, and a private X screen (Xvfb) as the display, with no window
# manager. Removes both afterwards, with whatever Wine left running under
# that home.
#
#   fresh-desktop.sh [--screen WxH] -- COMMAND [ARGS...]
#
# The command sees HOME and DISPLAY.
set -u

screen=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "fresh-desktop: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "fresh-desktop: no command given" >&2; exit 2; }

# shellcheck source=SCRIPTDIR/../support/xvfb.sh
. "$(dirname "$0")/../support/xvfb.sh"

command -v Xvfb >/dev/null 2>&1 || {
  echo "fresh-desktop: CANNOT RUN: Xvfb is not installed" >&2; exit 77; }

# The reaper (tests/support/reaper.sh); a copy of this script run from
# elsewhere names it in LINEDRAW_REAPER_SH.
reaper=${LINEDRAW_REAPER_SH:-$(dirname "$0")/../support/reaper.sh}
[ -r "$reaper" ] || { echo "fresh-desktop: $reaper is missing" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/fresh-desktop.XXXXXX")
# Everything started from here on carries the folder's name in its
# environment, and ends with the sandbox however the sandbox ends: the
# reaper ends it in the cleanup below, and watches, in a session of its own,
# for this script killed before it could clean up.
export LINEDRAW_SANDBOX="$dir"
env -u LINEDRAW_SANDBOX setsid sh "$reaper" watch $$ "$dir" </dev/null >/dev/null 2>&1 &
export HOME="$dir/home"
mkdir "$HOME"

cleanup() {
  # Every prefix the command made under the home: its server and programs.
  for prefix in "$HOME"/.local/share/linedraw/wine-*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -w >/dev/null 2>&1
  done
  xvfb_stop
  env -u LINEDRAW_SANDBOX sh "$reaper" end "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

xvfb_start fresh-desktop "$dir" "$screen"
# In the background, waited for: a signal ends the wait at once, and the
# trap's cleanup ends the command with the rest (in the foreground the trap
# would wait for the command to end first). Its standard input is kept.
exec 3<&0
"$@" 0<&3 3<&- &
wait $!
