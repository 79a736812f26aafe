# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Builds the form tool with the build machine's own compiler, at configure
# time, so that a cross build can compile the stored window description.
set(_host_tools "${CMAKE_BINARY_DIR}/host-tools")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${CMAKE_SOURCE_DIR}/tools" -B "${_host_tools}"
          -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_CXX_COMPILER=c++
  RESULT_VARIABLE _rc)
if(_rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${_host_tools}" --target formtool
                  RESULT_VARIABLE _rc)
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Could not build the host form tool in ${_host_tools}")
endif()
set(LINEDRAW_FORMTOOL "${_host_tools}/formtool")
