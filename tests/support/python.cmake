# The Python that runs the tests: it must import pefile and Pillow (Debian:
# python3-pefile, python3-pil). A python3 earlier on PATH that lacks them (a
# version manager's, say) is passed over for the system's, which has them
# once scripts/install-deps.sh has run. -DPython3_EXECUTABLE=... still wins.
include_guard(GLOBAL)

set(_linedraw_py_check "import pefile, PIL")
if(NOT Python3_EXECUTABLE)
  find_program(_linedraw_py_on_path NAMES python3 NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  find_program(_linedraw_py_system NAMES python3 PATHS /usr/bin /usr/local/bin
               NO_DEFAULT_PATH NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  foreach(_candidate IN ITEMS ${_linedraw_py_on_path} ${_linedraw_py_system})
    execute_process(COMMAND "${_candidate}" -c "${_linedraw_py_check}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(Python3_EXECUTABLE "${_candidate}" CACHE FILEPATH
          "Python for the tests (needs pefile and Pillow)")
      break()
    endif()
  endforeach()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND "${Python3_EXECUTABLE}" -c "${_linedraw_py_check}"
                RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import pefile and Pillow, which the tests "
                      "need: run scripts/install-deps.sh test (Debian packages python3-pefile "
                      "python3-pil)\n${_err}")
endif()
