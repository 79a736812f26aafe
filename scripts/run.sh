#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs linedraw: builds the Windows executable if needed and starts it under
# Wine. With a display the window opens there; without one, a private virtual
# screen is started, the button is pressed, and the path of a screenshot PNG
# is printed.
#
#   run.sh            the product: the Windows program under Wine
#   run.sh --native   the same program built natively for Linux (preset x11):
#                     on a Wayland session it runs on Wayland, on an X session
#                     on X11; without either, its screenshot is taken on a
#                     private X screen
#   run.sh --web      the same program as a web page (preset web), served on
#                     localhost; without a display, pressed in headless Chromium
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--native" ]; then
  scripts/install-deps.sh native
  if [ ! -f build/x11/CMakeCache.txt ]; then
    cmake --preset x11 -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build --preset x11 -j "$(nproc)" >/dev/null
  exe="$PWD/build/x11/src/linedraw"
  if [ -n "${WAYLAND_DISPLAY:-}${DISPLAY:-}" ]; then
    # The program takes Wayland where the session offers it, X11 otherwise
    # (LINEDRAW_BACKEND=wayland or x11 forces one).
    exec "$exe"
  fi
  # No display: a private X screen with a window manager, one press, and a
  # screenshot of the window with its frame. So the screenshot shows the
  # X11 back end: Xvfb and openbox come with the native build's packages,
  # where a private Wayland compositor would need sway and a user to run it.
  out="$PWD/build/linedraw-native-screenshot.png"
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
  echo "$out"
  exit 0
elif [ "${1:-}" = "--web" ]; then
  scripts/install-deps.sh web
  if [ ! -f build/web/CMakeCache.txt ]; then
    cmake --preset web -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build --preset web -j "$(nproc)" >/dev/null
  # Selenium and Pillow are the system's (install-deps.sh); a python3
  # earlier on PATH may lack them.
  python=python3
  "$python" -c 'import selenium, PIL' 2>/dev/null || python=/usr/bin/python3
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # No display: headless Chromium, one press, a screenshot of the window.
    exec "$python" scripts/web-screenshot.py "$PWD/build/web" "$PWD/build/linedraw-web-screenshot.png"
  fi
  port=${LINEDRAW_WEB_PORT:-8000}
  url="http://127.0.0.1:$port/linedraw.html"
  echo "$url  (Ctrl+C stops the server)"
  # Compressed (gzip), as a web server would serve the site: web-serve.py.
  "$python" scripts/web-serve.py build/web "$port" >/dev/null 2>&1 &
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

# The product is the 32-bit build. The install step above has made 32-bit
# programs run here (through qemu-user where the kernel cannot run them);
# only a machine where that was impossible falls back to the same program
# built for 64-bit Windows, and says so.
if scripts/setup-i386.sh --check; then
  preset=win32 loader=/usr/lib/wine/wine arch=win32
else
  preset=win64 loader=/usr/lib/wine/wine64 arch=win64
  echo "This machine cannot run 32-bit programs: running the 64-bit build." >&2
fi

if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
exe="build/$preset/src/linedraw.exe"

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
    "$loader" wineboot -i
    "$(dirname "$loader")/wineserver" -w
  fi
  exec "$loader" "$exe"
fi

out="$PWD/build/linedraw-screenshot.png"
# The screenshot needs Pillow: the system's python3 has it (install-deps.sh),
# a python3 earlier on PATH may not.
python=python3
"$python" -c 'import PIL' 2>/dev/null || python=/usr/bin/python3
tests/e2e/wine-sandbox.sh --wine "$loader" -- \
  "$python" scripts/screenshot.py "$loader" "build/$preset/e2e_probe.exe" "$exe" "$out"
