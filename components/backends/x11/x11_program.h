// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The program's name on the X11 back end.
#pragma once

#include <string>

namespace forms {

// The executable's file name without its folder and extension: the title
// of its message boxes, the start of its messages on standard error, and
// its windows' resource name.
const std::string& x11ProgramName();

}  // namespace forms
