// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
#include "icon_images.h"

#include <array>

namespace forms {

namespace {

std::uint32_t iconWord(std::span<const std::uint8_t> data, std::size_t i) {
  const std::uint8_t* p = data.data() + 4 * i;
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// Each image's sides and where its pixels start (in 32-bit words), in
// order, up to the first damaged one; `take` returns false to stop there.
template <class Take>
void walkIconImages(std::span<const std::uint8_t> data, Take take) {
  std::size_t words = data.size() / 4, at = 0;
  while (words - at >= 2) {
    std::uint32_t w = iconWord(data, at), h = iconWord(data, at + 1);
    if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide || std::size_t(w) * h > words - at - 2)
      break;
    if (!take(w, h, at + 2)) break;
    at += 2 + std::size_t(w) * h;
  }
}

IconImage decodeAt(std::span<const std::uint8_t> data, std::uint32_t w, std::uint32_t h, std::size_t from) {
  IconImage image;
  image.width = w;
  image.height = h;
  image.argb.resize(std::size_t(w) * h);
  for (std::size_t i = 0; i < image.argb.size(); ++i) image.argb[i] = iconWord(data, from + i);
  return image;
}

}  // namespace

std::vector<IconImage> decodeIconImages(std::span<const std::uint8_t> data) {
  std::vector<IconImage> images;
  walkIconImages(data, [&](std::uint32_t w, std::uint32_t h, std::size_t from) {
    images.push_back(decodeAt(data, w, h, from));
    return true;
  });
  return images;
}

std::optional<IconImage> decodeIconImage(std::span<const std::uint8_t> data, std::uint32_t side) {
  // The smallest image at least `side` across (the first of that width),
  // else the widest: scaled down a little, or up no more than it must be.
  std::optional<std::array<std::size_t, 3>> found;  // width, height, first word
  walkIconImages(data, [&](std::uint32_t w, std::uint32_t h, std::size_t from) {
    bool better = !found;
    if (found) {
      std::size_t best = (*found)[0];
      better = best < side ? w > best : (w >= side && w < best);
    }
    if (better) found = std::array<std::size_t, 3>{w, h, from};
    return true;
  });
  if (!found) return std::nullopt;
  return decodeAt(data, std::uint32_t((*found)[0]), std::uint32_t((*found)[1]), (*found)[2]);
}

}  // namespace forms
