// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The stored window description: its exact bytes, the text form's round
// trips, and what malformed streams do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "formstream.h"
#include "formtext.h"
#include "support.h"

using namespace std::literals;

namespace {

// Taking a view keeps zero bytes inside a std::string, but a plain literal passed here would end
// at its first zero. Callers with such data pass a string of explicit length.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// TForm1's description, byte by byte as the format's writer rules lay it out:
// names as short strings, integers in the smallest of the 8/16/32-bit forms
// (little-endian), strings as short strings, the event as an identifier, and a
// zero byte closing each property list and each child list.
// clang-format off
const std::string_view kTForm1 =
    "TPF0"
    "\x06TForm1" "\x05" "Form1"
    "\x04" "Left" "\x03\x08\x02"            // 520
    "\x06" "Height" "\x03\x8B\x01"          // 395
    "\x03" "Top" "\x03\x18\x01"             // 280
    "\x05" "Width" "\x03\xCE\x01"           // 462
    "\x07" "Caption" "\x06\x05" "Form1"
    "\x0C" "ClientHeight" "\x03\x8B\x01"    // 395
    "\x0B" "ClientWidth" "\x03\xCE\x01"     // 462
    "\x0A" "LCLVersion" "\x06\x07" "1.0.6.0"
    "\x00"
    "\x09" "TPaintBox" "\x09" "PaintBox1"
    "\x04" "Left" "\x02\x0D"                // 13
    "\x06" "Height" "\x03\x23\x01"          // 291
    "\x03" "Top" "\x02\x10"                 // 16
    "\x05" "Width" "\x03\xB5\x01"           // 437
    "\x00" "\x00"
    "\x07" "TButton" "\x07" "Button1"
    "\x04" "Left" "\x03\xB0\x00"            // 176
    "\x06" "Height" "\x02\x2B"              // 43
    "\x03" "Top" "\x03\x46\x01"             // 326
    "\x05" "Width" "\x02\x6E"               // 110
    "\x07" "Caption" "\x06\x07" "Button1"
    "\x07" "OnClick" "\x07\x0C" "Button1Click"
    "\x08" "TabOrder" "\x02\x00"
    "\x00" "\x00"
    "\x00"sv;
// clang-format on

TEST(FormStream, TheBuiltDescriptionIsExactlyTheExpectedBytes) {
  // The same bytes are demanded of two routes: the description supplied by the build, and the text
  // parsed and written within this test. A mismatch in just one of them tells which route has
  // drifted.
  std::vector<std::uint8_t> golden(kTForm1.begin(), kTForm1.end());
  EXPECT_EQ(builtFormStream(), golden);
  EXPECT_EQ(forms::writeFormStream(forms::parseFormText(formDescriptionText())), golden);
}

// Printing must give back the source text character for character, so the stored text has to be in
// the printer's own layout. The last check runs the whole circle, from bytes to tree to text to
// tree to bytes, and so catches a loss that a single step could hide.
TEST(FormStream, TextAndBinaryRoundTrip) {
  std::string text = formDescriptionText();
  forms::FormObject tree = forms::parseFormText(text);
  EXPECT_EQ(forms::printFormText(tree), text);
  auto binary = forms::writeFormStream(tree);
  EXPECT_EQ(forms::readFormStream(binary), tree);
  EXPECT_EQ(forms::writeFormStream(forms::parseFormText(forms::printFormText(forms::readFormStream(binary)))),
            binary);
}

TEST(FormStream, ValuesOfEveryWidthAndQuotingRoundTrip) {
  // The integers sit on or just past the edges of the signed widths: -128 still fits 8 bits, -129
  // needs 16, -32769 needs 32 and 4294967296, which is 2^32, needs 64. The string mixes a doubled
  // quote with numeric escapes for a control character and a byte above 127.
  const char* text =
      "object A: TX\n"
      "  I8 = -128\n  I16 = 32767\n  I16b = -129\n  I32 = -32769\n  I32b = 2147483647\n  I64 = 4294967296\n"
      "  S = 'it''s'#10'ok'#200\n  Empty = ''\n  T = True\n  F = False\n  E = alNone\n"
      "  object B: TY\n    object C: TZ\n    end\n  end\nend\n";
  forms::FormObject tree = forms::parseFormText(text);
  EXPECT_EQ(forms::printFormText(tree), text);
  auto binary = forms::writeFormStream(tree);
  EXPECT_EQ(forms::readFormStream(binary), tree);
  // Widths chosen by the writer: 0x02, 0x03, 0x03, 0x04, 0x04, 0x13.
  std::string b(binary.begin(), binary.end());
  // Each pattern holds the length-prefixed name, the type byte and the little-endian value, so a
  // value stored too wide fails even though it would read back correctly. For example, -129 is
  // 0xFF7F in 16 bits and appears as 7F FF.
  EXPECT_NE(b.find(std::string("\x02I8\x02\x80", 5)), std::string::npos);
  EXPECT_NE(b.find(std::string("\x04I16b\x03\x7F\xFF", 8)), std::string::npos);
  EXPECT_NE(b.find(std::string("\x03I32\x04\xFF\x7F\xFF\xFF", 9)), std::string::npos);
}

TEST(FormStream, LongStringsAndTheOtherStringFormsAreRead) {
  std::string longText(300, 'x');
  forms::FormObject tree{"TX", "A", {{"S", forms::Value{longText}}}, {}};
  auto binary = forms::writeFormStream(tree);
  // The offset skips the 4-byte signature, then "TX", "A" and "S", each with its length byte: 4 +
  // 3 + 2 + 2 = 11 is the type byte of the value.
  EXPECT_EQ(binary[4 + 3 + 2 + 2], 0x0C) << "a string over 255 bytes is written long";
  EXPECT_EQ(forms::readFormStream(binary), tree);

  // Type 0x14 is followed by a four-byte length, here 3, and that many bytes of text. The explicit
  // size of 21 keeps the zero bytes, and the literal is split before "A" because that letter would
  // otherwise be taken as part of the hex escape.
  auto utf8 =
      bytes(std::string("TPF0\x02TX\x01"
                        "A\x01S\x14\x03\x00\x00\x00\xC3\xA9!\x00\x00",
                        21));
  EXPECT_EQ(std::get<std::string>(forms::readFormStream(utf8).properties.at(0).value.data), "\xC3\xA9!");
}

// The message is matched as a substring, so a case pins the part that matters without repeating
// the whole wording or the byte position.
struct Malformed {
  const char* what;
  std::string stream;
  const char* message;  // a part of the error's text
};

std::string golden() { return std::string(kTForm1); }
// Only the first match changes, so a pattern must include enough bytes to pick its object: "Top"
// with 03 18 01 is the form's, with 02 10 the paint box's. A pattern that is not found makes
// replace throw, so a stale case cannot pass unnoticed.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  s.replace(s.find(from), from.size(), to);
  return s;
}

