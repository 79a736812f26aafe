// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "formstream.h"

#include <cstring>
#include <limits>

namespace forms {

namespace {

// Converts between the bytes of a form stream and a FormObject tree. Reader checks the signature,
// then moves forward through the data with one position, pos_; readObject() recurses once per
// child, and its helpers check that enough bytes remain before taking them. Writer appends the
// same layout to out_: two names, the properties, a zero byte, the children, a zero byte. Both
// sides share the value tags below and test names with isIdentifier(). The public functions make a
// fresh Reader or Writer for each call, so no state outlives it.
constexpr std::uint8_t kSignature[4] = {'T', 'P', 'F', '0'};

enum : std::uint8_t {
  kEndOfList = 0x00,
  kList = 0x01,
  kInt8 = 0x02,
  kInt16 = 0x03,
  kInt32 = 0x04,
  kExtended = 0x05,
  kString = 0x06,
  kIdent = 0x07,
  kFalse = 0x08,
  kTrue = 0x09,
  kBinary = 0x0A,
  kSet = 0x0B,
  kLongString = 0x0C,
  kNil = 0x0D,
  kCollection = 0x0E,
  kSingle = 0x0F,
  kCurrency = 0x10,
  kDate = 0x11,
  kWideString = 0x12,
  kInt64 = 0x13,
  kUtf8String = 0x14,
  kUnicodeString = 0x15,
  kQWord = 0x16,
};

// Indexed by the tag itself, so the names must stay in the order of the enum above, which runs
// without gaps from 0.
const char* typeName(std::uint8_t type) {
  // clang-format off
  static const char* const names[] = {
      "end of list",  "list",        "8-bit integer", "16-bit integer", "32-bit integer",
      "extended float", "string",    "identifier",    "false",          "true",
      "binary",       "set",         "long string",   "nil",            "collection",
      "single float", "currency",    "date",          "wide string",    "64-bit integer",
      "UTF-8 string", "UTF-16 string", "64-bit unsigned"};
  // clang-format on
  return type < std::size(names) ? names[type] : "unknown";
}

std::string hexByte(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Reads the stream front to back. `object_` and `property_` say where the
// reader is, so that every error can name them.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Accepts the input only when one root object fills it exactly: bytes left over after the root's
  // closing zero are an error and are not ignored.
  FormObject readRoot() {
    if (bytes_.size() < 4 || std::memcmp(bytes_.data(), kSignature, 4) != 0)
      throw EReadError("Invalid stream format: the window description does not start with \"TPF0\"");
    pos_ = 4;
    FormObject root = readObject(1);
    if (pos_ != bytes_.size())
      fail("unexpected data after the end of the description (" + std::to_string(bytes_.size() - pos_) +
           " bytes)");
    return root;
  }

 private:
  // With object_ "Button1" and property_ "Left" the message begins "Error reading Button1.Left: ";
  // before the root has its name it begins "Error reading window description: ".
  [[noreturn]] void fail(const std::string& what) const {
    std::string where;
    if (!object_.empty()) {
      where = object_;
      if (!property_.empty()) where += "." + property_;
      where += ": ";
    }
    throw EReadError("Error reading " + (where.empty() ? std::string("window description: ") : where) + what +
                     " (at byte " + std::to_string(pos_) + ")");
  }

  // pos_ never passes the size of the data, so the subtraction cannot wrap. Testing pos_ + n
  // instead could overflow for a huge n and let the read through.
  void need(std::size_t n, const char* what) {
    if (bytes_.size() - pos_ < n) fail(std::string(what) + " runs past the end of the data");
  }

  std::uint8_t byte(const char* what) {
    need(1, what);
    return bytes_[pos_++];
  }

  std::uint64_t littleEndian(std::size_t n, const char* what) {
    need(n, what);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  std::string bytesAsString(std::size_t n, const char* what) {
    need(n, what);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

  std::string shortString(const char* what) {
    std::size_t n = byte(what);
    return bytesAsString(n, what);
  }

  std::string name(const char* what) {
    std::string s = shortString(what);
    if (!isIdentifier(s)) fail(std::string(what) + " \"" + printable(s) + "\" is not a valid name");
    return s;
  }

  static std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x7F) out += char(c);
      else out += "\\x" + hexByte(c).substr(2);
    }
    return out;
  }

  // The root is read at depth 1, so 32 levels are accepted and a 33rd fails before any of it is
  // read. This bounds the stack that nested input can use.
  FormObject readObject(int depth) {
    if (depth > kMaxFormDepth)
      fail("objects nested deeper than " + std::to_string(kMaxFormDepth) + " levels");
    property_.clear();
    need(1, "object");
    std::uint8_t first = bytes_[pos_];
    if ((first & 0xF0) == 0xF0)
      fail("object prefix " + hexByte(first) + " (inherited, inline or positioned objects) is not supported");

    FormObject obj;
    obj.className = name("class name");
    obj.name = name("object name");
    // Both names are read while object_ still names the parent, so a bad one is reported there.
    // The parent's name is kept here and put back at the end, because errors between or after
    // children belong to the parent.
    std::string parentObject = object_;
    object_ = obj.name;

    // A zero byte can only be the end marker: a name is never empty, so its length byte is at
    // least 1. peek() leaves the marker in place, hence the step over it after the loop.
    while (peek("property list") != kEndOfList) {
      property_.clear();
      std::string propName = name("property name");
      property_ = propName;
      obj.properties.push_back(Property{propName, readValue()});
    }
    ++pos_;
    property_.clear();

    while (peek("child list") != kEndOfList) obj.children.push_back(readObject(depth + 1));
    ++pos_;

    object_ = parentObject;
    property_.clear();
    return obj;
  }

