#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Makes 32-bit x86 Linux programs runnable here, so that Wine's 32-bit loader
# can start the 32-bit linedraw.exe. Some kernels (this project's CI machines
# among them) execute no 32-bit x86 code at all; there qemu-user, registered
# as the binfmt_misc handler of i386 ELF files, runs the Windows process while
# everything else stays native.
#
#   setup-i386.sh           set up what is missing (as root, or through sudo)
#   setup-i386.sh --check   only tell: status 0 when 32-bit programs run here
#
# The decision rests on running a tiny 32-bit program, not on asking Wine for
# its version: that answer comes even from a loader that cannot map its
# address space. qemu-user must be version 8 or newer; 7.2 ignores
# MAP_FIXED_NOREPLACE and Wine's 32-bit loader fails under it after minutes
# of mmap calls. Where the release's own qemu is older, it comes from the
# backports suite of the machine's own Debian source.
set -euo pipefail

min_qemu_major=8
handler=qemu-i386
# binfmt_misc match for an i386 ELF executable or shared object (the loader).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

say() { echo "setup-i386: $*" >&2; }

# A static 32-bit program that does nothing but exit with status 42, built
# with the host's binutils (which always know the i386 target).
probe_program() {
  local dir="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/linedraw"
  local exe="$dir/exit42-i386"
  if [ ! -x "$exe" ]; then
    mkdir -p "$dir"
    printf '%s\n' '.globl _start' '_start: movl $1, %eax' 'movl $42, %ebx' 'int $0x80' >"$dir/exit42.s"
    as --32 -o "$dir/exit42.o" "$dir/exit42.s" && ld -m elf_i386 -o "$exe" "$dir/exit42.o" ||
      { say "cannot build the 32-bit test program (binutils missing?)"; return 1; }
  fi
  echo "$exe"
}

runs_32bit() {
  local exe
  exe=$(probe_program) || return 1
  local status=0
  "$exe" 2>/dev/null || status=$?
  [ "$status" -eq 42 ]
}

# The interpreter of the enabled binfmt_misc entry that takes i386 ELF files,
# if any (none where the kernel runs them itself).
i386_interpreter() {
  local entry
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$entry" ] && grep -qx enabled "$entry" 2>/dev/null || continue
    grep -q '^magic 7f454c460101010000000000000000000200030' "$entry" || continue
    sed -n 's/^interpreter //p' "$entry"
    return 0
  done
  return 1
}

qemu_major() {  # "qemu-i386 version 10.0.2 (...)" -> 10
  "$1" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\)\..*/\1/p'
}

# 0 when 32-bit programs run, through a qemu that is new enough if through one.
usable() {
  runs_32bit || return 1
  local interp
  interp=$(i386_interpreter) || return 0
  case "$(basename "$interp")" in
    qemu-*) [ "$(qemu_major "$interp")" -ge "$min_qemu_major" ] 2>/dev/null ;;
    *) return 0 ;;
  esac
}

if [ "${1:-}" = --check ]; then
  usable
  exit
fi

usable && exit 0

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
backports_list=/etc/apt/sources.list.d/linedraw-backports.sources

print_commands() {
  say "this kernel runs no 32-bit x86 programs, and setting up qemu-user needs root. Run as root:"
  cat >&2 <<CMDS
  apt-get update
  apt-get install -y --no-install-recommends binfmt-support qemu-user   # version $min_qemu_major or newer; on Debian 12 add -t ${codename:-bookworm}-backports after enabling that suite
  update-binfmts --package linedraw --install $handler /usr/bin/qemu-i386 --magic '$magic' --mask '$mask' --credentials yes --fix-binary yes
CMDS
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
  say "this kernel runs no 32-bit x86 programs; setting up qemu-user needs root: sudo asks for your password"
  sudo -v || print_commands
  sudo=(sudo)
else
  print_commands
fi
export DEBIAN_FRONTEND=noninteractive
apt_get=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -q)

say "32-bit x86 programs do not run on this machine (its kernel has no 32-bit support);" \
    "setting up qemu-user $min_qemu_major or newer as the handler of i386 programs"

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null | sed -n 's/^\([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p'; }
installed=$(version_of qemu-user || true)
if [ -z "$installed" ] || [ "$installed" -lt "$min_qemu_major" ]; then
  "${apt_get[@]}" update >/dev/null
  candidate=$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: \([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p')
  target=()
  if [ -z "$candidate" ] || [ "$candidate" -lt "$min_qemu_major" ]; then
    # The release's own qemu is too old: take the backports suite from the
    # same Debian source the machine already uses.
    [ -n "$codename" ] || { say "cannot tell this Debian release's code name"; exit 1; }
    uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
          awk -v rel="$codename" '$2 == rel { print $1; exit }')
    [ -n "$uri" ] || { say "no apt source for '$codename' to take its backports suite from"; exit 1; }
    say "qemu-user ${candidate:-(none)} of '$codename' is too old; enabling $codename-backports from $uri ($backports_list)"
    printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$codename" | "${sudo[@]}" tee "$backports_list" >/dev/null
    "${apt_get[@]}" update >/dev/null
    target=(-t "$codename-backports")
  fi
  say "installing qemu-user and binfmt-support ${target[*]}"
  "${apt_get[@]}" install -y --no-install-recommends "${target[@]}" qemu-user binfmt-support >/dev/null
elif ! dpkg-query -W -f='${Status}' binfmt-support 2>/dev/null | grep -q 'install ok installed'; then
  say "installing binfmt-support"
  "${apt_get[@]}" install -y --no-install-recommends binfmt-support >/dev/null
fi
say "qemu-user $(qemu_major /usr/bin/qemu-i386) is installed"

# The registration lasts until the next boot; nothing here re-registers it at
# boot, so a known but disabled entry is enabled again.
if "${sudo[@]}" update-binfmts --display "$handler" >/dev/null 2>&1; then
  say "enabling the binfmt_misc handler '$handler'"
  "${sudo[@]}" update-binfmts --enable "$handler" || true
else
  say "registering /usr/bin/qemu-i386 as the binfmt_misc handler '$handler' of i386 ELF files (fix-binary)"
  "${sudo[@]}" update-binfmts --package linedraw --install "$handler" /usr/bin/qemu-i386 \
    --magic "$magic" --mask "$mask" --credentials yes --fix-binary yes
fi

if usable; then
  say "32-bit programs now run here (under $(i386_interpreter || echo 'the kernel'))"
else
  say "32-bit programs still do not run after the set-up; see the messages above"
  exit 1
fi