TEST(FormStream, MalformedStreamsGiveClearErrors) {
  // The truncated case keeps 8 bytes from the start of the paint box's Width: the length byte,
  // five letters, the type byte and the low byte B5. The high byte of the 16-bit value 437 is then
  // missing. The TabOrder case needs an explicit length because its replacement ends in a zero
  // byte.
  const Malformed cases[] = {
      {"bad signature", "TPF1" + golden().substr(4), "does not start with \"TPF0\""},
      {"empty", "", "does not start with \"TPF0\""},
      {"unknown value type", replaced(golden(), "\x03Top\x03\x18\x01", std::string("\x03Top\x17\x18\x01", 7)),
       "Form1.Top: unknown value type 0x17"},
      {"unsupported value type", replaced(golden(), "\x03Top\x02\x10", std::string("\x03Top\x05\x10", 5)),
       "PaintBox1.Top: values of type extended float (0x05) are not supported"},
      {"truncated value", golden().substr(0, golden().find("\x05Width\x03\xB5") + 8),
       "PaintBox1.Width: 16-bit integer runs past the end of the data"},
      {"missing end mark", golden().substr(0, golden().size() - 1), "runs past the end"},
      {"trailing garbage", golden() + "x", "unexpected data after the end"},
      {"name not an identifier",
       replaced(golden(),
                "\x07"
                "Caption\x06\x07"
                "Button1",
                "\x07"
                "Cap-ion\x06\x07"
                "Button1"),
       "Button1: property name \"Cap-ion\" is not a valid name"},
      {"prefix byte", replaced(golden(), "\x07TButton", "\xF1\x07TButton"), "prefix 0xF1"},
      {"value missing", replaced(golden(), "\x08TabOrder\x02", std::string("\x08TabOrder\x00", 10)),
       "Button1.TabOrder: value missing"},
  };
  for (const Malformed& c : cases) {
    try {
      forms::readFormStream(bytes(c.stream));
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError& e) {
      // Any exception other than EReadError escapes the handler and fails the test, so malformed
      // data may not surface as some other kind of error.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The number of properties in which two trees of the same shape differ, each
// an integer on both sides; -1 when they differ in anything else.
int differingIntegers(const forms::FormObject& a, const forms::FormObject& b) {
  // Equal sizes are established first because the loops below use one index for both trees.
  if (a.className != b.className || a.name != b.name || a.properties.size() != b.properties.size() ||
      a.children.size() != b.children.size())
    return -1;
  int count = 0;
  for (std::size_t i = 0; i < a.properties.size(); ++i) {
    const forms::Property &p = a.properties[i], &q = b.properties[i];
    if (p == q) continue;
    // A renamed property or a change of value kind is a different sort of damage from a changed
    // number, so it ends the count with -1.
    if (p.name != q.name || p.value.kind() != forms::ValueKind::Integer ||
        q.value.kind() != forms::ValueKind::Integer)
      return -1;
    ++count;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    int inChild = differingIntegers(a.children[i], b.children[i]);
    // The -1 has to be passed up at once; added to the count, it would cancel out a real
    // difference.
    if (inChild < 0) return -1;
    count += inChild;
  }
  return count;
}

TEST(FormStream, EveryTruncationAndEveryByteFlipIsANamedErrorOrATreeThatWritesBack) {
  std::string g = golden();
  // The bound leaves out the full length, so every proper prefix is tried, from the empty stream
  // to the one lacking just the final zero byte.
  for (std::size_t n = 0; n < g.size(); ++n)
    EXPECT_THROW(forms::readFormStream(bytes(g.substr(0, n))), EReadError) << "cut at " << n;

  const forms::FormObject original = forms::readFormStream(bytes(g));
  // "Error reading OBJECT[.PROPERTY]: WHAT (at byte N)", or "window
  // description" before the first object's name is known.
  const std::regex named(
      R"(Error reading ([A-Za-z_]\w*(\.[A-Za-z_]\w*)?|window description): .+ \(at byte (\d+)\))");
  // These tallies are checked after the loops, so the test cannot pass merely because one of the
  // outcomes never occurred.
  int errors = 0, trees = 0, narrowed = 0;
  for (std::size_t i = 0; i < g.size(); ++i)
    for (int v : {0x00, 0x01, 0x7F, 0xF0, 0xFF}) {
      std::string m = g;
      m[i] = char(v);
      // The byte already had this value, so the stream is still valid and there is nothing to
      // test.
      if (m == g) continue;
      SCOPED_TRACE(testing::Message() << "byte " << i << " set to " << v);
      forms::FormObject tree;
      try {
        tree = forms::readFormStream(bytes(m));
      } catch (const EReadError& e) {
        ++errors;
        std::string what = e.what();
        // Damage to the four signature bytes is reported in its own wording, which need not fit
        // the pattern below.
        if (i < 4) {
          EXPECT_NE(what.find("does not start with \"TPF0\""), std::string::npos) << what;
          continue;
        }
        std::smatch match;
        // The match keeps iterators into the string, so the text must be a named variable that
        // outlives it, not a temporary. ASSERT stops here because the position read next exists
        // only after a match.
        ASSERT_TRUE(std::regex_match(what, match, named)) << what;
        // The bytes before the flip are the valid stream's, so the reader
        // cannot have stopped before it.
        std::size_t at = std::stoul(match[3]);
        EXPECT_GE(at, i) << what;
        // Equality is allowed: a read that runs out of data may be reported at the very end.
        EXPECT_LE(at, m.size()) << what;
        continue;
      }
      ++trees;
      std::vector<std::uint8_t> again = forms::writeFormStream(tree);
      // Whatever the flip did, a tree that was accepted must survive writing and reading
      // unchanged, even if its bytes come out differently.
      EXPECT_EQ(forms::readFormStream(again), tree);
      if (again == bytes(m)) continue;
      // The one way a readable stream writes back otherwise: the flip left an
      // integer that the canonical writer puts in a narrower form.
      ++narrowed;
      // For example, the form's Left is 03 08 02, which is 520. Setting the last byte to zero
      // makes it 8 in 16 bits; the writer stores that as 02 08, one byte shorter. Exactly one
      // integer then differs from the original tree.
      EXPECT_LT(again.size(), m.size());
      EXPECT_EQ(differingIntegers(original, tree), 1);
    }
  EXPECT_GT(errors, 0);
  EXPECT_GT(trees, narrowed) << "some flips read as trees that write back to the same bytes";
  EXPECT_GT(narrowed, 0) << "and some as integers in a wider form than needed";
}

TEST(FormStream, DeepNestingIsRefusedWithoutRecursingForEver) {
  std::string s = "TPF0";
  // Each record is class X, name Y and a zero that closes the property list. No child list is ever
  // closed, so every record becomes the child of the one before. With 32 levels allowed, the next
  // object starts at 4 + 32 * 5 = 164, and the reader must stop there instead of descending 100000
  // levels.
  for (int i = 0; i < 100000; ++i) s += std::string("\x01X\x01Y\x00", 5);
  try {
    forms::readFormStream(bytes(s));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The 33rd object starts after the signature and 32 records of 5 bytes.
    EXPECT_STREQ(e.what(), "Error reading Y: objects nested deeper than 32 levels (at byte 164)");
  }
}

TEST(FormStream, TheWriterRefusesWhatTheFormatCannotHold) {
  // A name carries a one-byte length, so 255 is the longest that can be stored and 256 is the
  // first length to refuse.
  const std::string longName(256, 'a');
  // The single property is called E, so errors about its value are expected under the path A.E,
  // while errors about the object or a property name mention A alone.
  auto withValue = [](forms::Value v) { return forms::FormObject{"TX", "A", {{"E", std::move(v)}}, {}}; };
  // Overlong names are expected to be cut to 64 characters in the message. The last case puts the
  // fault in a child, which shows that the checks reach below the root.
  const std::pair<forms::FormObject, std::string> cases[] = {
      {forms::FormObject{"TX", longName, {}, {}}, "object name \"" + longName.substr(0, 64) + "...\""},
      {forms::FormObject{"1X", "A", {}, {}}, "Cannot write A: class name \"1X\""},
      {forms::FormObject{"TX", "A", {{"a-b", forms::Value{true}}}, {}},
       "Cannot write A: property name \"a-b\""},
      {withValue(forms::Value{forms::Identifier{longName}}),
       "Cannot write A.E: identifier \"" + longName.substr(0, 64)},
      {withValue(forms::Value{forms::Identifier{"not valid"}}), "Cannot write A.E: identifier \"not valid\""},
      {forms::FormObject{"TX", "A", {}, {forms::FormObject{"TY", "", {}, {}}}}, "object name \"\""},
  };
  for (const auto& [tree, message] : cases) {
    try {
      forms::writeFormStream(tree);
      ADD_FAILURE() << message << ": no error";
    } catch (const EWriteError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // The accepted side of the limit is tested too, so a check that is off by one cannot pass by
  // refusing too much.
  forms::FormObject longest = withValue(forms::Value{forms::Identifier{std::string(255, 'a')}});
  EXPECT_EQ(forms::readFormStream(forms::writeFormStream(longest)), longest) << "255 bytes still fit";
}

TEST(FormText, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"object A: TX\n  Left = ;\nend\n", "line 2: unexpected ';'"},
      {"object A: TX\n  S = 'open\nend\n", "line 2: unterminated string"},
      {"object A TX\nend\n", "line 1: ':' expected"},
      {"object A: TX\n  1x = 2\nend\n", "line 2"},
      {"object A: TX\n", "unexpected end of text"},
      {"object A: TX\nend\nend\n", "unexpected text after the final 'end'"},
      {"object A: TX\n  Left = 18446744073709551616\nend\n", "line 2: integer out of the 64-bit range"},
      {"object A: TX\n  Left = -18446744073709551617\nend\n", "line 2: integer out of the 64-bit range"},
      {"object A: TX\n\n  Left = 9223372036854775808\nend\n", "line 3: integer out of the 64-bit range"},
      {"object A: TX\n  Left = -9223372036854775809\nend\n", "line 2: integer out of the 64-bit range"},
      {"object A: TX\n  Left = 99999999999999999999999\nend\n", "line 2: integer out of the 64-bit range"},
  };
  for (auto [text, message] : cases) {
    try {
      forms::parseFormText(text);
      ADD_FAILURE() << text << ": no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(FormText, TheLargestIntegersAreReadExactly) {
  // The two ends are not symmetric: 9223372036854775808 is valid only with the minus sign, so the
  // digits cannot be range-checked as a positive number before the sign is considered.
  forms::FormObject tree =
      forms::parseFormText("object A: TX\n  Low = -9223372036854775808\n  High = 9223372036854775807\nend\n");
  EXPECT_EQ(std::get<std::int64_t>(tree.properties.at(0).value.data), INT64_MIN);
  EXPECT_EQ(std::get<std::int64_t>(tree.properties.at(1).value.data), INT64_MAX);
}

TEST(FormTool, CompilesDumpsAndRefusesBadInput) {
  std::string dir = testing::TempDir();
  std::string bin = dir + "/t.bin", txt = dir + "/t.txt", bad = dir + "/bad.bin";
  // The later steps read the file made here, so a failure ends the test at once. The form's path
  // is joined by literal concatenation, so its macro must expand to a string literal.
  ASSERT_EQ(std::system((std::string(FORMTOOL) + " compile " LINEDRAW_FORM_TEXT " " + bin).c_str()), 0);
  ASSERT_EQ(std::system((std::string(FORMTOOL) + " dump " + bin + " " + txt).c_str()), 0);
  std::ifstream in(txt);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), formDescriptionText());
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the tool starts. The data stops right after the class name.
  std::ofstream(bad, std::ios::binary) << "TPF0\x06TForm1";
  EXPECT_NE(std::system((std::string(FORMTOOL) + " dump " + bad + " 2>/dev/null").c_str()), 0);

  // An integer out of range is refused with its line, not wrapped.
  std::string wide = dir + "/wide.txt", err = dir + "/wide.err";
  std::ofstream(wide) << "object Form1: TForm1\n  Left = 18446744073709551616\nend\n";
  // The shell sends the tool's error output to a file, so that the exact line can be compared
  // below as well as the failing exit status.
  EXPECT_NE(std::system((std::string(FORMTOOL) + " compile " + wide + " " + bin + " 2>" + err).c_str()), 0);
  std::ifstream errors(err);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}),
            "formtool: Window description, line 2: integer out of the 64-bit range\n");
}

}  // namespace
