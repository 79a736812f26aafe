#!/usr/bin/env bash
# Installs the Debian packages linedraw needs, only those that are missing.
#   install-deps.sh run    what running the program needs
#   install-deps.sh test   what building everything and running every test needs
set -euo pipefail

purpose=${1:-test}

run_pkgs=(cmake make g++ g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686
          binutils-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils fonts-wine
          python3 python3-pil)
test_pkgs=("${run_pkgs[@]}" libgtest-dev python3-pefile icoutils clang libclang-rt-14-dev)
# Wine's 32-bit half, for running the 32-bit executable where the kernel can.
i386_pkgs=(wine32:i386)

case "$purpose" in
  run) wanted=("${run_pkgs[@]}" "${i386_pkgs[@]}") ;;
  test) wanted=("${test_pkgs[@]}" "${i386_pkgs[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  echo "linedraw needs these packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
