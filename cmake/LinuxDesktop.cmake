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
#   share/man/man1/linedraw.1.gz                    its manual page (docs/linedraw.1)
#   share/doc/linedraw/changelog.gz, copyright      its release notes and licence
#
# ID is one reverse-DNS name for all three (LINEDRAW_APP_ID, set in the top
# CMakeLists.txt, where the Wayland back end gets it as its windows' app id);
# the desktop finds the icon by it, and a software centre the entry.
#
# Included from src/CMakeLists.txt, where the target linedraw is made.
include_guard(GLOBAL)
include(GNUInstallDirs)

# A dock groups a window under the launcher whose StartupWMClass is the
# window's class: LINEDRAW_WM_CLASS, which the X11 back end gives the window
# whatever the executable's file is called (the top CMakeLists.txt).
set(CPACK_PACKAGE_CONTACT "linedraw maintainers <maintainers@users.noreply.c-seed-2b6c1349.example>")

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

# The documents, each written from its one source (tools/package-docs.py):
# the metainfo's releases and the package's changelog from CHANGELOG.md, the
# machine-readable copyright file from LICENSE, the manual page compressed.
set(_docs_script "${PROJECT_SOURCE_DIR}/tools/package-docs.py")
set(_changelog "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
set(_metainfo "${_desktop_dir}/${LINEDRAW_APP_ID}.metainfo.xml")
set(_metainfo_in "${PROJECT_SOURCE_DIR}/src/linedraw.metainfo.xml.in")
set(_manpage "${PROJECT_SOURCE_DIR}/docs/linedraw.1")
add_custom_command(
  OUTPUT "${_metainfo}"
  COMMAND "${LINEDRAW_BUILD_PYTHON}" "${_docs_script}" metainfo "${_changelog}" "${_metainfo_in}"
          "${LINEDRAW_APP_ID}" "${_metainfo}"
  DEPENDS "${_docs_script}" "${_changelog}" "${_metainfo_in}"
  COMMENT "Writing the metainfo with the releases of CHANGELOG.md"
  VERBATIM)
add_custom_command(
  OUTPUT "${_desktop_dir}/changelog.gz"
  COMMAND "${LINEDRAW_BUILD_PYTHON}" "${_docs_script}" changelog "${_changelog}"
          "${CPACK_PACKAGE_CONTACT}" "${_desktop_dir}/changelog.gz"
  DEPENDS "${_docs_script}" "${_changelog}"
  COMMENT "Writing the package's changelog from CHANGELOG.md"
  VERBATIM)
add_custom_command(
  OUTPUT "${_desktop_dir}/copyright"
  COMMAND "${LINEDRAW_BUILD_PYTHON}" "${_docs_script}" copyright "${PROJECT_SOURCE_DIR}/LICENSE"
          "${CPACK_PACKAGE_CONTACT}" "${_desktop_dir}/copyright"
  DEPENDS "${_docs_script}" "${PROJECT_SOURCE_DIR}/LICENSE"
  COMMENT "Writing the package's copyright file from LICENSE"
  VERBATIM)
add_custom_command(
  OUTPUT "${_desktop_dir}/linedraw.1.gz"
  COMMAND "${LINEDRAW_BUILD_PYTHON}" "${_docs_script}" gzip "${_manpage}" "${_desktop_dir}/linedraw.1.gz"
  DEPENDS "${_docs_script}" "${_manpage}"
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(linedraw_desktop_docs ALL DEPENDS
  "${_metainfo}" "${_desktop_dir}/changelog.gz" "${_desktop_dir}/copyright"
  "${_desktop_dir}/linedraw.1.gz")

# The menu entry's Exec is left to install time, when the prefix is known
# (cmake --install --prefix, or /usr for the package): see
# cmake/DesktopEntryInstall.cmake.
set(LINEDRAW_EXEC "@LINEDRAW_EXEC@")
configure_file("${PROJECT_SOURCE_DIR}/src/linedraw.desktop.in"
               "${_desktop_dir}/${LINEDRAW_APP_ID}.desktop.in" @ONLY)

# The packaged program carries no compiler's version notes (.comment): a
# distribution's packages do not, and they only take room.
add_custom_command(TARGET linedraw POST_BUILD
                   COMMAND "${CMAKE_OBJCOPY}" --remove-section=.comment "$<TARGET_FILE:linedraw>"
                   VERBATIM)

install(TARGETS linedraw RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(CODE "
  set(LINEDRAW_DESKTOP_TEMPLATE \"${_desktop_dir}/${LINEDRAW_APP_ID}.desktop.in\")
  set(LINEDRAW_DESKTOP_FILE \"${_desktop_dir}/install/${LINEDRAW_APP_ID}.desktop\")
  set(LINEDRAW_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(LINEDRAW_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntryInstall.cmake\")")
install(DIRECTORY "${_icons}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_desktop_dir}/linedraw.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_desktop_dir}/changelog.gz" "${_desktop_dir}/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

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
