// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The binary form stream ("TPF0"): a tree of objects, each with its class
// name, its name, its properties in order, and its children.
//
// readFormStream() turns bytes into a FormObject tree and checks the format
// only; what the names mean is the loader's business. writeFormStream() is the
// canonical writer: integers in their smallest form, strings short when they
// fit, no prefix bytes, so the same tree always gives the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exception.h"
#include "names.h"

namespace forms {

enum class ValueKind { Integer, String, Identifier, Boolean };

struct Identifier {
  std::string name;
  bool operator==(const Identifier&) const = default;
};

struct Value {
  std::variant<std::int64_t, std::string, Identifier, bool> data;

  ValueKind kind() const { return static_cast<ValueKind>(data.index()); }
  bool operator==(const Value&) const = default;
};

const char* kindName(ValueKind kind);

struct Property {
  std::string name;
  Value value;
  bool operator==(const Property&) const = default;
};

struct FormObject {
  std::string className;
  std::string name;
  std::vector<Property> properties;
  std::vector<FormObject> children;
  bool operator==(const FormObject&) const = default;
};

// Deeper nesting than this is rejected rather than recursed into.
inline constexpr int kMaxFormDepth = 32;

// Throws EReadError naming the object and property being read.
FormObject readFormStream(std::span<const std::uint8_t> bytes);

// Throws EWriteError for what the format cannot hold: a class, object or
// property name, or an identifier value, that is not an identifier of at most
// 255 bytes.
std::vector<std::uint8_t> writeFormStream(const FormObject& root);

}  // namespace forms
