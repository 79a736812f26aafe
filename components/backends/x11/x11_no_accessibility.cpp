// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// A build without ATK: the windows tell no assistive technology.
#include "x11_accessibility.h"

namespace forms {

std::unique_ptr<X11Accessibility> x11OpenAccessibility(X11Connection&) { return nullptr; }

}  // namespace forms
