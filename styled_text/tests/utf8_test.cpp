#include <gtest/gtest.h>

#include "styled_text/utf8.hpp"

using namespace styled_text;

TEST(Utf8, ValidatesStrictly) {
  struct Case {
    std::string_view bytes;
    std::optional<Utf8Error> error;
  };
  const auto invalid = [](std::size_t at, std::uint8_t len) { return Utf8Error{at, len}; };
  const auto incomplete = [](std::size_t at) { return Utf8Error{at, std::nullopt}; };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain ascii that is long enough for the word-at-a-time path", std::nullopt},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", std::nullopt},  // é € 😀 U+10FFFF
      {"\xed\x9f\xbf\xee\x80\x80", std::nullopt},                              // around the surrogates
      {"\xff", invalid(0, 1)},
      {"\x80", invalid(0, 1)},       // lone continuation byte
      {"a\xc0\xaf", invalid(1, 1)},  // overlong lead bytes are never valid
      {"\xc1\xbf", invalid(0, 1)},
      {"\xe0\x80\x80", invalid(0, 1)},      // overlong three-byte form
      {"\xed\xa0\x80", invalid(0, 1)},      // surrogate
      {"\xf0\x80\x80\x80", invalid(0, 1)},  // overlong four-byte form
      {"\xf4\x90\x80\x80", invalid(0, 1)},  // above U+10FFFF
      {"\xf5\x80\x80\x80", invalid(0, 1)},
      {"\xc3(", invalid(0, 1)},
      {"\xe2\x82(", invalid(0, 2)},  // the invalid sequence is the well-formed prefix
      {"\xf0\x9f\x98(", invalid(0, 3)},
      {"a\xe2\x82", incomplete(1)},
      {"\xf0\x9f\x98", incomplete(0)},
      {"\xc3", incomplete(0)},
      {"\xe0", incomplete(0)},
      {"\xe0\x80", invalid(0, 1)},  // not a prefix of anything valid, although cut short
      {"0123456789abcdef0123456789\xff", invalid(26, 1)},
      {"0123456789abcdef\xc3\xa9"
       "0123456789abcdef\xe2",
       incomplete(34)},
  };
  for (const auto& c : cases) {
    const auto result = validate_utf8(c.bytes);
    if (c.error) {
      ASSERT_FALSE(result) << ::testing::PrintToString(std::string{c.bytes});
      EXPECT_EQ(result.error(), *c.error) << ::testing::PrintToString(std::string{c.bytes});
    } else {
      EXPECT_TRUE(result) << ::testing::PrintToString(std::string{c.bytes});
    }
  }
}

TEST(Utf8, Messages) {
  EXPECT_EQ((Utf8Error{0, 1}).message(), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ((Utf8Error{7, 3}).message(), "invalid utf-8 sequence of 3 bytes from index 7");
  EXPECT_EQ((Utf8Error{1, std::nullopt}).message(), "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(debug_form(Utf8Error{2, 1}), "Utf8Error { valid_up_to: 2, error_len: Some(1) }");
}

TEST(Utf8, AgreesWithDecodingEveryTwoByteSequence) {
  // Every pair of bytes after an ASCII byte: valid exactly when it is a well-formed two-byte character or two
  // ASCII bytes; the error index is never past the first bad byte.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char bytes[] = {'x', static_cast<char>(a), static_cast<char>(b)};
      const auto result = validate_utf8({bytes, 3});
      const bool ascii = a < 0x80 && b < 0x80;
      const bool two_byte = a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF;
      ASSERT_EQ(result.has_value(), ascii || two_byte) << a << " " << b;
      if (!result) {
        ASSERT_LE(result.error().valid_up_to, 2u);
      }
    }
  }
}
