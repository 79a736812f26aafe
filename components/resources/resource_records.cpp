// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "resource_records.h"

#include <cstring>

namespace forms {

namespace {

// Finds a named resource by stepping from record to record: each header is checked, its name
// compared, and the offset moved on by header plus capacity. The result is a view into the
// caller's records, not a copy.
std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool sameName(const std::uint8_t* stored, std::string_view name) {
  if (name.size() >= kResourceNameSize) return false;
  for (std::size_t i = 0; i < kResourceNameSize; ++i) {
    // The terminating NUL is compared too, so "ICON" does not match a stored "ICONS".
    char want = i < name.size() ? upper(name[i]) : '\0';
    if (upper(char(stored[i])) != want) return false;
    if (want == '\0') return true;
  }
  return false;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> findResourceRecord(std::span<const std::uint8_t> records,
                                                                std::string_view name) {
  std::size_t at = 0;
  while (records.size() - at >= kResourceHeaderSize) {
    const std::uint8_t* record = records.data() + at;
    if (std::memcmp(record, "RSRC", 4) != 0) break;
    std::uint32_t size = readU32(record + 4), capacity = readU32(record + 8);
    // Keeps `at` within the data, so the subtraction in the loop condition cannot wrap.
    if (size > capacity || capacity % 8 != 0 || capacity > records.size() - at - kResourceHeaderSize) break;
    if (sameName(record + 12, name)) return records.subspan(at + kResourceHeaderSize, size);
    at += kResourceHeaderSize + capacity;
  }
  return std::nullopt;
}

}  // namespace forms
