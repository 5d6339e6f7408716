#include "styled_text/indented_text.hpp"

#include <gtest/gtest.h>

using styled_text::IndentedText;

TEST(IndentedText, IndentsEveryLineAndEndsEachWithALineFeed) {
  const struct {
    const char* text;
    std::size_t indent;
    const char* expected;
  } cases[] = {
      {"a\r\n\nb", 2, "  a\n  \n  b\n"},
      {"", 2, ""},
      {"a\n", 3, "   a\n"},
      {"\n", 1, " \n"},
      {"a\n\n", 1, " a\n \n"},
      // Only a carriage return before a line feed belongs to the line break.
      {"a\rb\r", 1, " a\rb\r\n"},
      {"abc\r\ndef", 0, "abc\r\ndef"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((IndentedText{c.text, c.indent}.to_string()), c.expected) << c.text << " by " << c.indent;
  }
}
