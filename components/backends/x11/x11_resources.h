// The resources of an X11 build: what windres puts in the Windows
// executable's resource section, kept here in an ELF section of its own,
// "linedraw_rsrc", made at build time by embed-resources.py.
//
// The section is a run of records, each 8-byte aligned:
//
//   offset  size      what
//   0       4         "RSRC"
//   4       4         size: bytes of data in use (little-endian)
//   8       4         capacity: bytes of data stored, a multiple of 8, >= size
//   12      20        name, NUL-padded (at most 19 characters)
//   32      capacity  data, then zero padding
//
// Keeping a capacity beside the size lets a record be patched in place with
// shorter data without moving the records after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace forms {

inline constexpr std::size_t kX11ResourceHeaderSize = 32;
inline constexpr std::size_t kX11ResourceNameSize = 20;

// The data of the resource `name` (ASCII, case-insensitive) among `section`'s
// records; nothing when there is none. A damaged record ends the search.
std::optional<std::span<const std::uint8_t>> findX11Resource(std::span<const std::uint8_t> section,
                                                             std::string_view name);

// The linked executable's resource section (empty when it has none).
std::span<const std::uint8_t> x11ResourceSection();

}  // namespace forms
