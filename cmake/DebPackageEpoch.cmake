# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# CPack project configuration of the Debian package, read by cpack before it
# packages: the package's files and archive members are dated with the
# source's time (cmake/SourceDateEpoch.cmake), which CPack's Debian
# generator takes from SOURCE_DATE_EPOCH; without it they would carry the
# build's and the packaging's times.
include("${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake")
if(CPACK_GENERATOR STREQUAL "DEB")
  linedraw_source_date_epoch(_epoch _origin "${CPACK_LINEDRAW_SOURCE_DIR}")
  if(_epoch STREQUAL "")
    message(FATAL_ERROR "${_origin}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
  # string(TIMESTAMP) reads SOURCE_DATE_EPOCH too.
  string(TIMESTAMP _date "%Y-%m-%d %H:%M:%S UTC" UTC)
  message(STATUS "Debian package dated ${_date} (${_origin})")
endif()
