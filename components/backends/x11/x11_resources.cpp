#include "x11_resources.h"

#include <cstring>

// Defined by the linker around the section when the executable has one.
extern "C" {
extern const std::uint8_t __start_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
extern const std::uint8_t __stop_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
}

namespace forms {

namespace {

std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool sameName(const std::uint8_t* stored, std::string_view name) {
  if (name.size() >= kX11ResourceNameSize) return false;
  for (std::size_t i = 0; i < kX11ResourceNameSize; ++i) {
    char want = i < name.size() ? upper(name[i]) : '\0';
    if (upper(char(stored[i])) != want) return false;
    if (want == '\0') return true;
  }
  return false;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> findX11Resource(std::span<const std::uint8_t> section,
                                                             std::string_view name) {
  std::size_t at = 0;
  while (section.size() - at >= kX11ResourceHeaderSize) {
    const std::uint8_t* record = section.data() + at;
    if (std::memcmp(record, "RSRC", 4) != 0) break;
    std::uint32_t size = readU32(record + 4), capacity = readU32(record + 8);
    if (size > capacity || capacity % 8 != 0 ||
        capacity > section.size() - at - kX11ResourceHeaderSize)
      break;
    if (sameName(record + 12, name))
      return section.subspan(at + kX11ResourceHeaderSize, size);
    at += kX11ResourceHeaderSize + capacity;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> x11ResourceSection() {
  if (!__start_linedraw_rsrc || !__stop_linedraw_rsrc) return {};
  return {__start_linedraw_rsrc, std::size_t(__stop_linedraw_rsrc - __start_linedraw_rsrc)};
}

}  // namespace forms
