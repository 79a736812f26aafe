// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "wayland_text.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "utf8.h"
#include "wrap.h"
#include "wayland_painter.h"

namespace forms {

namespace {

// FreeType's 26.6 fixed point, rounded outwards as Xft does for its
// metrics.
int ceil26(FT_Pos v) { return int((v + 63) >> 6); }
// The shift rounds towards minus infinity, also below zero: -205 (about -3.2 pixels) gives -4.
int floor26(FT_Pos v) { return int(v >> 6); }

}  // namespace

// Pairs are consumed from the left, so "R&&D &Now" gives "R&D Now" and "&&&x" gives "&x"; a single
// "&" at the end is dropped too. Going by bytes is fine in UTF-8, where no part of a longer
// character equals "&".
std::string waylandButtonLabel(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

// Asks fontconfig for a match, opens its file and sets its size. The pattern is kept to the end
// because the fallback list is built from it; both patterns are destroyed on every path. The
// library must outlive the font, which opens fallback faces from it later.
std::unique_ptr<WaylandFont> WaylandFont::open(FT_Library library, int pixelSize) {
  if (!library || pixelSize < 1 || !FcInit()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(pixelSize));
  FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
  // Both substitutions have to be done before FcFontMatch: first the user's configuration, then
  // defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (!match) {
    FcPatternDestroy(pattern);
    return nullptr;
  }
  FcChar8* file = nullptr;
  int index = 0;
  FT_Face face = nullptr;
  // The file name belongs to the match, so the face is opened before the match is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
  }
  // Hinting as the desktop's fontconfig settings say, as Xft follows them.
  FcBool hinting = FcTrue, autohint = FcFalse;
  // These values stand when the match lacks the property, as the getters then leave them alone.
  int hintStyle = FC_HINT_SLIGHT;
  FcPatternGetBool(match, FC_HINTING, 0, &hinting);
  FcPatternGetBool(match, FC_AUTOHINT, 0, &autohint);
  FcPatternGetInteger(match, FC_HINT_STYLE, 0, &hintStyle);
  double size = pixelSize;
  FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &size);
  FcPatternDestroy(match);
  // The matched size may differ from the one asked for. It is rounded to whole pixels, at least 1:
  // 13.4 gives 13 and 13.6 gives 14. A width of 0 means the same as the height.
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1.0, size + 0.5))) != 0) {
    if (face) FT_Done_Face(face);
    FcPatternDestroy(pattern);
    return nullptr;
  }
  std::int32_t flags = FT_LOAD_DEFAULT;
  // Medium and full hinting keep FreeType's normal target.
  if (!hinting || hintStyle == FC_HINT_NONE) flags |= FT_LOAD_NO_HINTING;
  else if (hintStyle == FC_HINT_SLIGHT) flags |= FT_LOAD_TARGET_LIGHT;
  if (autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<WaylandFont> font(new WaylandFont(library, face, flags, pattern));
  FcPatternDestroy(pattern);
  return font;
}

// Needs a face whose size is already set, since it reads the scaled metrics. The descender is
// negative below the baseline, so descent_ comes out positive. The height is never less than both
// together: 15 with an ascent of 12 and a descent of 4 becomes 16.
WaylandFont::WaylandFont(FT_Library library, FT_Face face, std::int32_t loadFlags, FcPattern* pattern)
    : library_(library), face_(face), loadFlags_(loadFlags), fallback_(pattern) {
  const FT_Size_Metrics& m = face_->size->metrics;
  ascent_ = ceil26(m.ascender);
  descent_ = -floor26(m.descender);
  height_ = std::max(ceil26(m.height), ascent_ + descent_);
}

WaylandFont::~WaylandFont() {
  for (auto& [index, face] : fallbackFaces_)
    if (face) FT_Done_Face(face);
  FT_Done_Face(face_);
}

FT_Face WaylandFont::faceFor(char32_t c) {
  if (FT_Get_Char_Index(face_, FT_ULong(c)) != 0) return face_;
  int index = fallback_.find(c);
  if (index < 0) return face_;
  auto it = fallbackFaces_.find(index);
  if (it == fallbackFaces_.end()) {
    FT_Face face = nullptr;
    if (FcPattern* pattern = fallback_.prepared(index)) {
      FcChar8* file = nullptr;
      int faceIndex = 0;
      if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(pattern, FC_INDEX, 0, &faceIndex);
        if (FT_New_Face(library_, reinterpret_cast<const char*>(file), faceIndex, &face) != 0) face = nullptr;
      }
      FcPatternDestroy(pattern);
    }
    // At the size of the font's own characters.
    if (face && FT_Set_Pixel_Sizes(face, 0, face_->size->metrics.y_ppem) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
    // A null face is stored as well, so a file that cannot be read is not tried again for each
    // character.
    it = fallbackFaces_.emplace(index, face).first;
  }
  return it->second ? it->second : face_;
}

