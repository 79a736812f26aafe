// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Text for the X11 back end: what the program hands over is UTF-8 by
// contract but may come from a damaged description, so every string is made
// valid before Xft or the window manager sees it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace forms {

// Valid UTF-8 as ISO 8859-1 (the STRING encoding of X properties), with '?'
// for characters outside it and for control characters other than tab and
// newline.
std::string latin1(std::string_view utf8);
// A caption as a push button shows it: "&&" is "&", a single "&" (which
// marks a keyboard mnemonic on Windows) is dropped.
std::string buttonLabel(std::string_view caption);

// The advance width of valid UTF-8 text in `font`.
int textWidth(Display* display, XftFont* font, std::string_view text);
// Valid UTF-8 text broken into lines at most `maxWidth` wide: at line
// breaks, then between words, and inside a word only when it is wider than
// a line by itself.
std::vector<std::string> wrapText(Display* display, XftFont* font, std::string_view text, int maxWidth);

}  // namespace forms
