// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "wayland_painter.h"

#include <algorithm>

namespace forms {

// Keeps a window's image in device pixels while callers give rectangles in the program's pixels. A
// reset sizes and clears the image, fill paints into it and returns the device area it changed,
// and this union merges such areas, an empty one adding nothing.
Rect waylandUnion(const Rect& a, const Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  // Areas 0,0 of 10 × 10 and 20,5 of 10 × 10 give 0,0 of 30 × 15.
  int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  int right = std::max(a.left + a.width, b.left + b.width);
  int bottom = std::max(a.top + a.height, b.top + b.height);
  return Rect{left, top, right - left, bottom - top};
}

void WaylandPainter::reset(int width, int height, int scale120, Rgb colour) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  scale120_ = std::max(1, scale120);
  image_.width = std::max(1, device(width_));
  image_.height = std::max(1, device(height_));
  image_.stride = image_.width;
  pixels_.assign(std::size_t(image_.width) * std::size_t(image_.height), waylandPixel(colour));
  // Taken again after assign, which may have moved the storage.
  image_.pixels = pixels_.data();
}

Rect WaylandPainter::deviceRect(const Rect& r) const {
  int left = device(r.left), top = device(r.top);
  // Both edges are converted, not the width, so rectangles that share an edge still meet exactly
  // at a fractional scale.
  return Rect{left, top, device(r.left + r.width) - left, device(r.top + r.height) - top};
}

Rect WaylandPainter::fill(const Rect& r, Rgb colour) {
  Rect d = deviceRect(r);
  // Clipped to the image: a device left of -2 with width 5 paints columns 0 to 2.
  int left = std::max(d.left, 0), top = std::max(d.top, 0);
  int right = std::min(d.left + d.width, image_.width);
  int bottom = std::min(d.top + d.height, image_.height);
  if (left >= right || top >= bottom) return Rect{};
  std::uint32_t value = waylandPixel(colour);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = image_.pixels + std::size_t(y) * std::size_t(image_.stride);
    std::fill(row + left, row + right, value);
  }
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace forms
