# CPack post-build script: rewrites each ZIP that CPack made so that two
# packagings of one commit give the same bytes (cmake/reproducible_zip.py
# says how). CPack's own ZIP writer stamps the files' modification times in
# local time and the packager's user and group ids.
if(NOT CPACK_LINEDRAW_PYTHON)
  message(FATAL_ERROR
    "Making the reproducible ZIP needs Python 3, and none was found when this "
    "build was configured. Install python3 and configure again.")
endif()
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.zip$")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_LINEDRAW_PYTHON}" "${CPACK_LINEDRAW_ZIP_TOOL}" "${_package}"
            --source-dir "${CPACK_LINEDRAW_SOURCE_DIR}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    # Leave no package behind that looks finished.
    file(REMOVE "${_package}")
    message(FATAL_ERROR "Could not make ${_package} reproducible")
  endif()
endforeach()
