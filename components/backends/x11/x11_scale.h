// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The scale of the X11 back end: how many of the screen's pixels across a
// program pixel is, a whole number, so that each program pixel is an exact
// square block of the screen's.
#pragma once

#include <optional>

namespace forms {

// The largest scale taken: far beyond any screen's, and a window of the
// largest size still fits X's 16-bit sizes at it.
constexpr int kX11MaxScale = 8;

// The scale the desktop asks for in its X resources (the root window's
// RESOURCE_MANAGER, as Xlib read it; null when there is none): Xft.dpi over
// 96, to the nearest whole number, halves up, at least 1 and at most
// kX11MaxScale. 1 when the resource is missing or not a positive number.
int x11ScaleFromResources(const char* resources);

// The scale LINEDRAW_SCALE forces: a whole number from 1 to kX11MaxScale;
// nothing for any other value.
std::optional<int> x11ScaleFromVariable(const char* value);

}  // namespace forms
