/*
 * Checks display widths and white-space trimming against tables of inputs and expected results.
 * The width rows sit on both sides of the limits where the fixed ranges hand over to the Unicode
 * table, such as U+009F and U+00A0.
 */
#include "unicode/properties.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(DisplayWidth, ControlCharactersAndTheUnicodeTable) {
  const std::pair<char32_t, int> cases[] = {
      {U'\0', 0},     {U'\t', 0},     {U'\x1f', 0},   {U' ', 1},          {U'~', 1},
      {U'\x7f', 0},   {U'\x85', 0},   {U'\x9f', 0},   {U'\xa0', 1},       {U'\u00e9', 1},
      {U'\u0301', 0}, {U'\u65e5', 2}, {U'\uff21', 2}, {U'\U0001F600', 2}, {U'\u00bb', 1},
  };
  for (const auto& [c, width] : cases)
    EXPECT_EQ(unicode::display_width(c), width) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  // The all-blank row is used up by the loop at the front, so the loop at the back must cope with
  // empty text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {" 0 ", "0"},
      {"\xc2\xa0\xe3\x80\x80x y\xe2\x80\x8a\xc2\x85", "x y"},  // U+00A0, U+3000, U+200A, U+0085
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},                      // U+200B is not white space
      {"\xef\xbb\xbfx", "\xef\xbb\xbfx"},                      // nor is U+FEFF
      {" \xff ", "\xff"},                                      // bad bytes stay
  };
  // The text is printed escaped, which keeps rows with bad bytes readable when they fail.
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(unicode::trim_white_space(text), trimmed) << ::testing::PrintToString(std::string{text});
  }
}

}  // namespace
