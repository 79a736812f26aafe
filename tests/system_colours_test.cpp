// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The default scheme's system colours, as the X11 and web back ends paint
// with them: in the screen's channel order, 0x00BBGGRR.
#include <gtest/gtest.h>

#include "system_colours.h"

TEST(SystemColours, TheDefaultSchemeInTheScreensChannelOrder) {
  const struct {
    int index;
    forms::Rgb colour;
  } cases[] = {
      {forms::kButtonFaceColour, 0xF0F0F0},
      {forms::kButtonShadowColour, 0xA0A0A0},
      {forms::kButtonTextColour, 0x000000},
      {forms::kDarkShadowColour, 0x696969},
      {13, 0xD77800},  // COLOR_HIGHLIGHT, rgb(0, 120, 215): red in the low byte
      {26, 0xCC6600},  // COLOR_HOTLIGHT, rgb(0, 102, 204)
      {30, 0xF0F0F0},  // the last the scheme has
      {31, 0x000000},  // beyond it
      {-1, 0x000000},
  };
  for (const auto& c : cases) EXPECT_EQ(forms::defaultSystemColour(c.index), c.colour) << c.index;
}
