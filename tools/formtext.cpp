// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "formtext.h"

#include <cctype>
#include <limits>

namespace forms {

namespace {

// Turns the text form of a window description into a FormObject tree by recursive descent, and the
// tree back into text. One position and one line number move through the text; each method reads
// on from where the last one stopped, skipping white space between tokens as it goes. A failure
// throws out of the whole parse, so a caller gets a whole tree or none. The printing half appends
// to one string and quotes values in the form the parser reads.
class TextParser {
 public:
  explicit TextParser(std::string_view text) : text_(text) {}

  FormObject parse() {
    // Depth counts from 1 here, so the root itself uses up one level of kMaxFormDepth.
    FormObject root = object(1);
    skipSpace();
    if (pos_ != text_.size()) fail("unexpected text after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw EReadError("Window description, line " + std::to_string(line_) + ": " + what);
  }

  // The line count advances only here, so any step over a newline must go through this method or
  // later errors name the wrong line.
  void skipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++pos_;
      else break;
    }
  }

  static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // Never returns an empty word: at the end of the text it fails, which is also what stops the
  // endless loop in object() when an "end" is missing.
  std::string word() {
    skipSpace();
    std::size_t start = pos_;
    while (pos_ < text_.size() && identChar(text_[pos_])) ++pos_;
    std::string w(text_.substr(start, pos_ - start));
    if (w.empty())
      fail(pos_ < text_.size() ? std::string("unexpected '") + text_[pos_] + "'"
                               : std::string("unexpected end of text"));
    return w;
  }

  std::string name(const char* what) {
    std::string w = word();
    if (!isIdentifier(w)) fail(std::string(what) + " \"" + w + "\" is not a valid name");
    if (w.size() > 255) fail(std::string(what) + " is longer than 255 characters");
    return w;
  }

  void expect(char c) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  // The depth check comes before anything is read, so nested input cannot drive the recursion past
  // kMaxFormDepth.
  FormObject object(int depth) {
    if (depth > kMaxFormDepth) fail("objects nested too deeply");
    if (!sameText(word(), "object")) fail("'object' expected");
    FormObject obj;
    obj.name = name("object name");
    expect(':');
    obj.className = name("class name");
    for (;;) {
      skipSpace();
      std::size_t save = pos_;
      int saveLine = line_;
      std::string w = word();
      if (sameText(w, "end")) return obj;
      if (sameText(w, "object")) {
        // Steps back to the word, since the nested call expects to read "object" itself.
        pos_ = save;
        line_ = saveLine;
        obj.children.push_back(object(depth + 1));
        continue;
      }
      if (!isIdentifier(w)) fail("property name \"" + w + "\" is not a valid name");
      // Properties must come before children, the order print() writes them in.
      if (!obj.children.empty()) fail("property " + w + " after a child object");
      expect('=');
      obj.properties.push_back(Property{w, value()});
    }
  }

  Value value() {
    skipSpace();
    if (pos_ >= text_.size()) fail("value expected");
    char c = text_[pos_];
    if (c == '\'' || c == '#') return Value{string()};
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return Value{integer()};
    std::string w = name("identifier");
    if (sameText(w, "True")) return Value{true};
    if (sameText(w, "False")) return Value{false};
    return Value{Identifier{w}};
  }

  // Checked before each step, so that no magnitude wraps: the largest is
  // 2^63 for a negative number and 2^63 - 1 otherwise.
  std::int64_t integer() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    std::size_t start = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      std::uint64_t digit = std::uint64_t(text_[pos_] - '0');
      // The division keeps the test itself from overflowing. For a positive number at
      // 922337203685477580, a next digit of 7 passes and 8 fails, as (limit - 8) / 10 is one less.
      if (magnitude > (limit - digit) / 10) fail("integer out of the 64-bit range");
      magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    if (pos_ == start) fail("digits expected");
    if (pos_ < text_.size() && identChar(text_[pos_])) fail("malformed integer");
    // Negated while unsigned, because 2^63 has no positive 64-bit signed counterpart.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
  }

  // Joins quoted runs and character codes that touch: 'a'#10'b' is three bytes. Anything else, a
  // space included, ends the value.
  std::string string() {
    std::string s;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') fail("unterminated string");
          if (text_[pos_] == '\'') {
            // A doubled quote stands for one; a single one closes the run.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              s += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          s += text_[pos_++];
        }
      } else if (c == '#') {
        ++pos_;
        int code = 0;
        std::size_t start = pos_;
        // At most three digits are taken, so the code cannot overflow before the range check: #256
        // fails there.
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) &&
               pos_ - start < 3)
          code = code * 10 + (text_[pos_++] - '0');
        if (pos_ == start || code > 255) fail("malformed character code");
        s += char(code);
      } else {
        break;
      }
    }
    return s;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Switches between quoted runs and codes byte by byte, so a newline followed by 5 becomes #10'5'
// and the digit cannot join the code. The unsigned loop variable keeps bytes from 0x80 up
// positive: 0xC3 gives #195.
std::string quote(const std::string& s) {
  // Without this an empty string would print as nothing, and the parser would find no value after
  // the '='.
  if (s.empty()) return "''";
  std::string out;
  bool open = false;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      if (!open) {
        out += '\'';
        open = true;
      }
      if (c == '\'') out += '\'';
      out += char(c);
    } else {
      if (open) {
        out += '\'';
        open = false;
      }
      out += '#' + std::to_string(c);
    }
  }
  if (open) out += '\'';
  return out;
}

void print(const FormObject& obj, int depth, std::string& out) {
  std::string indent(std::size_t(depth) * 2, ' ');
  out += indent + "object " + obj.name + ": " + obj.className + "\n";
  for (const Property& p : obj.properties) {
    out += indent + "  " + p.name + " = ";
    switch (p.value.kind()) {
      case ValueKind::Integer: out += std::to_string(std::get<std::int64_t>(p.value.data)); break;
      case ValueKind::String: out += quote(std::get<std::string>(p.value.data)); break;
      case ValueKind::Identifier: out += std::get<Identifier>(p.value.data).name; break;
      case ValueKind::Boolean: out += std::get<bool>(p.value.data) ? "True" : "False"; break;
    }
    out += "\n";
  }
  for (const FormObject& child : obj.children) print(child, depth + 1, out);
  out += indent + "end\n";
}

}  // namespace

FormObject parseFormText(std::string_view text) { return TextParser(text).parse(); }

std::string printFormText(const FormObject& root) {
  std::string out;
  print(root, 0, out);
  return out;
}

}  // namespace forms
