// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// UTF-8 as the X11 and Wayland back ends take a caption or a box's text from
// the window's description, which may hold any bytes: what is a character,
// and what is shown as '?'.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::size_t length;  // of the sequence at the start; 0 when it is none
  std::string shown;   // validUtf8 of the bytes
};

TEST(Utf8, SequencesAndWhatIsShown) {
  const Utf8Case cases[] = {
      {"ASCII", "A", 1, "A"},
      {"two bytes, the first and the last", "\xC2\x80\xDF\xBF", 2, "\xC2\x80\xDF\xBF"},
      {"overlong two bytes", "\xC0\xAF\xC1\xBF", 0, "????"},
      {"three bytes", "\xE2\x82\xAC", 3, "\xE2\x82\xAC"},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, "???"},
      {"the lowest three bytes", "\xE0\xA0\x80", 3, "\xE0\xA0\x80"},
      {"a surrogate", "\xED\xA0\x80", 0, "???"},
      {"the last before the surrogates", "\xED\x9F\xBF", 3, "\xED\x9F\xBF"},
      {"four bytes", "\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, "????"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, "\xF4\x8F\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, "????"},
      {"no lead byte", "\x80", 0, "?"},
      {"cut short, then ASCII",
       "\xE2\x82"
       "A",
       0, "??A"},
      {"F5 and above are no lead byte", "\xF5\x80\x80\x80", 0, "????"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(forms::utf8SequenceLength(c.bytes), c.length);
    EXPECT_EQ(forms::validUtf8(c.bytes), c.shown);
  }
}

TEST(Utf8, DecodesEachLength) {
  EXPECT_EQ(forms::utf8Decode("A", 1), U'A');
  EXPECT_EQ(forms::utf8Decode("\xC3\xA9", 2), U'\u00E9');
  EXPECT_EQ(forms::utf8Decode("\xE2\x82\xAC", 3), U'\u20AC');
  EXPECT_EQ(forms::utf8Decode("\xF4\x8F\xBF\xBF", 4), U'\U0010FFFF');
}

}  // namespace
