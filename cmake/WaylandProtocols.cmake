# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The Wayland protocols' glue, made at build time by wayland-scanner from the
# XML files that Debian's wayland-protocols installs.
#
# linedraw_wayland_protocols(TARGET XML...)
#   For each XML (a path below wayland-protocols' folder, such as
#   stable/xdg-shell/xdg-shell.xml), its client header NAME-client-protocol.h
#   and its interfaces' code NAME-protocol.c, compiled into TARGET; the
#   headers' folder is on TARGET's include path.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_get_variable(LINEDRAW_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(_scanner wayland-scanner wayland_scanner)
find_program(LINEDRAW_WAYLAND_SCANNER NAMES wayland-scanner HINTS "${_scanner}")
if(NOT LINEDRAW_WAYLAND_PROTOCOLS_DIR OR NOT LINEDRAW_WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner and wayland-protocols are needed "
                      "(Debian: libwayland-bin wayland-protocols)")
endif()

function(linedraw_wayland_protocols target)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/protocols")
  file(MAKE_DIRECTORY "${dir}")
  foreach(xml IN LISTS ARGN)
    get_filename_component(name "${xml}" NAME_WE)
    set(source "${LINEDRAW_WAYLAND_PROTOCOLS_DIR}/${xml}")
    add_custom_command(
      OUTPUT "${dir}/${name}-client-protocol.h" "${dir}/${name}-protocol.c"
      COMMAND "${LINEDRAW_WAYLAND_SCANNER}" client-header "${source}" "${dir}/${name}-client-protocol.h"
      COMMAND "${LINEDRAW_WAYLAND_SCANNER}" private-code "${source}" "${dir}/${name}-protocol.c"
      DEPENDS "${source}"
      VERBATIM)
    target_sources(${target} PRIVATE "${dir}/${name}-client-protocol.h" "${dir}/${name}-protocol.c")
  endforeach()
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
