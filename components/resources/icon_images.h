// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The program's icon in the builds without a Windows resource section: the
// MAINICON resource that the resource step (cmake/embed_resources.py) writes
// from the icon file. For each image, its width and height, then its
// width x height pixels row by row from the top, each an ARGB value (alpha
// in the top byte, not premultiplied); every number little-endian 32-bit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace forms {

// The largest side an image may have: an icon file holds none larger (its
// directory gives each side in one byte, 1 to 256). A larger side is
// damage, and so is a side of 0.
inline constexpr std::uint32_t kMaxIconSide = 256;

struct IconImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // width x height, row by row
};

// The images of MAINICON in order, up to the first that is damaged (a side
// of 0 or over the limit, or fewer pixels than it says).
std::vector<IconImage> decodeIconImages(std::span<const std::uint8_t> data);

// One image of MAINICON, decoded alone (the others' pixels are skipped): the
// one that fits a place `side` pixels across, among those decodeIconImages
// reads: the narrowest at least that wide (the first of its width), else the
// widest; none if there is none.
std::optional<IconImage> decodeIconImage(std::span<const std::uint8_t> data, std::uint32_t side);

}  // namespace forms
