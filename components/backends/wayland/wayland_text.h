// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Text for the Wayland back end: the captions' font through fontconfig and
// FreeType, measured and drawn at the device's resolution, and the strings
// made fit for it. What the program hands over is UTF-8 by contract but may
// come from a damaged description, so every string is made valid first.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "font_fallback.h"
#include "utf8.h"

namespace forms {

struct WaylandImage;

// A caption as a push button shows it: "&&" is "&", a single "&" (which
// marks a keyboard mnemonic on Windows) is dropped.
std::string waylandButtonLabel(std::string_view caption);

// The desktop's sans-serif at one pixel size, anti-aliased, as the X11
// build's Xft captions are: fontconfig is asked by pixel size, so the size
// does not follow any notion of the screen's dots per inch. A character the
// font lacks is drawn from the first of fontconfig's fallback fonts that has
// it, at the same size.
class WaylandFont {
 public:
  // Nothing when fontconfig has no such font or FreeType cannot read it.
  static std::unique_ptr<WaylandFont> open(FT_Library library, int pixelSize);
  ~WaylandFont();
  WaylandFont(const WaylandFont&) = delete;
  WaylandFont& operator=(const WaylandFont&) = delete;

  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return height_; }
  // The advance width of valid UTF-8 text.
  int width(std::string_view text);
  // Valid UTF-8 text with its baseline's start at (x, baseline) in `image`,
  // blended in `colour`, nothing outside `clip`.
  void draw(WaylandImage& image, const Rect& clip, int x, int baseline, std::string_view text, Rgb colour);
  // Valid UTF-8 text broken into lines at most `maxWidth` wide: at line
  // breaks, then between words, and inside a word only when it is wider
  // than a line by itself.
  std::vector<std::string> wrap(std::string_view text, int maxWidth);

 private:
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<std::uint8_t> coverage;  // width * rows, 0..255
  };
  WaylandFont(FT_Library library, FT_Face face, std::int32_t loadFlags, FcPattern* pattern);
  const Glyph& glyph(char32_t c);
  // The face `c` is drawn from: the font's own when it has it, else the
  // first fallback that has it, else the font's own (its missing glyph).
  FT_Face faceFor(char32_t c);

  FT_Library library_;
  FT_Face face_;
  std::int32_t loadFlags_;
  NativeFontFallback fallback_;
  std::map<int, FT_Face> fallbackFaces_;  // by place in the list; null when it cannot be read
  int ascent_ = 0, descent_ = 0, height_ = 0;
  std::map<char32_t, Glyph> glyphs_;
};

}  // namespace forms
