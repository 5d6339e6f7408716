/*
 * Checks the SVG text escaper by exact output, first on a table of chosen strings, then on each
 * control character below 0x20.
 */
#include "svg/escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string escaped(std::string_view text) {
  // Text already in the buffer shows that escaping appends rather than overwrites.
  std::string out = "[";
  quendle::svg::append_svg_escaped(out, text);
  return out + "]";
}

TEST(SvgEscaping, ReferencesPicturesAndNoncharacters) {
  // NUL needs an explicit length, and "\x07" stands apart from "bell" because the hex escape would
  // swallow the "be". The truncated sequence "\xef\xbf" passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "[]"},
      {"plain text", "[plain text]"},
      {"&<>\"'`=", "[&amp;&lt;&gt;&quot;&#x27;&#x60;&#x3D;]"},
      {"a\tb\nc\r\n", "[a\tb\nc\r\n]"},
      {std::string("\0", 1), "[\u2400]"},
      {"\x07" "bell", "[\u2407bell]"},
      {"x\x08y\x0c\x1b[0m\x1f", "[x\u2408y\u240c\u241b[0m\u241f]"},
      {"\x7f\u0085", "[\x7f\u0085]"},
      {"\ufffe\uffff\ufffd", "[\ufffd\ufffd\ufffd]"},
      {"\uffef\u00ef\xef\xbf", "[\uffef\u00ef\xef\xbf]"},
      {"\u00e9<\u4e2d", "[\u00e9&lt;\u4e2d]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escaped(text), expected) << ::testing::PrintToString(text);
  // Every C0 character but tab, LF and CR becomes U+2400 + its code.
  for (int c = 0; c < 0x20; ++c) {
    const std::string out = escaped(std::string(1, static_cast<char>(c)));
    if (c == '\t' || c == '\n' || c == '\r') {
      EXPECT_EQ(out, "[" + std::string(1, static_cast<char>(c)) + "]");
    } else {
      // U+2400 is E2 90 80 in UTF-8, so only the last byte varies: 0x1b gives E2 90 9B.
      EXPECT_EQ(out, std::string("[\xe2\x90") + static_cast<char>(0x80 + c) + "]") << c;
    }
  }
}

}  // namespace
