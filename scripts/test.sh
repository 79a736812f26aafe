#!/usr/bin/env bash
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Builds linedraw from nothing and runs every test: the host build (the
# program on the headless screen, the form stream, the form tool), the native
# X11 build (end-to-end on a private X screen), both again under
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan build), the web
# build (end-to-end in Chromium, WebKit and Firefox), the 32-bit and 64-bit Windows
# executables (static checks, and end-to-end under Wine where this machine
# can run them), and the form reader's fuzz replay.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc)
# LINEDRAW_PRESETS chooses fewer (the Debian 13 pass runs four of them).
read -ra presets <<<"${LINEDRAW_PRESETS:-host x11 asan web win32 win64 fuzz}"
for preset in "${presets[@]}"; do
  if ! grep -q "\"name\": \"$preset\"" CMakePresets.json; then continue; fi
  rm -rf "build/$preset"
  cmake --preset "$preset" >/dev/null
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
