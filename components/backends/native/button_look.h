// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// How a push button looks, in the program's pixels, as both native back ends
// paint it at any whole scale: each program pixel of these rectangles is
// filled as a block of the device's.
#pragma once

#include <vector>

#include "backend.h"

namespace forms {

// A rectangle filled with a system colour (the Windows COLOR_* numbering).
struct NativeFill {
  Rect rect;
  int colour;
};

// The face and the bevel of a button `width` × `height` (its top left at
// 0, 0), in the order they are painted: raised, light from the top left, two
// pixels of bevel; pressed, a dark frame with the shadow inside it.
std::vector<NativeFill> nativeButtonFace(int width, int height, bool pressed);

// The focus mark drawn over the caption: a dotted rectangle three pixels
// inside the bevel, every other pixel set, starting at its corner; nothing
// on a button too small for it.
std::vector<NativeFill> nativeFocusMark(int width, int height);

}  // namespace forms
