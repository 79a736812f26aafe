// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The resources of an X11 build: the records of the resource step
// (resource_records.h), kept in the executable's ELF section
// "linedraw_rsrc".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "resource_records.h"

namespace forms {

inline std::optional<std::span<const std::uint8_t>> findX11Resource(std::span<const std::uint8_t> section,
                                                                    std::string_view name) {
  return findResourceRecord(section, name);
}

// The linked executable's resource section (empty when it has none).
std::span<const std::uint8_t> x11ResourceSection();

}  // namespace forms
