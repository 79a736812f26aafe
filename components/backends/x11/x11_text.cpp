// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "x11_text.h"

#include <cstdint>

namespace forms {

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t sequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
  auto follow = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  std::uint8_t b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return follow(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!follow(1) || !follow(2)) return 0;
    std::uint8_t b1 = byte(1);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0)) return 0;  // overlong, surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!follow(1) || !follow(2) || !follow(3)) return 0;
    std::uint8_t b1 = byte(1);
    if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90)) return 0;  // overlong, > U+10FFFF
    return 4;
  }
  return 0;
}

std::uint32_t decode(std::string_view s, std::size_t n) {
  auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(s[i])); };
  switch (n) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// The longest prefix of `word` (at character boundaries, at least one
// character) that fits in `maxWidth`.
std::size_t fittingPrefix(Display* display, XftFont* font, std::string_view word, int maxWidth) {
  std::size_t fits = 0;
  for (std::size_t at = 0; at < word.size();) {
    std::size_t n = sequenceLength(word.substr(at));
    if (n == 0) n = 1;
    if (fits > 0 && textWidth(display, font, word.substr(0, at + n)) > maxWidth) break;
    at += n;
    fits = at;
  }
  return fits;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = sequenceLength(text.substr(at));
    if (n == 0) {
      out += '?';
      ++at;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string latin1(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t n = sequenceLength(utf8.substr(at));
    if (n == 0) n = 1;
    std::uint32_t c = decode(utf8.substr(at), n);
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
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::string line;
    std::size_t at = 0;
    while (at <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', at);
      std::string_view word = paragraph.substr(at, space == std::string_view::npos ? space : space - at);
      std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
      if (textWidth(display, font, candidate) <= maxWidth) {
        line = std::move(candidate);
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        while (word.size() > 1 && textWidth(display, font, word) > maxWidth) {
          std::size_t n = fittingPrefix(display, font, word, maxWidth);
          lines.emplace_back(word.substr(0, n));
          word.remove_prefix(n);
        }
        line = std::string(word);
      }
      if (space == std::string_view::npos) break;
      at = space + 1;
    }
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace forms
