// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The message box's text in lines, as both native back ends wrap it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// `text` in lines no wider than `maxWidth` by `width`: at each '\n', and
// between words where they no longer fit; a word wider than a line is cut
// at character boundaries (at least one character a line).
std::vector<std::string> wrapText(std::string_view text, int maxWidth,
                                  const std::function<int(std::string_view)>& width);

}  // namespace forms
