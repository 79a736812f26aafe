# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The Windows downloads that `cpack` makes in build/NAME/package/:
#
#   linedraw-winNN.zip   linedraw.exe, LICENSE.txt and README.txt, to unpack
#                        anywhere (both Windows builds)
#   linedraw-win32.msi   the same three files as a Windows Installer package
#                        for the user who runs it (the 32-bit build only)
#
# Both are reproducible: the ZIP through cmake/ReproducibleZip.cmake, the MSI
# through tools/make-msi.py, which cmake/WindowsInstaller.cmake runs as
# CPack's External generator on the files CPack staged for it.
#
# Included from src/CMakeLists.txt, where the target linedraw is made.
include_guard(GLOBAL)

# The executable needs nothing beside it; the licence notice goes with every
# copy, and a short README says what the program is. Both texts get Windows
# line ends, so that Notepad before Windows 10 shows their lines.
set(_docs "${PROJECT_BINARY_DIR}/windows-docs")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(LINEDRAW_WINDOWS "64-bit Windows 7 and newer")
else()
  set(LINEDRAW_WINDOWS "Windows 7 and newer, 32-bit or 64-bit")
endif()
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${_docs}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file("${PROJECT_SOURCE_DIR}/src/windows-readme.txt.in" "${_docs}/README.txt" @ONLY
               NEWLINE_STYLE CRLF)
install(TARGETS linedraw RUNTIME DESTINATION .)
install(FILES "${_docs}/LICENSE.txt" "${_docs}/README.txt" DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME linedraw-win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_PACKAGE_FILE_NAME linedraw-win32)
  set(CPACK_GENERATOR ZIP External)
endif()
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(LINEDRAW_PACKAGE_ZIP "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip" CACHE INTERNAL "")
set(LINEDRAW_PACKAGE_MSI "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi" CACHE INTERNAL "")

# The time both packages date their files with (cmake/SourceDateEpoch.cmake).
set(CPACK_LINEDRAW_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

# CPack's ZIP carries the packaging time in local time, the file's mode and
# the packager's ids; this step gives it the commit's time, fixed attributes
# and a fixed order (cmake/ReproducibleZip.cmake).
find_program(LINEDRAW_STRIP_NONDETERMINISM strip-nondeterminism)
set(CPACK_LINEDRAW_STRIP_NONDETERMINISM "${LINEDRAW_STRIP_NONDETERMINISM}")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/ReproducibleZip.cmake")

# The MSI: wixl (Debian's wixl, from msitools) builds it from src/linedraw.wxs,
# and make-msi.py makes it reproducible with olefile. Missing tools stop the
# packaging with a message, not the build.
find_program(LINEDRAW_WIXL wixl)
find_program(_on_path NAMES python3 NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
foreach(_python IN ITEMS ${_on_path} /usr/bin/python3)
  execute_process(COMMAND "${_python}" -c "import olefile" RESULT_VARIABLE _rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(LINEDRAW_MSI_PYTHON "${_python}" CACHE FILEPATH "Python 3 with olefile, for the MSI")
    break()
  endif()
endforeach()
set(CPACK_LINEDRAW_WIXL "${LINEDRAW_WIXL}")
set(CPACK_LINEDRAW_MSI_PYTHON "${LINEDRAW_MSI_PYTHON}")
set(CPACK_LINEDRAW_MAKE_MSI "${PROJECT_SOURCE_DIR}/tools/make-msi.py")
set(CPACK_LINEDRAW_WXS "${PROJECT_SOURCE_DIR}/src/linedraw.wxs")
set(CPACK_LINEDRAW_ICON "${PROJECT_SOURCE_DIR}/src/linedraw.ico")
set(CPACK_EXTERNAL_REQUESTED_VERSIONS "1.0")
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake")
include(CPack)
