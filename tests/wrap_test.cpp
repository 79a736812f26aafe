// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The message box's text in lines, as the X11 and Wayland back ends wrap it,
// with a font whose every character is one unit wide: each case's lines are
// exact, so a lost or doubled character shows in every run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8.h"
#include "wrap.h"

namespace {

// One unit a whole character; a byte of none, as a character cut in two
// would leave, draws nothing.
int characters(std::string_view s) {
  int n = 0;
  for (std::size_t at = 0; at < s.size();) {
    std::size_t length = forms::utf8SequenceLength(s.substr(at));
    n += length ? 1 : 0;
    at += length ? length : 1;
  }
  return n;
}

struct WrapCase {
  const char* name;
  std::string text;
  int maxWidth;
  std::vector<std::string> lines;
};

TEST(Wrap, LinesOfEachCase) {
  const WrapCase cases[] = {
      {"empty text: one empty line", "", 10, {""}},
      {"fits on one line", "one two", 7, {"one two"}},
      {"breaks between words", "one two three", 7, {"one two", "three"}},
      {"every word on a line of its own", "alpha beta gamma", 5, {"alpha", "beta", "gamma"}},
      {"a line ends at each newline", "one\ntwo three", 20, {"one", "two three"}},
      {"an empty paragraph stays", "one\n\ntwo", 20, {"one", "", "two"}},
      {"a newline at the end gives an empty line", "one\n", 20, {"one", ""}},
      {"a word wider than a line is cut", "abcdefgh", 3, {"abc", "def", "gh"}},
      {"a cut word after a short one", "ab cdefgh ij", 4, {"ab", "cdef", "gh", "ij"}},
      {"cut at characters, not bytes",
       "\xC3\xA9\xC3\xA9\xC3\xA9 \xE2\x82\xAC",
       2,
       {"\xC3\xA9\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC"}},
      {"at least one character a line", "ab c", 0, {"a", "b", "c"}},
      {"the click error in a narrow box",
       "Access violation: Form1.PaintBox1 is not assigned",
       20,
       {"Access violation:", "Form1.PaintBox1 is", "not assigned"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(forms::wrapText(c.text, c.maxWidth, characters), c.lines);
  }
}

}  // namespace
