// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The native program's modules: its two back ends, X11 and Wayland, and
// the accessibility modules, each a shared object loaded at run time, so
// that a start loads the libraries of the window system it shows on and no
// others.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace forms {

class Backend;

// A back end's module defines this function, by this name: its back end
// on the window system, reading its resources from `resources` (the
// executable's section), or null with the reason in `error` when there is
// none to show on (a Wayland module without a compositor that answers).
using NativeBackendOpen = Backend* (*)(std::span<const std::uint8_t> resources, std::string& error);
inline constexpr char kNativeBackendEntry[] = "linedraw_backend_open";

// Loads the module `file` from the program's own folders: beside the
// executable (a build tree), else the folder the install rules put it in,
// relative to the executable's. Never from a folder the environment or the
// working folder names. Null, with the loader's reason in `error`, when
// neither holds it or it does not load. Modules are never unloaded.
void* openNativeModule(const char* file, std::string& error);

}  // namespace forms
