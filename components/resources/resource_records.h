// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The resources of the builds without a Windows resource section (X11, web):
// what windres puts in the Windows executable, kept as a run of records that
// the build's resource step (cmake/embed_resources.py) makes. The X11
// executable keeps the run in its ELF section "linedraw_rsrc", the web
// build in its .wasm's custom section of that name.
//
// The run is a sequence of records, each 8-byte aligned:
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

inline constexpr std::size_t kResourceHeaderSize = 32;
inline constexpr std::size_t kResourceNameSize = 20;

// The data of the resource `name` (ASCII, case-insensitive) among `records`;
// nothing when there is none. A damaged record ends the search.
std::optional<std::span<const std::uint8_t>> findResourceRecord(std::span<const std::uint8_t> records,
                                                                std::string_view name);

}  // namespace forms
