#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Installs the Debian packages linedraw needs, only those that are missing.
#   install-deps.sh run     what running the program needs
#   install-deps.sh native  what building and running the native program (Wayland
#                           and X11) needs
#   install-deps.sh web     what building the web page and running it in Chromium needs
#   install-deps.sh test    what building everything and running every test needs
#                           (the web suite in Chromium, WebKit and Firefox too)
# Then, except for the native build, it makes sure 32-bit programs run here
# (setup-i386.sh), since the product is the 32-bit executable and Wine's
# 32-bit loader is a 32-bit Linux program.
set -euo pipefail
here=$(dirname "$0")

purpose=${1:-test}

run_pkgs=(cmake make g++ g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686
          binutils-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils fonts-wine
          python3 python3-pil)
# The native X11 build: Xlib and Xft with fontconfig, a font, no toolkit;
# Pillow for its icon and the icon theme's PNGs; a private screen for running
# it without a display.
native_pkgs=(cmake make g++ pkg-config python3 python3-pil libx11-dev libxft-dev
             libfontconfig-dev fonts-dejavu-core xvfb openbox xdotool imagemagick x11-utils)
# The native build finds the monitors through RandR, to centre a window
# without an owner on one of them, and is on the desktop's accessibility bus
# through ATK and its AT-SPI bridge; libdbus asks the session bus whether
# assistive technology is on.
native_pkgs+=(libxrandr-dev libatk1.0-dev libatk-bridge2.0-dev libdbus-1-dev)
# The same program is native on Wayland too: libwayland-client, with
# wayland-scanner (libwayland-bin) making the protocols' glue from
# wayland-protocols' XML; xkbcommon for the keymap; FreeType with fontconfig
# for the captions; libdecor and its cairo plugin for the window's frame
# where the compositor draws none.
native_pkgs+=(libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libfreetype-dev
              libdecor-0-dev libdecor-0-plugin-1-cairo)
# The web build: Emscripten (its LLVM brings llvm-objcopy, which adds the
# resources to the module), Pillow for the icon, and headless Chromium driven
# by Selenium for running it without a display and for its tests.
web_pkgs=(cmake make python3 python3-pil emscripten chromium chromium-driver python3-selenium)
# The web build minifies the page's loader with Closure Compiler, an npm
# package (below): npm, where Node.js did not bring it.
command -v npm >/dev/null || web_pkgs+=(npm)
# The web suite runs in two more engines: WebKitGTK (its WebDriver, and the
# MiniBrowser that libwebkit2gtk-4.1-0 installs, on an Xvfb screen) and
# Firefox over WebDriver BiDi (a websocket client).
web_test_pkgs=(webkit2gtk-driver libwebkit2gtk-4.1-0 xvfb firefox-esr python3-websocket)
# clang with its sanitizer runtimes builds the fuzzer and the sanitized
# build; llvm puts llvm-symbolizer on PATH, which names the functions in
# their reports. The ZIP package and the native build's Debian package are
# made reproducible with strip-nondeterminism (dpkg-shlibdeps computes the
# package's dependencies); a difference between two builds is explained by
# diffoscope, which reads PE images through objdump, ZIPs through zipinfo and
# zipnote, and shows other bytes with xxd. The desktop entry and metainfo
# have validators.
test_pkgs=("${run_pkgs[@]}" "${native_pkgs[@]}" "${web_pkgs[@]}" "${web_test_pkgs[@]}"
           libgtest-dev python3-pefile
           icoutils clang libclang-rt-dev llvm python3-xlib python3-pyelftools
           strip-nondeterminism diffoscope-minimal binutils unzip zip xxd dpkg-dev
           desktop-file-utils appstream)
# The 32-bit build's MSI is made by wixl and made reproducible with Python's
# olefile; its tests read it with msitools' msiinfo.
test_pkgs+=(wixl msitools python3-olefile)
# Every file's licence is checked with reuse (a host test), which asks git
# what the tree ignores (npm's folders, builds); the C and C++ sources'
# layout is checked with clang-format 14.0 from npm (below).
test_pkgs+=(reuse git)
# The native build's package tests: lintian on the .deb, groff and man
# rendering the manual page, and the menu entry started as a desktop starts
# it (gtk-launch, gio launch).
test_pkgs+=(lintian groff-base man-db libgtk-3-bin libglib2.0-bin)
# hardening-check reads the protections the native build's flags put into
# its machine code.
test_pkgs+=(devscripts)
# The native build's tests watch the program's writes to the X server
# (strace), give their screen two monitors (xrandr), and meet the program as
# a screen reader does: over AT-SPI (the bus's launcher and registry, the
# Python client) in a D-Bus session of their own.
x11_test_pkgs=(strace x11-xserver-utils at-spi2-core python3-pyatspi dbus)
test_pkgs+=("${x11_test_pkgs[@]}")
# The Wayland suite runs the program under a private headless compositor
# (sway, run as an unprivileged user through setpriv), takes its screenshots
# with grim, and reads the program's socket queues with ss to know when it
# has handled its input.
wayland_test_pkgs=(sway grim iproute2 util-linux)
test_pkgs+=("${wayland_test_pkgs[@]}")
# The Debian 13 pass (scripts/test-debian13.sh) makes its Debian 13 root with
# mmdebstrap and copies the tree into it with rsync.
test_pkgs+=(mmdebstrap rsync)
# npm, for the tests' npm packages (below), where Node.js did not bring it.
command -v npm >/dev/null || test_pkgs+=(npm)
# Wine's 32-bit half, for running the 32-bit executable where the kernel can.
i386_pkgs=(wine32:i386)

i386=yes
case "$purpose" in
  run) wanted=("${run_pkgs[@]}" "${i386_pkgs[@]}") ;;
  native) wanted=("${native_pkgs[@]}"); i386= ;;
  web) wanted=("${web_pkgs[@]}"); i386= ;;
  test) wanted=("${test_pkgs[@]}" "${i386_pkgs[@]}") ;;
  *) echo "usage: $0 run|native|web|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm's packages, each folder's pinned by its lock file and installed beside
# it (scripts/npm-ci.sh): Closure Compiler, which minifies the web page's
# loader, for building the page; and axe-core, which the web suite runs in
# the page, and clang-format, one version on every Debian release, for the
# tests.
npm_packages() {
  local web="$here/../components/backends/web/closure" axe="$here/../tests/web/axe"
  local format="$here/../tools/clang-format"
  case "$purpose" in
    web) "$here/npm-ci.sh" "$web" ;;
    test) "$here/npm-ci.sh" "$web" "$axe" "$format" ;;
  esac
}
finish() {
  npm_packages
  if [ -n "$i386" ]; then exec "$here/setup-i386.sh"; fi
  exit 0
}
[ ${#missing[@]} -eq 0 ] && finish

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
if [ -n "$i386" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt run to finish rather than failing on its lock.
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
finish
