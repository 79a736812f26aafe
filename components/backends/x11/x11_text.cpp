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
    if (n == 0) n = 1;
    std::uint32_t c = utf8Decode(utf8.substr(at), n);
    // STRING holds the printable characters of ISO 8859-1, tab and newline:
    // no other C0 or C1 control, nor DEL, may reach a window manager.
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    bool allowed = c <= 0xFF && (!control || c == '\t' || c == '\n');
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
      ++i;
    }
  }
  return out;
}

int textWidth(Display* display, XftFont* font, std::string_view text) {
  if (text.empty()) return 0;
  if (!font) return int(text.size()) * 7;
  XGlyphInfo extents;
  XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8*>(text.data()), int(text.size()),
                     &extents);
  return extents.xOff;
}

std::vector<std::string> wrapText(Display* display, XftFont* font, std::string_view text, int maxWidth) {
  return wrapText(text, maxWidth, [&](std::string_view s) { return textWidth(display, font, s); });
}

}  // namespace forms
