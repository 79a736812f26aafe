# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The probe (probe.cpp): a small Win32 program that reads the program's
# windows from beside it under the same Wine. The end-to-end tests use it,
# and so does the run command's screenshot, which builds without the tests;
# so the Windows builds make it whether or not they build the tests.
add_executable(e2e_probe "${CMAKE_CURRENT_LIST_DIR}/probe.cpp")
target_compile_definitions(e2e_probe PRIVATE UNICODE _UNICODE)
target_link_libraries(e2e_probe PRIVATE user32 ole32 uuid msi)
target_link_options(e2e_probe PRIVATE -static -static-libgcc -static-libstdc++)
