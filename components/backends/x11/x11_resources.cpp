// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "x11_resources.h"

// Defined by the linker around the section when the executable has one.
extern "C" {
extern const std::uint8_t __start_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
extern const std::uint8_t __stop_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
}

namespace forms {

std::span<const std::uint8_t> x11ResourceSection() {
  if (!__start_linedraw_rsrc || !__stop_linedraw_rsrc) return {};
  return {__start_linedraw_rsrc, std::size_t(__stop_linedraw_rsrc - __start_linedraw_rsrc)};
}

}  // namespace forms
