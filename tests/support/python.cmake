# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The Python that runs the tests, LINEDRAW_TEST_PYTHON: it must import
# pefile, Pillow and python-xlib (Debian: python3-pefile, python3-pil,
# python3-xlib). -DLINEDRAW_TEST_PYTHON=... still wins. Build steps need no
# such modules and may use any Python 3.
include_guard(GLOBAL)
include("${PROJECT_SOURCE_DIR}/cmake/PythonWith.cmake")

linedraw_python_with(LINEDRAW_TEST_PYTHON "import pefile, PIL, Xlib" "the tests"
                     "python3-pefile python3-pil python3-xlib")
