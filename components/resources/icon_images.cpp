// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
#include "icon_images.h"

namespace forms {

std::vector<IconImage> decodeIconImages(std::span<const std::uint8_t> data) {
  auto word = [&](std::size_t i) {
    const std::uint8_t* p = data.data() + 4 * i;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  };
  std::vector<IconImage> images;
  std::size_t words = data.size() / 4, at = 0;
  while (words - at >= 2) {
    std::uint32_t w = word(at), h = word(at + 1);
    if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide ||
        std::size_t(w) * h > words - at - 2)
      break;
    IconImage& image = images.emplace_back();
    image.width = w;
    image.height = h;
    image.argb.reserve(std::size_t(w) * h);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) image.argb.push_back(word(at + 2 + i));
    at += 2 + std::size_t(w) * h;
  }
  return images;
}

}  // namespace forms
