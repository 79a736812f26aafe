// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Text for the X11 back end: what the program hands over is UTF-8 by
// contract but may come from a damaged description, so every string is made
// valid before Xft or the window manager sees it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font_fallback.h"
#include "utf8.h"

namespace forms {

// Valid UTF-8 as ISO 8859-1 (the STRING encoding of X properties), with '?'
// for characters outside it and for control characters other than tab and
// newline.
std::string latin1(std::string_view utf8);
// A caption as a push button shows it: "&&" is "&", a single "&" (which
// marks a keyboard mnemonic on Windows) is dropped.
std::string buttonLabel(std::string_view caption);

// The captions' font at one pixel size through Xft, with fontconfig's
// fallback fonts for the characters it lacks: each character is drawn from
// the first font of the list that has it.
class X11Font {
 public:
  // Nothing when the desktop has no font for `pattern` (an Xft name).
  static std::unique_ptr<X11Font> open(Display* display, int screen, const std::string& pattern);
  ~X11Font();
  X11Font(const X11Font&) = delete;
  X11Font& operator=(const X11Font&) = delete;

  int ascent() const { return font_->ascent; }
  int descent() const { return font_->descent; }
  int height() const { return font_->height; }
  // The advance width of valid UTF-8 text.
  int width(std::string_view text);
  // Valid UTF-8 text with its baseline's start at (x, baseline).
  void draw(XftDraw* draw, const XftColor& colour, int x, int baseline, std::string_view text);

 private:
  X11Font(Display* display, XftFont* font, FcPattern* pattern);
  // The font `c` is drawn from: the chosen one when it has it, else the
  // first fallback that has it, else the chosen one (its missing-glyph
  // mark).
  XftFont* fontFor(char32_t c);

  Display* display_;
  XftFont* font_;
  NativeFontFallback fallback_;
  std::map<int, XftFont*> fallbackFonts_;  // by place in the list; null when it cannot be opened
};

// The advance width of valid UTF-8 text in `font` (an estimate without one).
int textWidth(X11Font* font, std::string_view text);
// Valid UTF-8 text broken into lines at most `maxWidth` wide: at line
// breaks, then between words, and inside a word only when it is wider than
// a line by itself.
std::vector<std::string> wrapText(X11Font* font, std::string_view text, int maxWidth);

}  // namespace forms
