// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The rules of names, shared by the form stream and the class registry: a
// name is an ASCII identifier (a letter or '_', then letters, digits or '_'),
// and names match without regard to case. Inline, so that the form tool can
// use them without the rest of the core.
#pragma once

#include <string>
#include <string_view>

namespace forms {

inline bool isIdentifier(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

inline char upperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

inline std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperCase(c);
  return out;
}

inline bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  return true;
}

}  // namespace forms
