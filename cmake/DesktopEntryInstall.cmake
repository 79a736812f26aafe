# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Install step of the menu entry, run by `cmake --install` and by cpack once
# the prefix is known: the entry's Exec names the program so that a desktop
# can start it from the menu.
#
# - /usr and /usr/local (the package, a system install): Exec=linedraw. Their
#   bin folders are on every user's PATH, and the entry then starts whichever
#   linedraw PATH finds, as a system's entries do.
# - any other prefix (~/.local, /opt/linedraw, a scratch folder): the
#   program's full path. Such a bin folder is on PATH only if someone put it
#   there (Debian adds ~/.local/bin only at a login after the folder exists),
#   and a menu entry must not depend on that.
#
# Set by the install rule (cmake/LinuxDesktop.cmake): LINEDRAW_DESKTOP_TEMPLATE
# (the entry with @LINEDRAW_EXEC@ left in), LINEDRAW_DESKTOP_FILE (where to
# write the filled-in entry before installing it), LINEDRAW_INSTALL_BINDIR and
# LINEDRAW_INSTALL_DATADIR (GNUInstallDirs' folders).
# The install script runs with CMake's oldest policies; this file is read
# with the project's.
cmake_policy(VERSION 3.25)
cmake_path(SET _prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" _prefix "${_prefix}")
if(_prefix STREQUAL "/usr" OR _prefix STREQUAL "/usr/local")
  set(_exec linedraw)
else()
  if(IS_ABSOLUTE "${LINEDRAW_INSTALL_BINDIR}")
    set(_program "${LINEDRAW_INSTALL_BINDIR}/linedraw")
  else()
    set(_program "${_prefix}/${LINEDRAW_INSTALL_BINDIR}/linedraw")
  endif()
  cmake_path(NORMAL_PATH _program)
  if(_program MATCHES "[\n\r]")
    message(FATAL_ERROR "A menu entry cannot start a program whose path holds a line break: ${_program}")
  endif()
  # The desktop entry's quoting: a path with a character the Exec key
  # reserves goes in double quotes, with " ` $ and \ escaped by a backslash;
  # the key's value then escapes each backslash once more, and a field code's
  # % is doubled. (GLib's launchers still refuse a program whose path holds a
  # %: they look for the path before undoing the doubling.)
  if(_program MATCHES "^[A-Za-z0-9/._+,:@=%-]+$")
    set(_exec "${_program}")
  else()
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _exec "${_program}")
    set(_exec "\"${_exec}\"")
    string(REPLACE "\\" "\\\\" _exec "${_exec}")
  endif()
  string(REPLACE "%" "%%" _exec "${_exec}")
endif()

file(READ "${LINEDRAW_DESKTOP_TEMPLATE}" _entry)
string(REPLACE "@LINEDRAW_EXEC@" "${_exec}" _entry "${_entry}")
file(WRITE "${LINEDRAW_DESKTOP_FILE}" "${_entry}")
if(IS_ABSOLUTE "${LINEDRAW_INSTALL_DATADIR}")
  set(_applications "${LINEDRAW_INSTALL_DATADIR}/applications")
else()
  set(_applications "${CMAKE_INSTALL_PREFIX}/${LINEDRAW_INSTALL_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${_applications}"
     TYPE FILE FILES "${LINEDRAW_DESKTOP_FILE}")
