# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# How the tests of a sanitized build (LINEDRAW_SANITIZE, preset "asan") run
# their programs: one set of sanitizer settings for every test, and a
# launcher for suites that start the program themselves.
#
#   LINEDRAW_SANITIZER_ENV  the settings, as NAME=VALUE items for a test's
#                           ENVIRONMENT property
#   LINEDRAW_SANITIZER_RUN  a command prefix that runs a test with those
#                           settings and fails it when any program it started
#                           wrote a report (tests/support/sanitizer-run.sh);
#                           empty in other builds
include_guard(GLOBAL)

set(LINEDRAW_SANITIZER_ENV)
set(LINEDRAW_SANITIZER_RUN)
if(NOT LINEDRAW_SANITIZE)
  return()
endif()

# The first report ends the process (the build's -fno-sanitize-recover does
# the same for undefined behaviour) with a status of its own, which no test
# expects from the program. Leaks are looked for when a process ends by
# itself; the libraries' own are named in the suppressions.
set(_asan halt_on_error=1 exitcode=66 detect_leaks=1 fast_unwind_on_malloc=0
          detect_stack_use_after_return=1
          check_initialization_order=1 strict_init_order=1)
set(_ubsan halt_on_error=1 exitcode=66 print_stacktrace=1)
set(_lsan "suppressions=${PROJECT_SOURCE_DIR}/tests/x11/leak-suppressions.txt" print_suppressions=0)
list(JOIN _asan ":" _asan)
list(JOIN _ubsan ":" _ubsan)
list(JOIN _lsan ":" _lsan)
set(LINEDRAW_SANITIZER_ENV "ASAN_OPTIONS=${_asan}" "UBSAN_OPTIONS=${_ubsan}" "LSAN_OPTIONS=${_lsan}")
set(LINEDRAW_SANITIZER_RUN "${CMAKE_COMMAND}" -E env ${LINEDRAW_SANITIZER_ENV}
    sh "${CMAKE_CURRENT_LIST_DIR}/sanitizer-run.sh" --)
