#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs linedraw: builds the Windows executable if needed and starts it under
# Wine. With a display the window opens there; without one, a private virtual
# screen is started, the button is pressed, and the path of a screenshot PNG
# is printed. Each step says what it does in a line (the packages it
# installs, the build's percentage, Wine's first start, the page's address).
#
#   run.sh            the product: the Windows program under Wine
#   run.sh --native   the same program built natively for Linux (preset linux):
#                     on a Wayland session it runs on Wayland, on an X session
#                     on X11; without either, its screenshot is taken on a
#                     private X screen
#   run.sh --web      the same program as a web page (preset web), served on
#                     localhost; without a display, pressed in headless Chromium
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "run.sh: $*" >&2; }

# Builds PRESET's TARGETs and sets $tree to the tree it built them in. That
# is the preset's own tree where the test command or the build commands of
# the docs have set it up with its tests (only the targets are built there,
# its settings stay as they are); otherwise a tree of the run's own,
# build/run/PRESET, set up without the tests, so that nothing a run leaves
# behind changes what a later test or build command does.
build() {
  local preset=$1
  shift
  if grep -qsx 'BUILD_TESTING:BOOL=ON' "build/$preset/CMakeCache.txt"; then
    tree="build/$preset"
  else
    tree="build/run/$preset"
    if [ ! -f "$tree/CMakeCache.txt" ]; then
      say "setting up the $preset build in $tree"
      mkdir -p "$tree"
      cmake --preset "$preset" -B "$tree" -DBUILD_TESTING=OFF >"$tree/configure.log" 2>&1 || {
        say "setting up the build failed; the end of $tree/configure.log:"
        tail -n 40 "$tree/configure.log" >&2
        exit 1
      }
    fi
  fi
  say "building $* in $tree (log: $tree/build.log)"
  scripts/quiet-build.sh "$tree" "$@"
}

if [ "${1:-}" = "--native" ]; then
  scripts/install-deps.sh native
  build linux linedraw
  exe="$PWD/$tree/src/linedraw"
  if [ -n "${WAYLAND_DISPLAY:-}${DISPLAY:-}" ]; then
    # The program takes Wayland where the session offers it, X11 otherwise
    # (LINEDRAW_BACKEND=wayland or x11 forces one).
    say "starting $exe"
    exec "$exe"
  fi
  # No display: a private X screen with a window manager, one press, and a
  # screenshot of the window with its frame. So the screenshot shows the
  # X11 back end: Xvfb and openbox come with the native build's packages,
  # where a private Wayland compositor would need sway and a user to run it.
  out="$PWD/build/linedraw-native-screenshot.png"
  say "no display: pressing the button on a private X screen for a screenshot"
  tests/x11/x11-sandbox.sh -- sh -c '
    "$1" & pid=$!
    # Polled: xdotool search --sync does not see this window once it shows.
    wid= tries=0
    while [ -z "$wid" ] && [ $tries -lt 300 ] && kill -0 "$pid" 2>/dev/null; do
      wid=$(xdotool search --onlyvisible --name "^Form1\$" | head -1)
      [ -n "$wid" ] || sleep 0.1
      tries=$((tries + 1))
    done
    [ -n "$wid" ] || { echo "run.sh: the window did not show" >&2; kill "$pid"; exit 1; }
    xdotool key space
    sleep 0.5
    import -frame -window "$wid" "$2"
    xdotool key alt+F4
    wait "$pid"' sh "$exe" "$out"
  say "the screenshot is $out"
  echo "$out"
  exit 0
elif [ "${1:-}" = "--web" ]; then
  scripts/install-deps.sh web
  build web linedraw
  # Selenium and Pillow are the system's (install-deps.sh); a python3
  # earlier on PATH may lack them.
  python=python3
  "$python" -c 'import selenium, PIL' 2>/dev/null || python=/usr/bin/python3
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # No display: headless Chromium, one press, a screenshot of the window.
    say "no display: pressing the button in headless Chromium for a screenshot"
    exec "$python" scripts/web-screenshot.py "$PWD/$tree" "$PWD/build/linedraw-web-screenshot.png"
  fi
  port=${LINEDRAW_WEB_PORT:-8000}
  url="http://127.0.0.1:$port/linedraw.html"
  say "serving the page at $url (Ctrl+C stops the server)"
  echo "$url"
  # Compressed (gzip), as a web server would serve the site: web-serve.py.
  "$python" scripts/web-serve.py "$tree" "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null' EXIT INT TERM
  sleep 0.5
  # A browser is not started as root (Chromium would need its sandbox off).
  if [ "$(id -u)" -eq 0 ]; then
    echo "Open that address in a browser (none is started for root)."
  elif command -v xdg-open >/dev/null; then
    xdg-open "$url" >/dev/null 2>&1 || true
  elif command -v chromium >/dev/null; then
    chromium "$url" >/dev/null 2>&1 &
  fi
  wait "$server"
  exit 0
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--native | --web]" >&2
  exit 2
fi

scripts/install-deps.sh run

# The product is the 32-bit build, and Wine's 32-bit loader is a 32-bit
# Linux program: setup-i386.sh makes 32-bit programs run here (through
# qemu-user where the kernel runs none). Where that cannot be done (no root
# to install qemu-user, no source for a recent enough one), the same program
# built for 64-bit Windows runs instead, and the run says so.
if scripts/setup-i386.sh; then
  preset=win32 loader=/usr/lib/wine/wine arch=win32
else
  preset=win64 loader=/usr/lib/wine/wine64 arch=win64
  say "this machine cannot run 32-bit programs: running the 64-bit build instead"
fi

build "$preset" linedraw e2e_probe
exe="$tree/src/linedraw.exe"

if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX=${WINEPREFIX:-$HOME/.local/share/linedraw/wine-$arch} WINEARCH=$arch
  export WINEDEBUG=${WINEDEBUG:--all}
  # Wine makes the prefix's own folder, not the folders above it (a fresh
  # home has no ~/.local/share).
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A new prefix is made on its own, and everything its set-up started is
    # let end: a program started at once after it could meet the set-up's
    # desktop while that closes, and fail to make its window.
    say "starting Wine for the first time: making its prefix in $WINEPREFIX (a minute or so)"
    "$loader" wineboot -i
    "$(dirname "$loader")/wineserver" -w
  fi
  say "starting $exe under Wine"
  exec "$loader" "$exe"
fi

out="$PWD/build/linedraw-screenshot.png"
say "no display: pressing the button on a private screen under Wine for a screenshot"
# The screenshot needs Pillow: the system's python3 has it (install-deps.sh),
# a python3 earlier on PATH may not.
python=python3
"$python" -c 'import PIL' 2>/dev/null || python=/usr/bin/python3
tests/e2e/wine-sandbox.sh --wine "$loader" -- \
  "$python" scripts/screenshot.py "$loader" "$tree/e2e_probe.exe" "$exe" "$out"
say "the screenshot is $out"
