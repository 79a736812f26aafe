// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The program's name and resources on the Wayland back end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace forms {

// The executable's file name without its folder and extension: the title
// of its message boxes and the start of its messages on standard error.
const std::string& waylandProgramName();

// The linked executable's resource section "linedraw_rsrc" (the records of
// the resource step; empty when it has none).
std::span<const std::uint8_t> waylandResourceSection();

}  // namespace forms
