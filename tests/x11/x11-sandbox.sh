#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs a command on a private X screen (Xvfb) with a window manager
# (openbox), and stops both afterwards, whatever the command did.
#
#   x11-sandbox.sh [--screen WxH] [--no-wm] -- COMMAND [ARGS...]
#
# The command sees DISPLAY. The window manager gives the program what a
# desktop gives it: a frame with decorations, placement from the size hints,
# the keyboard focus for new windows, and closing through WM_DELETE_WINDOW.
# Exit status: the command's.
set -u

screen=1024x768
wm=openbox
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --no-wm) wm=; shift ;;
    --) shift; break ;;
    *) echo "x11-sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "x11-sandbox: no command given" >&2; exit 2; }

# The private X server, shared with the other sandbox script. A copy of this
# script run from elsewhere (the benchmarks do that) names the file in
# LINEDRAW_XVFB_SH.
# shellcheck source=SCRIPTDIR/../support/xvfb.sh
. "${LINEDRAW_XVFB_SH:-$(dirname "$0")/../support/xvfb.sh}"

for tool in Xvfb $wm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "x11-sandbox: $tool is not installed" >&2; exit 1; }
done

# The reaper (tests/support/reaper.sh); a copy of this script run from
# elsewhere names it in LINEDRAW_REAPER_SH.
reaper=${LINEDRAW_REAPER_SH:-$(dirname "$0")/../support/reaper.sh}
[ -r "$reaper" ] || { echo "x11-sandbox: $reaper is missing" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/x11-sandbox.XXXXXX")
# Everything started from here on carries the folder's name in its
# environment, and ends with the sandbox however the sandbox ends: the
# reaper ends it in the cleanup below, and watches, in a session of its own,
# for this script killed before it could clean up.
export LINEDRAW_SANDBOX="$dir"
env -u LINEDRAW_SANDBOX setsid sh "$reaper" watch $$ "$dir" </dev/null >/dev/null 2>&1 &
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  xvfb_stop
  env -u LINEDRAW_SANDBOX sh "$reaper" end "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

xvfb_start x11-sandbox "$dir" "$screen"

if [ -n "$wm" ]; then
  # Its own configuration directory: the stock settings, nobody's own.
  XDG_CONFIG_HOME="$dir/config" openbox --sm-disable >"$dir/wm.log" 2>&1 &
  wm_pid=$!
  # Up once it announces itself on the root window (EWMH).
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    if [ $i -gt 400 ] || ! kill -0 "$wm_pid" 2>/dev/null; then
      echo "x11-sandbox: the window manager did not start:" >&2; cat "$dir/wm.log" >&2; exit 1
    fi
    sleep 0.05
  done
fi

# In the background, waited for: a signal ends the wait at once, and the
# trap's cleanup ends the command with the rest (in the foreground the trap
# would wait for the command to end first). Its standard input is kept.
exec 3<&0
"$@" 0<&3 3<&- &
wait $!
