# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# linedraw_python_with(VAR CHECK FOR PACKAGES): the cache variable VAR names a
# python3 that runs the statement CHECK (imports, say), looked for on PATH and
# then in the system's own folders, since a python3 earlier on PATH (a version
# manager's) may lack modules that the system's has once
# scripts/install-deps.sh has run. A VAR given on the command line wins. FOR
# says what needs it and PACKAGES which Debian packages bring the modules, for
# the message when no python3 here runs CHECK.
include_guard(GLOBAL)

function(linedraw_python_with var check for packages)
  if(${var})
    return()
  endif()
  find_program(on_path NAMES python3 NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  find_program(system NAMES python3 PATHS /usr/bin /usr/local/bin
               NO_DEFAULT_PATH NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  foreach(candidate IN ITEMS ${on_path} ${system})
    execute_process(COMMAND "${candidate}" -c "${check}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(${var} "${candidate}" CACHE FILEPATH "Python 3 for ${for}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No python3 here runs '${check}', which ${for} needs: run "
                      "scripts/install-deps.sh (Debian packages ${packages})")
endfunction()
