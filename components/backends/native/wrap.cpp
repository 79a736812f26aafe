// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "wrap.h"

#include "utf8.h"

namespace forms {

namespace {

// The longest prefix of `word` (at character boundaries, at least one
// character) that fits in `maxWidth`.
std::size_t fittingPrefix(std::string_view word, int maxWidth,
                          const std::function<int(std::string_view)>& width) {
  std::size_t fits = 0;
  for (std::size_t at = 0; at < word.size();) {
    std::size_t n = utf8SequenceLength(word.substr(at));
    if (n == 0) n = 1;
    // The first character is taken unmeasured, even if it is wider than `maxWidth`: a prefix of 0
    // bytes would keep wrapText() cutting the same word forever.
    if (fits > 0 && width(word.substr(0, at + n)) > maxWidth) break;
    at += n;
    fits = at;
  }
  return fits;
}

}  // namespace

// Fills each line greedily, word by word. With one unit per character and a `maxWidth` of 4, "ab
// cdefghi" gives "ab", "cdef" and "ghi".
std::vector<std::string> wrapText(std::string_view text, int maxWidth,
                                  const std::function<int(std::string_view)>& width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::string line;
    std::size_t at = 0;
    // `<=` lets a paragraph that is empty or ends in a space yield one last empty word.
    while (at <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', at);
      std::string_view word = paragraph.substr(at, space == std::string_view::npos ? space : space - at);
      std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
      if (width(candidate) <= maxWidth) {
        line = std::move(candidate);
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        while (word.size() > 1 && width(word) > maxWidth) {
          std::size_t n = fittingPrefix(word, maxWidth, width);
          lines.emplace_back(word.substr(0, n));
          word.remove_prefix(n);
        }
        // The rest of a cut word opens the next line, where later words may join it. This also
        // gives `line` a known value again after the move above.
        line = std::string(word);
      }
      if (space == std::string_view::npos) break;
      at = space + 1;
    }
    // Pushed even when empty, so blank lines survive: "a\n\nb" gives three lines, and an empty
    // text gives one.
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace forms
