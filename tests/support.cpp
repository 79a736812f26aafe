#include "support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
std::string readAll(const char* path) {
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
