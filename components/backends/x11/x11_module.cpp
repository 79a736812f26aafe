// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The X11 back end as the native program's module: its one entry. The
// display is opened when the program starts the back end, which says why
// when there is none.
#include "native_module.h"
#include "native_program.h"
#include "x11_backend.h"

extern "C" __attribute__((visibility("default"))) forms::Backend* linedraw_backend_open(
    std::span<const std::uint8_t> resources, std::string&) {
  forms::useNativeResourceSection(resources);
  return new forms::X11Backend();
}

static_assert(std::is_same_v<decltype(&linedraw_backend_open), forms::NativeBackendOpen>);
