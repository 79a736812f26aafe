// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The tests' one reference for the line's pixels, independent of Bresenham's
// incremental method: pixel k of the line lies k steps along the major axis,
// and the minor offset is k * minor / major rounded to the nearest integer,
// ties rounded towards the start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

struct Pt {
  std::int64_t x, y;
  bool operator==(const Pt&) const = default;
  bool operator<(const Pt& o) const { return x != o.x ? x < o.x : y < o.y; }
};

inline void PrintTo(const Pt& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

inline Pt referencePixel(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t k) {
  std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  std::int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  if (dy < dx) return {x0 + sx * k, y0 + sy * ((2 * k * dy + dx - 1) / (2 * dx))};
  if (dy == 0) return {x0, y0};
  return {x0 + sx * ((2 * k * dx + dy - 1) / (2 * dy)), y0 + sy * k};
}

inline std::vector<Pt> referenceLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  std::int64_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  std::vector<Pt> pts;
  for (std::int64_t k = 0; k <= n; ++k) pts.push_back(referencePixel(x0, y0, x1, y1, k));
  return pts;
}
