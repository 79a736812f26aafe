# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# CPack's External generator script: makes linedraw-win32.msi of the files
# CPack staged (the ZIP's three files) with tools/make-msi.py, dated like the
# ZIP (cmake/SourceDateEpoch.cmake). CPack copies it to the package folder.
foreach(_tool IN ITEMS CPACK_LINEDRAW_WIXL CPACK_LINEDRAW_MSI_PYTHON)
  if(NOT ${_tool})
    message(FATAL_ERROR
      "Making the MSI needs wixl and a Python 3 with olefile, which were not found when "
      "this build was configured. Install the Debian packages wixl and python3-olefile "
      "(scripts/install-deps.sh test does) and configure again.")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake")
linedraw_source_date_epoch(_epoch _origin "${CPACK_LINEDRAW_SOURCE_DIR}")
if(_epoch STREQUAL "")
  message(FATAL_ERROR "${_origin}")
endif()

set(_msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
execute_process(
  COMMAND "${CPACK_LINEDRAW_MSI_PYTHON}" "${CPACK_LINEDRAW_MAKE_MSI}"
          --wxs "${CPACK_LINEDRAW_WXS}" --files "${CPACK_TEMPORARY_DIRECTORY}"
          --icon "${CPACK_LINEDRAW_ICON}" --version "${CPACK_PACKAGE_VERSION}"
          --epoch "${_epoch}" --wixl "${CPACK_LINEDRAW_WIXL}" --output "${_msi}"
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Could not make ${_msi}")
endif()
message(STATUS "${_msi}: dated ${_epoch} (${_origin})")
set(CPACK_EXTERNAL_BUILT_PACKAGES "${_msi}")