// Renders a character once and keeps it. The reference stays good while others are added, as a
// std::map does not move its elements. A character that fails to load is kept as an empty glyph
// with no advance.
const WaylandFont::Glyph& WaylandFont::glyph(char32_t c) {
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  FT_Face face = faceFor(c);
  if (FT_Load_Char(face, c, loadFlags_ | FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // Rounded to the nearest pixel: 467 (about 7.3) gives 7 and 480 (7.5) gives 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    // Other bitmap kinds, such as colour ones, draw nothing but keep their advance. The pixels are
    // copied because the next load overwrites the face's slot.
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY || b.pixel_mode == FT_PIXEL_MODE_MONO) {
      g.width = int(b.width);
      g.rows = int(b.rows);
      g.coverage.resize(std::size_t(g.width) * std::size_t(g.rows));
      for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
          // The pitch is in bytes and can be more than a row's pixels need.
          const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
          // One-bit rows have the leftmost pixel in the highest bit: x = 10 is bit 5 of byte 1,
          // widened to 0 or 255.
          std::uint8_t v = b.pixel_mode == FT_PIXEL_MODE_GRAY
                               ? row[x]
                               : std::uint8_t((row[x / 8] >> (7 - x % 8) & 1) * 255);
          g.coverage[std::size_t(y * g.width + x)] = v;
        }
    }
  }
  return glyphs_.emplace(c, std::move(g)).first->second;
}

// Adds the same whole-pixel advances that draw() steps by, without kerning, so measured and drawn
// text agree.
int WaylandFont::width(std::string_view text) {
  int w = 0;
  forEachChar(text, [&](char32_t c) { w += glyph(c).advance; });
  return w;
}

void WaylandFont::draw(WaylandImage& image, const Rect& clip, int x, int baseline, std::string_view text,
                       Rgb colour) {
  // The clip is cut to the image as well, which keeps every pixel written below inside the buffer.
  int left = std::max(clip.left, 0), top = std::max(clip.top, 0);
  int right = std::min(clip.left + clip.width, image.width);
  int bottom = std::min(clip.top + clip.height, image.height);
  // Rgb holds red in its low byte, the reverse of the image's pixels.
  std::uint32_t cr = colour & 0xFF, cg = colour >> 8 & 0xFF, cb = colour >> 16 & 0xFF;
  forEachChar(text, [&](char32_t c) {
    const Glyph& g = glyph(c);
    for (int gy = 0; gy < g.rows; ++gy) {
      // The glyph's top counts upwards from the baseline: with a baseline of 20 and a top of 9 the
      // first row is 11.
      int py = baseline - g.top + gy;
      if (py < top || py >= bottom) continue;
      for (int gx = 0; gx < g.width; ++gx) {
        int px = x + g.left + gx;
        if (px < left || px >= right) continue;
        std::uint32_t a = g.coverage[std::size_t(gy * g.width + gx)];
        if (!a) continue;
        std::uint32_t& p = image.pixels[std::size_t(py) * std::size_t(image.stride) + std::size_t(px)];
        auto mix = [&](std::uint32_t under, std::uint32_t over) {
          return (over * a + under * (255 - a) + 127) / 255;
        };
        // Each channel is weighted by the coverage and rounded to nearest: 255 gives the text's
        // colour exactly, and 128 of black over white gives 127.
        std::uint32_t r = mix(p >> 16 & 0xFF, cr), gr = mix(p >> 8 & 0xFF, cg), b = mix(p & 0xFF, cb);
        p = 0xFF000000u | r << 16 | gr << 8 | b;
      }
    }
    x += g.advance;
  });
}

// Measures through width(), so lines break by the advances that draw() uses.
std::vector<std::string> WaylandFont::wrap(std::string_view text, int maxWidth) {
  return wrapText(text, maxWidth, [this](std::string_view s) { return width(s); });
}

}  // namespace forms
