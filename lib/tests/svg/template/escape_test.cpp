#include "svg/template/escape.hpp"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(SvgEscaping, ReferencesAndNoncharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "[]"},
      {"plain text", "[plain text]"},
      {"&<>\"'`=", "[&amp;&lt;&gt;&quot;&#x27;&#x60;&#x3D;]"},
      {"a\tb\nc\r\n", "[a\tb\nc\r\n]"},
      {std::string("\0", 1), "[&#x2400;]"},
      {"\x07"
       "bell",
       "[&#x2407;bell]"},
      {"x\x08y\x0c\x1b[0m\x1f", "[x&#x2408;y&#x240C;&#x241B;[0m&#x241F;]"},
      // A picture character of the text stays itself.
      {"\u2407 \u241b \u2400", "[\u2407 \u241b \u2400]"},
      {"\x7f\u0085", "[\x7f\u0085]"},
      {"\ufffe\uffff\ufffd", "[\ufffd\ufffd\ufffd]"},
      {"\uffef\u00ef\xef\xbf", "[\uffef\u00ef\xef\xbf]"},
      {"\u00e9<\u4e2d", "[\u00e9&lt;\u4e2d]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escaped(text), expected) << ::testing::PrintToString(text);
  // Every C0 character but tab, LF and CR becomes a reference to U+2400 + its code.
  for (int c = 0; c < 0x20; ++c) {
    const std::string out = escaped(std::string(1, static_cast<char>(c)));
    if (c == '\t' || c == '\n' || c == '\r') {
      EXPECT_EQ(out, "[" + std::string(1, static_cast<char>(c)) + "]");
    } else {
      char reference[16];
      std::snprintf(reference, sizeof reference, "[&#x%04X;]", 0x2400 + c);
      EXPECT_EQ(out, reference) << c;
    }
  }
}

// Long texts are looked at many bytes at once: whatever needs escaping is found at every offset,
// also across the blocks looked at (U+FFFE's three bytes split between two).
TEST(SvgEscaping, EveryOffsetOfALongText) {
  const std::vector<std::string> pieces = {
      "&",    "<",   ">",    "\"",     "'",      "`",      "=",        "\x07",   std::string("\0", 1),
      "\x1f", "\t",  "\r\n", "\ufffe", "\uffff", "\ufffd", "\xef\xbf", "\u00e9", "\u4e2d",
      "\x7f", "\x80"};
  for (const std::string& piece : pieces) {
    const std::string alone = escaped(piece);
    const std::string piece_escaped = alone.substr(1, alone.size() - 2);
    for (std::size_t before = 0; before < 40; ++before) {
      const std::string pad_before(before, 'a');
      const std::string pad_after(40 - before, 'b');
      EXPECT_EQ(escaped(pad_before + piece + pad_after), "[" + pad_before + piece_escaped + pad_after + "]")
          << ::testing::PrintToString(piece) << " after " << before;
    }
  }
  // Everything at once, again and again.
  std::string all;
  std::string all_escaped;
  for (int round = 0; round < 5; ++round) {
    for (const std::string& piece : pieces) {
      const std::string alone = escaped(piece);
      all += piece + "xyz";
      all_escaped += alone.substr(1, alone.size() - 2) + "xyz";
    }
  }
  EXPECT_EQ(escaped(all), "[" + all_escaped + "]");
}

}  // namespace
