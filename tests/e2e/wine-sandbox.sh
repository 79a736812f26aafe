#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs a command inside a private X screen (Xvfb) and a private Wine prefix,
# and removes both afterwards, whatever the command did.
#
#   wine-sandbox.sh [--wine LOADER] [--screen WxH] -- COMMAND [ARGS...]
#
# The command sees DISPLAY, WINEPREFIX, WINEARCH, WINESERVER and E2E_WINE (the
# loader to start Windows programs with). The prefix makes Wine run plain
# programs on a virtual desktop the size of the X screen, so that Win32 screen
# coordinates are screenshot pixels, and turns off the crash dialog, which
# would otherwise block a crashed program for ever.
#
# Exit status: the command's; 77 when the loader cannot run on this machine
# (e.g. a 32-bit Wine on a kernel without 32-bit support), said in one line.
set -u

loader=/usr/lib/wine/wine64
screen=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) loader=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "wine-sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "wine-sandbox: no command given" >&2; exit 2; }

# The private X server, shared with the other sandbox script. A copy of this
# script run from elsewhere (the benchmarks do that) names the file in
# LINEDRAW_XVFB_SH.
# shellcheck source=SCRIPTDIR/../support/xvfb.sh
. "${LINEDRAW_XVFB_SH:-$(dirname "$0")/../support/xvfb.sh}"

for tool in Xvfb "$loader"; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "wine-sandbox: CANNOT RUN: $tool is not installed" >&2; exit 77; }
done

# A 32-bit loader needs a machine that runs 32-bit x86 programs, natively or
# through a new enough qemu-user (the install step sets that up). Asking the
# loader for its version proves nothing: it answers even where it cannot map
# its address space.
if [ "$(head -c 5 "$(command -v "$loader")" | od -An -tx1 | tr -d ' \n')" = 7f454c4601 ] &&
   ! "${LINEDRAW_SETUP_I386:-$(dirname "$0")/../../scripts/setup-i386.sh}" --check; then
  echo "wine-sandbox: CANNOT RUN: '$loader' is a 32-bit program and this machine runs none" \
       "(scripts/setup-i386.sh sets that up); its end-to-end tests were NOT run" >&2
  exit 77
fi

wine_fonts=/usr/share/wine/fonts
[ -f "$wine_fonts/marlett.ttf" ] || {
  echo "wine-sandbox: $wine_fonts/marlett.ttf is missing (Debian package fonts-wine)" >&2; exit 1; }

case "$(basename "$loader")" in
  wine64*) arch=win64 ;;
  *) arch=win32 ;;
esac

# The reaper (tests/support/reaper.sh); a copy of this script run from
# elsewhere names it in LINEDRAW_REAPER_SH.
reaper=${LINEDRAW_REAPER_SH:-$(dirname "$0")/../support/reaper.sh}
[ -r "$reaper" ] || { echo "wine-sandbox: $reaper is missing" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-sandbox.XXXXXX")
# Wine makes its server's folder (wine-XXXXXX) in TMPDIR and leaves it
# behind: in the sandbox's folder, it goes with it.
export TMPDIR="$dir"
# Everything started from here on carries the folder's name in its
# environment, and ends with the sandbox however the sandbox ends: the
# reaper ends it in the cleanup below, and watches, in a session of its own,
# for this script killed before it could clean up.
export LINEDRAW_SANDBOX="$dir"
env -u LINEDRAW_SANDBOX setsid sh "$reaper" watch $$ "$dir" </dev/null >/dev/null 2>&1 &
export WINEPREFIX="$dir/prefix" WINEARCH=$arch WINEDEBUG=-all E2E_WINE=$loader
# No Mono or Gecko: nothing here needs them and their installers would prompt.
# No menu builder: it would copy every Start-menu shortcut that a program
# makes in the prefix into the real home's desktop menu.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
server="$(dirname "$(command -v "$loader")")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver || echo wineserver)
export WINESERVER=$server

cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  xvfb_stop
  env -u LINEDRAW_SANDBOX sh "$reaper" end "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

xvfb_start wine-sandbox "$dir" "$screen"

if ! "$loader" wineboot -i >"$dir/wineboot.log" 2>&1; then
  echo "wine-sandbox: wineboot failed:" >&2; cat "$dir/wineboot.log" >&2; exit 1
fi
# Wine's own fonts (Debian's fonts-wine: Marlett, which draws the caption
# buttons, Tahoma, the bitmap system fonts) are in its data folder, but
# Debian's Wine 8 looks for them at "<data folder>\../fonts", a name with a
# '/' in it that its file layer refuses as invalid, and so it finds none of
# them: the caption buttons come out as the letters "0 1 r". A prefix's own
# Fonts folder is always searched, so the fonts are linked there.
for font in "$wine_fonts"/*; do
  ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done
cat >"$dir/settings.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="$screen"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
"$loader" regedit "$dir/settings.reg" >/dev/null 2>&1
# The desktop that wineboot started was made before these settings and is
# no virtual desktop: stop everything, and start the prefix again below.
"$WINESERVER" -k >/dev/null 2>&1
"$WINESERVER" -w >/dev/null 2>&1
# One server for the whole run, rather than one that stops a few seconds
# after the last program and has to start again under the next.
"$WINESERVER" -p
# Services and the desktop come up now, writing to the log: whatever starts
# them passes its output on to them, and they outlive it.
if ! "$loader" wineboot >>"$dir/wineboot.log" 2>&1; then
  echo "wine-sandbox: wineboot failed:" >&2; cat "$dir/wineboot.log" >&2; exit 1
fi

# In the background, waited for: a signal ends the wait at once, and the
# trap's cleanup ends the command with the rest (in the foreground the trap
# would wait for the command to end first). Its standard input is kept.
exec 3<&0
"$@" 0<&3 3<&- &
wait $!
