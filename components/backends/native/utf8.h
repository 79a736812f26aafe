// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// UTF-8 as the native back ends draw it: captions and box texts come from
// the window's description, which may hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace forms {

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8SequenceLength(std::string_view s);

// The character of the valid sequence of `n` bytes at the start of `s`.
char32_t utf8Decode(std::string_view s, std::size_t n);

// `text` with each byte that starts no valid sequence replaced by '?'.
std::string validUtf8(std::string_view text);

// Calls `each` with each character of `text`, in order; `text` is valid
// (validUtf8's).
template <typename Each>
void forEachChar(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = utf8SequenceLength(text.substr(at));
    if (n == 0) n = 1;
    each(utf8Decode(text.substr(at), n));
    at += n;
  }
}

}  // namespace forms
