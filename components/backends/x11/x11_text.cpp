// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "x11_text.h"

#include <cstdint>

#include "utf8.h"
#include "wrap.h"

namespace forms {

std::string latin1(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t n = utf8SequenceLength(utf8.substr(at));
    // A length of 0 would leave `at` in place and the loop would never end, so such a byte is
    // taken as a character of its own.
    if (n == 0) n = 1;
    std::uint32_t c = utf8Decode(utf8.substr(at), n);
    // STRING holds the printable characters of ISO 8859-1, tab and newline:
    // no other C0 or C1 control, nor DEL, may reach a window manager.
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    bool allowed = c <= 0xFF && (!control || c == '\t' || c == '\n');
    // Each character becomes one byte: U+00E9, two bytes in UTF-8, goes out as 0xE9, while U+20AC
    // is above 0xFF and becomes '?'.
    out += allowed ? char(c) : '?';
    at += n;
  }
  return out;
}

std::string buttonLabel(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      // Skips the second '&' of the pair so it cannot start another: "&&&" gives "&", its last one
      // being dropped as single.
      ++i;
    }
  }
  return out;
}

std::unique_ptr<X11Font> X11Font::open(Display* display, int screen, const std::string& name) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pattern) return nullptr;
  // What XftFontOpenName does, with the pattern kept for the fallbacks.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  XftDefaultSubstitute(display, screen, pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  XftFont* font = match ? XftFontOpenPattern(display, match) : nullptr;
  // Xft owns the match once the font is open; after a failed open it is still ours to free.
  if (match && !font) FcPatternDestroy(match);
  std::unique_ptr<X11Font> opened;
  if (font) opened.reset(new X11Font(display, font, pattern));
  // Drops this function's own reference on both paths, so fallback_ needs its own hold on the
  // pattern to use it later.
  FcPatternDestroy(pattern);
  return opened;
}

X11Font::X11Font(Display* display, XftFont* font, FcPattern* pattern)
    : display_(display), font_(font), fallback_(pattern) {}

// The display must still be open here, since closing the fonts uses it.
X11Font::~X11Font() {
  for (auto& [index, font] : fallbackFonts_)
    if (font) XftFontClose(display_, font);
  XftFontClose(display_, font_);
}

XftFont* X11Font::fontFor(char32_t c) {
  if (XftCharExists(display_, font_, FcChar32(c))) return font_;
  int index = fallback_.find(c);
  if (index < 0) return font_;
  auto it = fallbackFonts_.find(index);
  if (it == fallbackFonts_.end()) {
    FcPattern* pattern = fallback_.prepared(index);
    XftFont* font = pattern ? XftFontOpenPattern(display_, pattern) : nullptr;
    if (pattern && !font) FcPatternDestroy(pattern);
    // A failed open is stored as null too, so later characters with this index go straight to
    // font_ without another try.
    it = fallbackFonts_.emplace(index, font).first;
  }
  return it->second ? it->second : font_;
}

// Adds up the advances one character at a time, as draw() does, so measured and drawn text agree.
int X11Font::width(std::string_view text) {
  int w = 0;
  forEachChar(text, [&](char32_t c) {
    FcChar32 ucs4 = c;
    XGlyphInfo extents;
    XftTextExtents32(display_, fontFor(c), &ucs4, 1, &extents);
    w += extents.xOff;
  });
  return w;
}

void X11Font::draw(XftDraw* draw, const XftColor& colour, int x, int baseline, std::string_view text) {
  std::vector<XftCharFontSpec> chars;
  forEachChar(text, [&](char32_t c) {
    XftFont* font = fontFor(c);
    chars.push_back(XftCharFontSpec{font, FcChar32(c), short(x), short(baseline)});
    FcChar32 ucs4 = c;
    XGlyphInfo extents;
    XftTextExtents32(display_, font, &ucs4, 1, &extents);
    x += extents.xOff;
  });
  if (!chars.empty()) XftDrawCharFontSpec(draw, &colour, chars.data(), int(chars.size()));
}

int textWidth(X11Font* font, std::string_view text) {
  if (text.empty()) return 0;
  // Counts 7 pixels for each byte, not each character: "abc" is 21 wide, and a two-byte character
  // 14.
  if (!font) return int(text.size()) * 7;
  return font->width(text);
}

std::vector<std::string> wrapText(X11Font* font, std::string_view text, int maxWidth) {
  return wrapText(text, maxWidth, [&](std::string_view s) { return textWidth(font, s); });
}

}  // namespace forms
