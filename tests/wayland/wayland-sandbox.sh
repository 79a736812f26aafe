#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs a command under a private Wayland compositor (sway, headless and
# drawn by the CPU), and stops it afterwards, whatever the command did.
#
#   wayland-sandbox.sh [--output WxH] -- COMMAND [ARGS...]
#
# The command sees XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK (swaymsg's
# socket), and no DISPLAY: an X server reached by accident would hide a
# program that fell back to X11. The compositor floats every window at the
# size it asks for, as a stacking desktop does, and has no XWayland.
#
# sway refuses to run as root. Run by root (as on CI), it runs as the
# unprivileged user "nobody" in a runtime folder that user owns; root's
# clients reach its sockets all the same.
# Exit status: the command's.
set -u

output=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "wayland-sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "wayland-sandbox: no command given" >&2; exit 2; }
command -v sway >/dev/null 2>&1 || { echo "wayland-sandbox: sway is not installed" >&2; exit 1; }

# The reaper (tests/support/reaper.sh); a copy of this script run from
# elsewhere names it in LINEDRAW_REAPER_SH.
reaper=${LINEDRAW_REAPER_SH:-$(dirname "$0")/../support/reaper.sh}
[ -r "$reaper" ] || { echo "wayland-sandbox: $reaper is missing" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/wayland-sandbox.XXXXXX")
# Everything started from here on carries the folder's name in its
# environment, and ends with the sandbox however the sandbox ends: the
# reaper ends it in the cleanup below, and watches, in a session of its own,
# for this script killed before it could clean up.
export LINEDRAW_SANDBOX="$dir"
env -u LINEDRAW_SANDBOX setsid sh "$reaper" watch $$ "$dir" </dev/null >/dev/null 2>&1 &
runtime="$dir/runtime"
mkdir -m 700 "$runtime"
sway_pid=
cleanup() {
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  env -u LINEDRAW_SANDBOX sh "$reaper" end "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A cursor theme whose every cursor is one transparent pixel. Without a
# cursor plane (headless) the compositor draws the pointer into the frames
# that screenshots copy: it would be in them wherever it rests.
cursors="$dir/icons/blank/cursors"
mkdir -p "$cursors"
# An Xcursor file: its header, one table entry, one 1 x 1 image (nominal
# size 24) of a transparent pixel.
printf 'Xcur\020\000\000\000\000\000\001\000\001\000\000\000' >"$cursors/left_ptr"
printf '\002\000\375\377\030\000\000\000\034\000\000\000' >>"$cursors/left_ptr"
printf '\044\000\000\000\002\000\375\377\030\000\000\000\001\000\000\000' >>"$cursors/left_ptr"
printf '\001\000\000\000\001\000\000\000' >>"$cursors/left_ptr"
printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >>"$cursors/left_ptr"
for name in default arrow top_left_arrow pointer hand1 hand2 text xterm; do
  ln -s left_ptr "$cursors/$name"
done
chmod -R a+rX "$dir/icons"

cat >"$dir/config" <<CONFIG
xwayland disable
output * mode $output position 0 0
for_window [title=".*"] floating enable
focus_follows_mouse no
seat * xcursor_theme blank 24
CONFIG

as_user=
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$runtime"
  chmod 755 "$dir"
  as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env --"
fi
# Its own configuration and nobody's home: the stock settings, nobody's own.
# The sandbox's name passed on by hand, as setpriv clears the environment.
# shellcheck disable=SC2086
$as_user env LINEDRAW_SANDBOX="$dir" HOME="$dir" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin \
  XCURSOR_PATH="$dir/icons" XCURSOR_THEME=blank \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$dir/config" >"$dir/sway.log" 2>&1 &
sway_pid=$!

# Up once its IPC socket answers (the Wayland socket is made before it).
i=0
while :; do
  sock=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -1)
  if [ -n "$sock" ] && swaymsg -s "$sock" -t get_version >/dev/null 2>&1; then
    break
  fi
  i=$((i + 1))
  if [ $i -gt 400 ] || ! kill -0 "$sway_pid" 2>/dev/null; then
    echo "wayland-sandbox: sway did not start:" >&2; cat "$dir/sway.log" >&2; exit 1
  fi
  sleep 0.05
done
wayland=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -1)

unset DISPLAY
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="${wayland##*/}" SWAYSOCK="$sock"
# The program's own cursors from the same theme.
export XCURSOR_PATH="$dir/icons" XCURSOR_THEME=blank
# In the background, waited for: a signal ends the wait at once, and the
# trap's cleanup ends the command with the rest (in the foreground the trap
# would wait for the command to end first). Its standard input is kept.
exec 3<&0
"$@" 0<&3 3<&- &
wait $!
