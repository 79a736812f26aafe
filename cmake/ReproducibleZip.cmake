# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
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
# source tree's last commit, else 1980-01-01 (cmake/SourceDateEpoch.cmake);
# strip-nondeterminism raises a time before 1980-01-01 12:01 UTC to that, so
# that no time zone's reading of the DOS date puts it before 1980.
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

include("${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake")
linedraw_source_date_epoch(_epoch _origin "${CPACK_LINEDRAW_SOURCE_DIR}")
if(_epoch STREQUAL "")
  linedraw_zip_failed("${_origin}")
endif()

foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.zip$")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_LINEDRAW_STRIP_NONDETERMINISM}" --type zip --timestamp "${_epoch}" "${_package}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    linedraw_zip_failed("Could not make ${_package} reproducible")
  endif()
  message(STATUS "${_package}: entries dated ${_epoch} (${_origin})")
endforeach()
