#!/usr/bin/env bash
# Runs linedraw: builds the Windows executable if needed and starts it under
# Wine. With a display the window opens there; without one, a private virtual
# screen is started, the button is pressed, and the path of a screenshot PNG
# is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run

# The 32-bit build where this machine can run 32-bit code, else the same
# program built for 64-bit Windows.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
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
  exec "$loader" "$exe"
fi

out="$PWD/build/linedraw-screenshot.png"
# The screenshot needs Pillow: the system's python3 has it (install-deps.sh),
# a python3 earlier on PATH may not.
python=python3
"$python" -c 'import PIL' 2>/dev/null || python=/usr/bin/python3
tests/e2e/wine-sandbox.sh --wine "$loader" -- "$python" scripts/screenshot.py "$loader" "$exe" "$out"