  std::uint8_t peek(const char* what) {
    need(1, (std::string("end of the ") + what).c_str());
    return bytes_[pos_];
  }

  // The four-byte length can claim almost 4 GiB, but bytesAsString() checks it against the bytes
  // left before it builds the string.
  std::string lengthPrefixed(const char* what) {
    std::uint64_t n = littleEndian(4, what);
    return bytesAsString(static_cast<std::size_t>(n), what);
  }

  Value readValue() {
    std::uint8_t type = byte("value");
    switch (type) {
      // The cast to the stored width comes first so that the sign carries over: the byte 0xFE is
      // 254 as read, -2 as an int8_t, and still -2 once widened to 64 bits.
      case kInt8: return Value{std::int64_t(std::int8_t(littleEndian(1, typeName(type))))};
      case kInt16: return Value{std::int64_t(std::int16_t(littleEndian(2, typeName(type))))};
      case kInt32: return Value{std::int64_t(std::int32_t(littleEndian(4, typeName(type))))};
      case kInt64: return Value{std::int64_t(littleEndian(8, typeName(type)))};
      case kString: return Value{shortString(typeName(type))};
      case kLongString:
      case kUtf8String: return Value{lengthPrefixed(typeName(type))};
      case kIdent: return Value{Identifier{name("identifier")}};
      case kFalse: return Value{false};
      case kTrue: return Value{true};
      case kEndOfList: fail("value missing (end of list found where a value should be)");
      default:
        if (type <= kQWord)
          fail(std::string("values of type ") + typeName(type) + " (" + hexByte(type) +
               ") are not supported");
        fail("unknown value type " + hexByte(type));
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::string object_;
  std::string property_;
};

class Writer {
 public:
  std::vector<std::uint8_t> write(const FormObject& root) {
    out_.assign(std::begin(kSignature), std::end(kSignature));
    object(root);
    return std::move(out_);
  }

 private:
  void object(const FormObject& obj) {
    name(obj.className, obj.name, "class name");
    name(obj.name, obj.name, "object name");
    for (const Property& p : obj.properties) {
      name(p.name, obj.name, "property name");
      value(p.value, obj.name + "." + p.name);
    }
    // Written even when there are no properties, as the second marker is when there are no
    // children: the smallest object is its two names followed by two zero bytes.
    out_.push_back(kEndOfList);
    for (const FormObject& child : obj.children) object(child);
    out_.push_back(kEndOfList);
  }

  // Names and identifier values are short strings: a longer one would need a
  // length byte that cannot hold its length.
  void name(const std::string& s, const std::string& where, const char* what) {
    if (!isIdentifier(s) || s.size() > 255)
      throw EWriteError("Cannot write " + where + ": " + what + " \"" + s.substr(0, 64) +
                        (s.size() > 64 ? "..." : "") + "\" is not a valid name of at most 255 characters");
    shortString(s);
  }

  void shortString(const std::string& s) {
    out_.push_back(std::uint8_t(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }

  // Keeps the low n bytes, which also suits negative numbers in two's complement: -2 in two bytes
  // becomes FE FF, and 300 becomes 2C 01.
  void littleEndian(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(std::uint8_t(v >> (8 * i)));
  }

  void value(const Value& v, const std::string& where) {
    switch (v.kind()) {
      case ValueKind::Integer: {
        std::int64_t i = std::get<std::int64_t>(v.data);
        // Picks the narrowest width whose signed range holds the number: 127 takes one byte but
        // 128 takes two, because the single byte 80 would read back as -128.
        if (i >= -128 && i <= 127) {
          out_.push_back(kInt8);
          littleEndian(std::uint64_t(i), 1);
        } else if (i >= -32768 && i <= 32767) {
          out_.push_back(kInt16);
          littleEndian(std::uint64_t(i), 2);
        } else if (i >= std::numeric_limits<std::int32_t>::min() &&
                   i <= std::numeric_limits<std::int32_t>::max()) {
          out_.push_back(kInt32);
          littleEndian(std::uint64_t(i), 4);
        } else {
          out_.push_back(kInt64);
          littleEndian(std::uint64_t(i), 8);
        }
        break;
      }
      case ValueKind::String: {
        const std::string& s = std::get<std::string>(v.data);
        // One length byte reaches 255; a string of 256 bytes takes the long form, with the length
        // bytes 00 01 00 00.
        if (s.size() <= 255) {
          out_.push_back(kString);
          shortString(s);
        } else {
          out_.push_back(kLongString);
          littleEndian(s.size(), 4);
          out_.insert(out_.end(), s.begin(), s.end());
        }
        break;
      }
      case ValueKind::Identifier:
        out_.push_back(kIdent);
        name(std::get<Identifier>(v.data).name, where, "identifier");
        break;
      case ValueKind::Boolean: out_.push_back(std::get<bool>(v.data) ? kTrue : kFalse); break;
    }
  }

  std::vector<std::uint8_t> out_;
};

}  // namespace

const char* kindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return "integer";
    case ValueKind::String: return "string";
    case ValueKind::Identifier: return "identifier";
    case ValueKind::Boolean: return "boolean";
  }
  return "value";
}

FormObject readFormStream(std::span<const std::uint8_t> bytes) { return Reader(bytes).readRoot(); }

std::vector<std::uint8_t> writeFormStream(const FormObject& root) { return Writer().write(root); }

}  // namespace forms
