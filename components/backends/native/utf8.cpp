// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "utf8.h"

#include <cstdint>

namespace forms {

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
  // The bounds test comes first, so a sequence cut off by the end of the text gives 0 instead of
  // reading past it.
  auto follow = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  // Needs a non-empty `s`; the loops that call this stop before the end of their text.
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

// Checks nothing: `n` must come from utf8SequenceLength(). For E2 82 AC, n is 3 and the parts
// 0x2000, 0x80 and 0x2C join to U+20AC.
char32_t utf8Decode(std::string_view s, std::size_t n) {
  auto b = [&](std::size_t i) { return char32_t(std::uint8_t(s[i])); };
  switch (n) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = utf8SequenceLength(text.substr(at));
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

}  // namespace forms
