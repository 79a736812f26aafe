// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The system colours of the Windows default scheme, for the back ends whose
// window system has no such colours of its own (X11, web): they paint with
// exactly what the program gets on Windows.
#pragma once

#include "backend.h"

namespace forms {

// Indexes of the table, in the Windows COLOR_* numbering, that the back ends
// paint their own controls with.
enum SystemColourIndex : int {
  kButtonFaceColour = 15,
  kButtonShadowColour = 16,
  kButtonTextColour = 18,
  kButtonHighlightColour = 20,
  kDarkShadowColour = 21,
  kButtonLightColour = 22,
};

// The default scheme's colour of a system colour index, as the screen takes
// colours (0x00BBGGRR); black for an index the scheme does not have.
Rgb defaultSystemColour(int index);

}  // namespace forms
