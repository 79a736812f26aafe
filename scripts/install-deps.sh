#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Installs the Debian packages linedraw needs, only those that are missing.
#   install-deps.sh run     what running the program needs
#   install-deps.sh host    what the host build and its tests need (the fast
#                           loop of CONTRIBUTING.md)
#   install-deps.sh native  what building and running the native program (Wayland
#                           and X11) needs
#   install-deps.sh web     what building the web page and running it in Chromium needs
#   install-deps.sh test    what building everything and running every test needs
#                           (the web suite in Chromium, WebKit and Firefox too)
# Each build asks only for its own: the i386 architecture (for Wine's 32-bit
# half) only where the Windows program runs (run, test), and for the test
# command also the set-up of 32-bit programs (setup-i386.sh; run.sh calls it
# itself, to fall back to the 64-bit build where it cannot be done).
# As root it installs; otherwise through sudo, which may ask for a password
# on a terminal; with neither, it prints the commands to run as root.
set -euo pipefail
here=$(dirname "$0")

purpose=${1:-test}

# The host build: the headless back end, the form tool and the host tests
# (Google Test); its checks of the tree run reuse, git to list the tree's
# files, and the pinned clang-format from npm (below).
host_pkgs=(cmake make g++ libgtest-dev python3 git reuse)
command -v npm >/dev/null || host_pkgs+=(npm)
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
test_pkgs=("${host_pkgs[@]}" "${run_pkgs[@]}" "${native_pkgs[@]}" "${web_pkgs[@]}" "${web_test_pkgs[@]}"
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
# Its Desktop group runs under GNOME's and KDE's compositors too, each nested
# on a private X server (Xvfb, driven by xdotool, its windows read with
# xwininfo) in a D-Bus session of its own (dbus-run-session; gdbus drives
# KWin's scripting): mutter, and KWin with the Breeze decoration, without
# which it draws no title bars. Only the tests need them.
wayland_test_pkgs+=(mutter kwin-wayland kwin-style-breeze dbus libglib2.0-bin xvfb xdotool x11-utils)
test_pkgs+=("${wayland_test_pkgs[@]}")
# The Debian 13 pass (scripts/test-debian13.sh) makes its Debian 13 root with
# mmdebstrap and copies the tree into it with rsync.
test_pkgs+=(mmdebstrap rsync)
# npm, for the tests' npm packages (below), where Node.js did not bring it.
command -v npm >/dev/null || test_pkgs+=(npm)
# Wine's 32-bit half, for running the 32-bit executable where the kernel can.
i386_pkgs=(wine32:i386)

# What each build needs: its packages, whether Wine's 32-bit half (the i386
# architecture) is among them, and whether 32-bit programs must run here.
i386='' setup_32bit=''
case "$purpose" in
  host) wanted=("${host_pkgs[@]}") ;;
  run) wanted=("${run_pkgs[@]}" "${i386_pkgs[@]}"); i386=yes ;;
  native) wanted=("${native_pkgs[@]}") ;;
  web) wanted=("${web_pkgs[@]}") ;;
  test) wanted=("${test_pkgs[@]}" "${i386_pkgs[@]}"); i386=yes setup_32bit=yes ;;
  *) echo "usage: $0 host|run|native|web|test" >&2; exit 2 ;;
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
    host) "$here/npm-ci.sh" "$format" ;;
    web) "$here/npm-ci.sh" "$web" ;;
    test) "$here/npm-ci.sh" "$web" "$axe" "$format" ;;
  esac
}
finish() {
  npm_packages
  if [ -n "$setup_32bit" ]; then exec "$here/setup-i386.sh"; fi
  exit 0
}
[ ${#missing[@]} -eq 0 ] && finish

add_i386=
if [ -n "$i386" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=yes
fi
print_commands() {
  echo "linedraw needs these packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  local first=""
  [ -z "$add_i386" ] || first="dpkg --add-architecture i386 && "
  echo "  ${first}apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif ! command -v sudo >/dev/null; then
  print_commands
elif sudo -n true 2>/dev/null; then
  sudo=(sudo)
elif [ -t 0 ]; then
  # sudo asks for the password on the terminal, once, before anything runs.
  echo "Installing ${#missing[@]} packages needs root: sudo asks for your password." >&2
  sudo -v || print_commands
  sudo=(sudo)
else
  print_commands
fi

# apt's long output goes to a log, shown where it fails.
log=$(mktemp "${TMPDIR:-/tmp}/linedraw-install.XXXXXX")
echo "Installing ${#missing[@]} packages with apt-get (log: $log): ${missing[*]}" >&2
if [ -n "$add_i386" ]; then
  echo "  adding the i386 architecture, for Wine's 32-bit half" >&2
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt_get() {
  # Waits for another apt run to finish rather than failing on its lock.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" >>"$log" 2>&1 || {
    echo "apt-get $1 failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  }
}
echo "  apt-get update" >&2
apt_get update -q
echo "  apt-get install (downloads and unpacks; minutes the first time)" >&2
apt_get install -y -q --no-install-recommends "${missing[@]}"
echo "  installed" >&2
rm -f "$log"
finish
