// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Resources of a headless build: the generated sources that stand in for the
// Windows executable's resource section register themselves here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace forms {

class EmbeddedResource {
 public:
  EmbeddedResource(const char* name, const std::uint8_t* data, std::size_t size);

  std::string_view name;
  const std::uint8_t* data;
  std::size_t size;

  static const std::vector<const EmbeddedResource*>& all();
};

}  // namespace forms
