#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs linedraw's suites on Debian 13 from a Debian 12 machine: in a Debian 13
# root of its own (a chroot), made with mmdebstrap from this machine's own
# Debian source and kept between runs, it installs what the tests need
# (scripts/install-deps.sh test) and runs scripts/test.sh for the builds below.
# Run it as root:
#
#   scripts/test-debian13.sh            the Debian 13 pass
#   scripts/test-debian13.sh --shell    a shell in the root, its mounts in place
#   scripts/test-debian13.sh -- CMD...  one command there, in the tree's copy
#
# LINEDRAW_DEBIAN13_ROOT names the root's folder (/var/cache/linedraw/trixie);
# delete it to have it made anew. On Debian 13 itself there is nothing to do:
# scripts/test.sh is the pass there.
set -euo pipefail
cd "$(dirname "$0")/.."

root=${LINEDRAW_DEBIAN13_ROOT:-/var/cache/linedraw/trixie}
suite=trixie
# The builds whose suites run in the root: the host build, the native program
# (X11 and Wayland), the web page and the 32-bit product. The sanitized build,
# the 64-bit Windows build and the fuzz replay test the same sources with the
# same tools and run on Debian 12 only, to keep the run short.
presets=${LINEDRAW_DEBIAN13_PRESETS:-host linux web win32}

say() { echo "test-debian13: $*" >&2; }

if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = "$suite" ]; then
  say "this machine runs Debian 13 itself: scripts/test.sh is the pass here"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  say "making and entering the Debian 13 root needs root; run this as root"
  exit 1
fi
for tool in mmdebstrap rsync; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/install-deps.sh test installs it)"; exit 1; }
done

# This machine's own Debian source: the URI of its release's suite and that
# of its security suite, as apt has them.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
uri_of() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v rel="$1" '$2 == rel { print $1; exit }'
}
main_uri=$(uri_of "$codename")
security_uri=$(uri_of "$codename-security")
[ -n "$main_uri" ] || { say "no apt source for '$codename' here to take Debian 13 from"; exit 1; }
sources=("deb $main_uri $suite main" "deb $main_uri $suite-updates main")
[ -n "$security_uri" ] && sources+=("deb $security_uri $suite-security main")

# The root is kept while it was made from the same sources; a root left
# half-made (no stamp) is made again.
stamp="$root/etc/linedraw-root"
made_from=$(printf '%s\n' "mmdebstrap --variant=apt $suite" "${sources[@]}")
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$made_from" ]; then
  say "making the Debian 13 root in $root from $main_uri (mmdebstrap, a minute or two)"
  rm -rf "$root.new"
  mkdir -p "$(dirname "$root")"
  mmdebstrap --variant=apt --components=main "$suite" "$root.new" "${sources[@]}" >&2
  # The root is a cache, made again whenever in doubt: dpkg need not sync
  # each file it writes, nor man-db index the manual pages of a thousand
  # packages (the tests read theirs by path).
  echo force-unsafe-io >"$root.new/etc/dpkg/dpkg.cfg.d/linedraw-unsafe-io"
  # binfmt_misc is the kernel's, shared with this machine: packages
  # installed in the root (python3.13, llvm's runtime, qemu-user) must not
  # register their handlers there. The machine's own i386 handler (its
  # qemu-user, opened at registration) runs the root's 32-bit programs.
  chroot "$root.new" dpkg-divert --quiet --local --rename --add /usr/sbin/update-binfmts
  printf '#!/bin/sh\n# The Debian 13 root leaves binfmt_misc to the machine.\nexit 0\n' \
    >"$root.new/usr/sbin/update-binfmts"
  chmod 755 "$root.new/usr/sbin/update-binfmts"
  echo 'man-db man-db/auto-update boolean false' | chroot "$root.new" debconf-set-selections
  printf '%s\n' "$made_from" >"$root.new/etc/linedraw-root"
  rm -rf "$root"
  mv "$root.new" "$root"
else
  say "using the Debian 13 root in $root"
fi

# The root trusts the certificate authorities this machine trusts: its bundle
# and any file a CA variable of the environment names, joined into one file
# that the same variables name inside (npm, for one, fails on a proxy's
# certificate otherwise).
ca_vars=(NODE_EXTRA_CA_CERTS SSL_CERT_FILE CURL_CA_BUNDLE REQUESTS_CA_BUNDLE GIT_SSL_CAINFO PIP_CERT
         AWS_CA_BUNDLE HTTPLIB2_CA_CERTS NIX_SSL_CERT_FILE GRPC_DEFAULT_SSL_ROOTS_FILE_PATH)
ca_inside=/etc/linedraw-machine-ca.pem
ca_files=(/etc/ssl/certs/ca-certificates.crt)
for var in "${ca_vars[@]}"; do
  [ -n "${!var:-}" ] && ca_files+=("${!var}")
done
: >"$root$ca_inside"
for f in $(printf '%s\n' "${ca_files[@]}" | sort -u); do
  [ -f "$f" ] && cat "$f" >>"$root$ca_inside"
done
env_inside=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
            "CI=${CI:-}" DEBIAN_FRONTEND=noninteractive
            "LINEDRAW_PRESETS=$presets")
for var in "${ca_vars[@]}"; do
  case "$var" in
    NODE_EXTRA_CA_CERTS | SSL_CERT_FILE) env_inside+=("$var=$ca_inside") ;;
    *) [ -n "${!var:-}" ] && env_inside+=("$var=$ca_inside") ;;
  esac
done
# apt verifies its sources through the same authorities.
printf 'Acquire::https::CAInfo "%s";\n' "$ca_inside" >"$root/etc/apt/apt.conf.d/50linedraw-ca"

# The tree, without this machine's builds and npm folders (the root keeps its
# own between runs).
tree=/root/linedraw
mkdir -p "$root$tree"
rsync -a --delete --exclude=/build/ --exclude=node_modules/ ./ "$root$tree/"

# The kernel's file systems, bound in for the run and taken out again however
# it ends (each made a slave first, so that unmounting them here leaves the
# machine's own in place).
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" || true; done
}
trap unmount_all EXIT
for fs in proc sys dev; do
  if ! mountpoint -q "$root/$fs"; then
    mount --rbind "/$fs" "$root/$fs"
    mount --make-rslave "$root/$fs"
    mounted+=("$root/$fs")
  fi
done
# A clean /run and /tmp of the root's own, as a booted system has.
for fs in run tmp; do
  mountpoint -q "$root/$fs" || { mount -t tmpfs -o mode=1777 "$fs" "$root/$fs"; mounted+=("$root/$fs"); }
done
# Name look-ups, as this machine makes them.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

inside() { chroot "$root" /usr/bin/env -i "${env_inside[@]}" "$@"; }
case "${1:-}" in
  --shell) inside bash -c "cd $tree && exec bash -i"; exit ;;
  --) shift; inside bash -c 'cd "$0" && exec "$@"' "$tree" "$@"; exit ;;
esac

say "Debian $(cat "$root/etc/debian_version") in $root: the suites of the $presets builds"
inside bash -c "cd $tree && exec scripts/test.sh"
