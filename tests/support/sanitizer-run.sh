#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Runs a test command whose programs are sanitized, and fails it when any of
# them wrote a sanitizer report, whatever the command itself decided. An
# end-to-end suite starts the program as a child, often ends it with a kill
# and reads its standard error only now and then; here every sanitized
# process started below this one writes its reports into a folder of this
# run (log_path), which is looked at after the command ends.
#
#   sanitizer-run.sh -- COMMAND [ARGS...]
#
# The sanitizer settings come from the environment (ASAN_OPTIONS,
# UBSAN_OPTIONS, LSAN_OPTIONS; tests/support/sanitizers.cmake sets them);
# this script adds only where the reports go.
# Exit status: the command's, or 1 when it succeeded but a report was written.
set -u
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "sanitizer-run: no command given" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/sanitizer-run.XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM HUP

# Each process writes its own file, REPORT.<pid>.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}log_path=$dir/report"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}${UBSAN_OPTIONS:+:}log_path=$dir/report"

"$@"
status=$?

reports=$(find "$dir" -type f -name 'report*' | sort)
if [ -n "$reports" ]; then
  for report in $reports; do
    echo "sanitizer-run: a sanitizer report from process ${report##*.}:" >&2
    cat "$report" >&2
  done
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
