# The Python that runs the tests, LINEDRAW_TEST_PYTHON: it must import
# pefile, Pillow and python-xlib (Debian: python3-pefile, python3-pil,
# python3-xlib). A python3 earlier on PATH that lacks them (a version
# manager's, say) is passed over for the system's, which has them once
# scripts/install-deps.sh has run. -DLINEDRAW_TEST_PYTHON=... still wins.
# Build steps need no such modules and may use any Python 3.
include_guard(GLOBAL)

set(_linedraw_py_check "import pefile, PIL, Xlib")
if(NOT LINEDRAW_TEST_PYTHON)
  find_program(_linedraw_py_on_path NAMES python3 NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  find_program(_linedraw_py_system NAMES python3 PATHS /usr/bin /usr/local/bin
               NO_DEFAULT_PATH NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  foreach(_candidate IN ITEMS ${LINEDRAW_TEST_PYTHON} ${_linedraw_py_on_path} ${_linedraw_py_system})
    execute_process(COMMAND "${_candidate}" -c "${_linedraw_py_check}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(LINEDRAW_TEST_PYTHON "${_candidate}" CACHE FILEPATH
          "Python for the tests (needs pefile, Pillow and python-xlib)")
      break()
    endif()
  endforeach()
endif()

if(NOT LINEDRAW_TEST_PYTHON)
  message(FATAL_ERROR "No python3 here imports pefile, Pillow and python-xlib, which the tests "
                      "need: run scripts/install-deps.sh test (Debian packages python3-pefile "
                      "python3-pil python3-xlib)")
endif()
