# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The native build as a Linux desktop program: what `cmake --install` puts
# under the prefix, and the Debian package `cpack` makes of the same files.
#
#   bin/linedraw                                    the program
#   share/applications/ID.desktop                   its menu entry
#   share/icons/hicolor/NxN/apps/ID.png             its icon, each size of linedraw.ico
#   share/metainfo/ID.metainfo.xml                  what software centres show of it
#
# ID is one reverse-DNS name for all three (LINEDRAW_APP_ID); the desktop
# finds the icon by it, and a software centre the entry.
#
# Included from src/CMakeLists.txt, where the target linedraw is made.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(LINEDRAW_APP_ID "io.github.linedraw.linedraw" CACHE INTERNAL "")

# A dock groups a window under the launcher whose StartupWMClass is the
# window's class. The X11 back end names the class after the executable's
# file name, linedraw, its first letter upper-cased (the ICCCM's way).
set(LINEDRAW_WM_CLASS "Linedraw" CACHE INTERNAL "")

# The icon theme's PNGs, written with Pillow by the Python that the resource
# step found (cmake/EmbeddedResources.cmake).
set(_desktop_dir "${PROJECT_BINARY_DIR}/desktop")
set(_icons "${_desktop_dir}/hicolor")
set(_icon_script "${PROJECT_SOURCE_DIR}/tools/hicolor-icons.py")
set(_ico "${PROJECT_SOURCE_DIR}/src/linedraw.ico")
add_custom_command(
  OUTPUT "${_desktop_dir}/hicolor.stamp"
  COMMAND "${LINEDRAW_BUILD_PYTHON}" "${_icon_script}" "${_ico}" "${_icons}" "${LINEDRAW_APP_ID}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${_desktop_dir}/hicolor.stamp"
  DEPENDS "${_ico}" "${_icon_script}"
  COMMENT "Writing the icon theme's PNGs of ${_ico}"
  VERBATIM)
add_custom_target(linedraw_desktop_icons ALL DEPENDS "${_desktop_dir}/hicolor.stamp")

configure_file("${PROJECT_SOURCE_DIR}/src/linedraw.desktop.in"
               "${_desktop_dir}/${LINEDRAW_APP_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/src/linedraw.metainfo.xml.in"
               "${_desktop_dir}/${LINEDRAW_APP_ID}.metainfo.xml" @ONLY)

install(TARGETS linedraw RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${_desktop_dir}/${LINEDRAW_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(DIRECTORY "${_icons}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${_desktop_dir}/${LINEDRAW_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The Debian package: the same files under /usr, the program stripped, the
# dependencies worked out by dpkg-shlibdeps from the libraries the program
# loads. Two packagings of one commit give the same bytes: the files and the
# archive's members are dated with the source's time (DebPackageEpoch.cmake),
# the folders' modes fixed (DebPackageStaging.cmake), the members' modes
# normalized (DebPackageArchive.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linedraw)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws a straight line, one pixel at a time")
set(CPACK_PACKAGE_DESCRIPTION
    "linedraw shows one window with a drawing area and a push button. Each\n"
    "press of the button draws a black straight line on the drawing area,\n"
    "from its top-left pixel to the pixel (300, 200): Bresenham's integer\n"
    "method chooses the pixels, and each one is written on its own.\n"
    "\n"
    "It is a native X11 program built on Xlib and Xft, without a GUI toolkit.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "linedraw maintainers <maintainers@users.noreply.c-seed-2b6c1349.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/DebPackageEpoch.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebPackageStaging.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebPackageArchive.cmake")
set(CPACK_LINEDRAW_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
find_program(LINEDRAW_STRIP_NONDETERMINISM strip-nondeterminism)
set(CPACK_LINEDRAW_STRIP_NONDETERMINISM "${LINEDRAW_STRIP_NONDETERMINISM}")
include(CPack)
