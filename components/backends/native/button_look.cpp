// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "button_look.h"

#include <algorithm>
#include <cstdlib>

#include "system_colours.h"

namespace forms {

// Turns a button's size and state into a flat list of filled rectangles and paints nothing itself.
// The fills overlap, so they must be painted in list order: the face covers the whole area first,
// the bevel lines go on top. The focus mark is a separate list of one-pixel dots that depends on
// the size alone.
std::vector<NativeFill> nativeButtonFace(int w, int h, bool pressed) {
  std::vector<NativeFill> fills;
  auto fill = [&](int x, int y, int fw, int fh, int colour) {
    if (fw > 0 && fh > 0) fills.push_back(NativeFill{Rect{x, y, fw, fh}, colour});
  };
  // A line from (xa, ya) to (xb, yb), both ends in, level or upright.
  auto line = [&](int xa, int ya, int xb, int yb, int colour) {
    fill(std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa) + 1, std::abs(yb - ya) + 1, colour);
  };
  auto frame = [&](int x, int y, int fw, int fh, int colour) {
    line(x, y, x + fw - 1, y, colour);
    line(x, y + fh - 1, x + fw - 1, y + fh - 1, colour);
    line(x, y, x, y + fh - 1, colour);
    line(x + fw - 1, y, x + fw - 1, y + fh - 1, colour);
  };

  fill(0, 0, w, h, kButtonFaceColour);
  if (pressed) {
    frame(0, 0, w, h, kDarkShadowColour);
    // line() takes its ends in either order, so an inner width of 0 would still fill two pixels;
    // hence the check.
    if (w > 2 && h > 2) frame(1, 1, w - 2, h - 2, kButtonShadowColour);
  } else {
    // Ends at w - 2: the top right corner belongs to the dark shadow.
    line(0, 0, w - 2, 0, kButtonHighlightColour);
    line(0, 0, 0, h - 2, kButtonHighlightColour);
    line(0, h - 1, w - 1, h - 1, kDarkShadowColour);
    line(w - 1, 0, w - 1, h - 1, kDarkShadowColour);
    line(1, 1, w - 3, 1, kButtonLightColour);
    line(1, 1, 1, h - 3, kButtonLightColour);
    line(1, h - 2, w - 2, h - 2, kButtonShadowColour);
    line(w - 2, 1, w - 2, h - 2, kButtonShadowColour);
  }
  return fills;
}

std::vector<NativeFill> nativeFocusMark(int w, int h) {
  std::vector<NativeFill> dots;
  if (w <= 8 || h <= 8) return dots;
  const int left = 3, top = 3, right = w - 4, bottom = h - 4;
  auto dot = [&](int x, int y) {
    // Parity counts from the top left corner: at 20 by 20 the top right is 13 steps away and stays
    // clear, the bottom right is 26 away and is set.
    if ((x - left + y - top) % 2 == 0) dots.push_back(NativeFill{Rect{x, y, 1, 1}, kButtonTextColour});
  };
  for (int x = left; x <= right; ++x) {
    dot(x, top);
    dot(x, bottom);
  }
  for (int y = top + 1; y < bottom; ++y) {
    dot(left, y);
    dot(right, y);
  }
  return dots;
}

}  // namespace forms
