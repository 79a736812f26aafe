// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// What the native Linux program's two back ends, X11 and Wayland, take from
// the executable alike: its name and its resource section.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace forms {

// The executable's file name without its folder and extension: the title
// of its message boxes, the start of its messages on standard error, and
// its X windows' resource name.
const std::string& nativeProgramName();

// The linked executable's resource section "linedraw_rsrc" (the records of
// the resource step; empty when it has none).
std::span<const std::uint8_t> nativeResourceSection();

// A back end's module has no section of its own: the program hands it the
// executable's, which nativeResourceSection() then gives.
void useNativeResourceSection(std::span<const std::uint8_t> section);

}  // namespace forms
