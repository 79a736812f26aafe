#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Builds linedraw and runs every test: the host build (the program on the
# headless screen, the form stream, the form tool), the native Linux build
# (end-to-end on a private X screen and under a private Wayland compositor),
# the native and host suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan build), the web build (end-to-end in
# Chromium, WebKit and Firefox), the 32-bit and 64-bit Windows executables
# (static checks, and end-to-end under Wine where this machine can run them),
# and the form reader's fuzz replay.
#
#   test.sh           builds each preset's tree where it is (build/PRESET),
#                     so a second run rebuilds only what changed
#   test.sh --clean   deletes the trees first and builds from nothing
set -euo pipefail
cd "$(dirname "$0")/.."

clean=
case "${1:-}" in
  "") ;;
  --clean) clean=yes ;;
  *) echo "usage: $0 [--clean]" >&2; exit 2 ;;
esac

scripts/install-deps.sh test

jobs=$(nproc)
# LINEDRAW_PRESETS chooses fewer (the Debian 13 pass runs four of them).
read -ra presets <<<"${LINEDRAW_PRESETS:-host linux asan web win32 win64 fuzz}"
if [ -n "$clean" ]; then
  echo "=== building every preset from nothing (--clean) ==="
else
  echo "=== building every preset where its tree is: only what changed is rebuilt (--clean starts from nothing) ==="
fi
for preset in "${presets[@]}"; do
  if ! grep -q "\"name\": \"$preset\"" CMakePresets.json; then continue; fi
  [ -z "$clean" ] || rm -rf "build/$preset"
  # A tree someone set up with the tests off is set up again with them on.
  testing=()
  if grep -qsx 'BUILD_TESTING:BOOL=OFF' "build/$preset/CMakeCache.txt"; then testing=(-DBUILD_TESTING=ON); fi
  cmake --preset "$preset" "${testing[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

passed=0 failed=0 skipped=0 status=0
for preset in "${presets[@]}"; do
  [ -d "build/$preset" ] || continue
  echo "=== tests of the $preset build ==="
  log=$(mktemp)
  # The web groups mostly wait on their browsers (a screen settling, a
  # quiet period watched), using about a third of the CPUs at one group a
  # CPU: twice as many run side by side.
  test_jobs=$jobs
  [ "$preset" = web ] && test_jobs=$((jobs * 2))
  ctest --test-dir "build/$preset" --output-on-failure -j "$test_jobs" 2>&1 | tee "$log" || status=1
  # "100% tests passed, 0 tests failed out of 23"
  if summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1); then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    # Skipped tests count as neither: a test skips only when this machine
    # cannot run what it tests, and says why.
    skips=$(grep -cE '^[[:space:]]+[0-9]+ - .*\(Skipped\)' "$log" || true)
    passed=$((passed + total - bad - skips)) failed=$((failed + bad)) skipped=$((skipped + skips))
    if [ "$skips" -gt 0 ]; then
      echo "NOT RUN on this machine ($preset build):"
      grep -hE 'CANNOT RUN' "build/$preset/Testing/Temporary/LastTest.log" | sort -u || true
    fi
  else
    echo "no test summary from the $preset build" >&2
    status=1
  fi
  rm -f "$log"
done

echo
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && exit "$status" || exit 1
