# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Cross build for Windows with Debian's mingw-w64 toolchain.
#   -DMINGW_ARCH=i686     32-bit Windows (the win32 preset)
#   -DMINGW_ARCH=x86_64   64-bit Windows (the win64 preset)
if(NOT MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "toolchain/mingw.cmake needs -DMINGW_ARCH=i686 or -DMINGW_ARCH=x86_64")
endif()
# CMake's own test builds read this file again; they need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++)
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
