// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A window's client area as the Wayland back end draws it: an image at the
// device's resolution, drawn in the program's pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "backend.h"

namespace forms {

// 32-bit pixels 0xFFRRGGBB (wl_shm's XRGB8888), `stride` pixels a row.
struct WaylandImage {
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
};

inline std::uint32_t waylandPixel(Rgb colour) {
  return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// The client area of `width` × `height` of the program's pixels at a scale
// given in 120ths (as the fractional scale protocol gives it; 120 is 1):
// the program's pixel x covers the device's pixels from device(x) to
// device(x + 1), so at a whole scale s it is an exact s × s block.
class WaylandPainter {
 public:
  // Sets the size and the scale; the image is then filled with `colour`.
  void reset(int width, int height, int scale120, Rgb colour);

  int width() const { return width_; }
  int height() const { return height_; }
  int scale120() const { return scale120_; }
  int device(int v) const { return int((std::int64_t(v) * scale120_ + 60) / 120); }
  // A rectangle of the program's pixels in the device's.
  Rect deviceRect(const Rect& r) const;
  WaylandImage& image() { return image_; }

  // Fills a rectangle of the program's pixels, clipped to the area; the
  // device's rectangle it covered (empty when nothing).
  Rect fill(const Rect& r, Rgb colour);

 private:
  int width_ = 0, height_ = 0, scale120_ = 120;
  std::vector<std::uint32_t> pixels_;
  WaylandImage image_;
};

// The smallest rectangle holding both (an empty one holds nothing).
Rect waylandUnion(const Rect& a, const Rect& b);

}  // namespace forms
