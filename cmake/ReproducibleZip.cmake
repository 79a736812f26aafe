# CPack post-build script: makes each ZIP that CPack made depend on its
# contents alone, so that two packagings of one commit give the same bytes.
#
# CPack's ZIP writer dates the entries in the packager's local time (the
# packaging time, or SOURCE_DATE_EPOCH when set), copies the installed
# file's mode, and records the packager's user and group ids. Debian's
# strip-nondeterminism rewrites the archive: every entry dated with one time,
# written in UTC (the format's two-second steps, rounded down), in name
# order, mode 0755 (0644 for a file that is not executable), the owner ids
# zeroed. The time is SOURCE_DATE_EPOCH if it is set, else the time of the
# source tree's last commit; without either (a tree without git history)
# strip-nondeterminism uses its earliest time, 1980-01-01 12:01 UTC, which no
# time zone's reading of the DOS date puts before 1980.
# A failure leaves no package behind that looks finished: CPack goes on to
# copy the package out after a script's error.
function(linedraw_zip_failed text)
  foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${_package}")
  endforeach()
  message(FATAL_ERROR "${text}")
endfunction()

if(NOT CPACK_LINEDRAW_STRIP_NONDETERMINISM)
  linedraw_zip_failed(
    "Making the reproducible ZIP needs strip-nondeterminism, which was not found "
    "when this build was configured. Install the Debian package strip-nondeterminism "
    "(scripts/install-deps.sh test does) and configure again.")
endif()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
  string(STRIP "${_epoch}" _epoch)
  if(NOT _epoch MATCHES "^[0-9]+$")
    linedraw_zip_failed(
      "SOURCE_DATE_EPOCH is not a whole number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
  endif()
  set(_origin "SOURCE_DATE_EPOCH")
else()
  set(_epoch "")
  find_program(_git git)
  if(_git)
    execute_process(
      COMMAND "${_git}" -C "${CPACK_LINEDRAW_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE _commit RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND _commit MATCHES "^[0-9]+$")
      set(_epoch "${_commit}")
      set(_origin "the last commit")
    endif()
  endif()
endif()
if(_epoch STREQUAL "")
  set(_timestamp)
  set(_origin "no commit found: 1980-01-01 12:01 UTC")
else()
  set(_timestamp --timestamp "${_epoch}")
endif()

foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.zip$")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_LINEDRAW_STRIP_NONDETERMINISM}" --type zip ${_timestamp} "${_package}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    linedraw_zip_failed("Could not make ${_package} reproducible")
  endif()
  message(STATUS "${_package}: entries dated ${_epoch} (${_origin})")
endforeach()
