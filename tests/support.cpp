// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formtext.h"

namespace {
std::string readAll(const char* path) {
  // Binary mode keeps the bytes as stored, with no line-end translation, which the compiled stream
  // needs.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

std::vector<std::uint8_t> builtFormStream() {
  std::string bytes = readAll(LINEDRAW_FORM_STREAM);
  return {bytes.begin(), bytes.end()};
}

std::string formDescriptionText() { return readAll(LINEDRAW_FORM_TEXT); }

std::vector<std::uint8_t> descriptionWith(std::initializer_list<Edit> edits) {
  std::string text = formDescriptionText();
  for (auto [from, to] : edits) {
    // The search starts from the top of the text as edited so far and takes only the first match,
    // so order matters: a later edit can hit what an earlier one put in, and repeats further down
    // stay.
    std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture text not found: " + std::string(from));
    text.replace(at, from.size(), to);
  }
  return forms::writeFormStream(forms::parseFormText(text));
}
