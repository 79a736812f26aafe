// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// How names match: without regard to case, for the letters of the ASCII
// alphabet and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "names.h"

namespace {

// Each character a name can hold, and the characters next to the letters in
// ASCII ('@' and '[' around 'A'..'Z', '`' and '{' around 'a'..'z'), with the
// class it falls in when case is ignored: same class, same character.
struct Fold {
  std::string_view chars;
  std::string_view folded;
};
constexpr Fold kFolds[] = {
    {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"0123456789_", "0123456789_"},
    {"@[`{", "@[`{"},
};

TEST(Names, SameTextFoldsTheCaseOfExactlyTheLetters) {
  std::string all, folded;
  for (const Fold& f : kFolds) {
    ASSERT_EQ(f.chars.size(), f.folded.size());
    all += f.chars;
    folded += f.folded;
  }
  // Every pair, both ways round: equal exactly when they fold alike.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = 0; j < all.size(); ++j) {
      std::string a(1, all[i]), b(1, all[j]);
      EXPECT_EQ(forms::sameText(a, b), folded[i] == folded[j]) << "'" << a << "' and '" << b << "'";
    }
}

TEST(Names, SameTextComparesWholeNames) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"Button1Click", "BUTTON1CLICK", true},
      {"tpaintbox", "TPaintBox", true},
      {"", "", true},
      {"Button1", "Button", false},
      {"Button", "Button1", false},
      {"Button1", "Button2", false},
      {"Button1", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(forms::sameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
