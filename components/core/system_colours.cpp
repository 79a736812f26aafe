// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
#include "system_colours.h"

#include <cstdint>
#include <iterator>

namespace forms {

namespace {

// The Windows default scheme, in the COLOR_* numbering, written as 0xRRGGBB
// the way colour tables are read; the screen's order is the reverse.
constexpr std::uint32_t kDefaultScheme[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

}  // namespace

Rgb defaultSystemColour(int index) {
  if (index < 0 || std::size_t(index) >= std::size(kDefaultScheme)) return 0;
  std::uint32_t rgb = kDefaultScheme[index];
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

}  // namespace forms
