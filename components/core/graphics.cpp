// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "graphics.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t kMaxCoordinate = std::numeric_limits<std::int32_t>::max();

// The canvas coordinates c in [0, size) whose client coordinate origin + c is
// a coordinate the screen can hold, [0, 2^31 - 1]. Negative client
// coordinates lie left of or above the client area and are never visible.
void span(std::int32_t origin, std::int32_t size, std::int32_t& min, std::int32_t& max) {
  std::int64_t lo = std::max<std::int64_t>(0, -std::int64_t(origin));
  std::int64_t hi = std::min<std::int64_t>(std::int64_t(size) - 1, kMaxCoordinate - origin);
  if (lo > hi) {
    min = 1, max = 0;
  } else {
    min = std::int32_t(lo), max = std::int32_t(hi);
  }
}

}  // namespace

void TCanvas::noTarget() {
  throw EInvalidOperation("Control has no window to draw on: the canvas does not allow drawing");
}

void forms::pixelNotDrawn() {
  throw EInvalidOperation("Cannot draw on the drawing area: its window has gone or has no drawing surface");
}

// Only the system colour's index (the low byte) names it; the screen's
// answer is a plain colour.
void TCanvas::setSystemColourPixel(std::int32_t x, std::int32_t y, TGraphicsColor colour) {
  forms::Rgb rgb = target_->systemColour(int(std::uint32_t(colour) & 0xFFu)) & 0x00FFFFFFu;
  target_->setPixel(x + clip_.dx, y + clip_.dy, rgb);
}

void TCanvas::bind(std::unique_ptr<forms::BackendCanvas> target, forms::Rect area) {
  Clip clip;
  span(area.left, area.width, clip.minX, clip.maxX);
  span(area.top, area.height, clip.minY, clip.maxY);
  clip.dx = area.left;
  clip.dy = area.top;
  clip_ = clip;
  target_ = std::move(target);
}

void TCanvas::bindUnclipped(std::unique_ptr<forms::BackendCanvas> target) {
  constexpr auto lowest = std::numeric_limits<std::int32_t>::min(),
                 highest = std::numeric_limits<std::int32_t>::max();
  clip_ = Clip{lowest, highest, lowest, highest, 0, 0};
  target_ = std::move(target);
}

void TCanvas::unbind() {
  target_.reset();
  clip_ = Clip{};
}
