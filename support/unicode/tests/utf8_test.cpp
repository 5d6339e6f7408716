#include <gtest/gtest.h>

#include "unicode/utf8.hpp"

#include <vector>

using namespace unicode;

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

TEST(Utf8, DecodesUnderEachPolicy) {
  // Each unit as offset, length, value and whether it is well-formed.
  struct Case {
    std::string_view bytes;
    std::vector<CodePoint> strict;
    std::vector<CodePoint> lenient;
  };
  constexpr char32_t BAD = REPLACEMENT_CHARACTER;
  const Case cases[] = {
      {"a\xc3\xa9\xe2\x82\xac",
       {{0, 1, U'a', true}, {1, 2, U'\u00e9', true}, {3, 3, U'\u20ac', true}},
       {{0, 1, U'a', true}, {1, 2, U'\u00e9', true}, {3, 3, U'\u20ac', true}}},
      {"\xf0\x9f\x98\x80", {{0, 4, U'\U0001F600', true}}, {{0, 4, U'\U0001F600', true}}},
      // A well-formed prefix cut short: every byte on its own, or all of it as one unit.
      {"\xe2\x82(",
       {{0, 1, BAD, false}, {1, 1, BAD, false}, {2, 1, U'(', true}},
       {{0, 2, BAD, false}, {2, 1, U'(', true}}},
      // Overlong forms and surrogates are not characters; the lenient unit takes the continuation bytes.
      {"\xc0\xaf", {{0, 1, BAD, false}, {1, 1, BAD, false}}, {{0, 2, BAD, false}}},
      {"\xed\xa0\x80x",
       {{0, 1, BAD, false}, {1, 1, BAD, false}, {2, 1, BAD, false}, {3, 1, U'x', true}},
       {{0, 3, BAD, false}, {3, 1, U'x', true}}},
      {"\x80\x80", {{0, 1, BAD, false}, {1, 1, BAD, false}}, {{0, 2, BAD, false}}},
      // A character after bad bytes is decoded again.
      {"\xff\xc3\xa9", {{0, 1, BAD, false}, {1, 2, U'\u00e9', true}}, {{0, 1, BAD, false}, {1, 2, U'\u00e9', true}}},
      {"\xf0\x9f\x98", {{0, 1, BAD, false}, {1, 1, BAD, false}, {2, 1, BAD, false}}, {{0, 3, BAD, false}}},
      // A real U+FFFD is well-formed.
      {"\xef\xbf\xbd", {{0, 3, BAD, true}}, {{0, 3, BAD, true}}},
  };
  for (const auto& c : cases) {
    for (const auto policy : {Utf8Policy::Strict, Utf8Policy::Lenient}) {
      std::vector<CodePoint> units;
      for (const CodePoint unit : code_points(c.bytes, policy)) units.push_back(unit);
      const auto& expected = policy == Utf8Policy::Strict ? c.strict : c.lenient;
      ASSERT_EQ(units.size(), expected.size()) << ::testing::PrintToString(std::string{c.bytes});
      for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i], expected[i]) << ::testing::PrintToString(std::string{c.bytes}) << " unit " << i;
      }
    }
  }
}

TEST(Utf8, StrictUnitsAgreeWithTheValidator) {
  // Where a text stops being valid, the first strict unit that is not well-formed starts.
  const std::string_view texts[] = {"abc\xe2\x82", "\xc3\xa9\xe0\x80\x80", "x\xf4\x90\x80\x80", "\xc3\xa9"};
  for (const std::string_view text : texts) {
    std::optional<std::size_t> first_bad;
    for (const CodePoint unit : code_points(text, Utf8Policy::Strict)) {
      if (!unit.well_formed) {
        first_bad = unit.offset;
        break;
      }
    }
    const auto valid = validate_utf8(text);
    EXPECT_EQ(first_bad.has_value(), !valid.has_value()) << ::testing::PrintToString(std::string{text});
    if (first_bad && !valid) {
      EXPECT_EQ(*first_bad, valid.error().valid_up_to);
    }
  }
}

TEST(Utf8, LossyTextReplacesEachBadUnitOnce) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain \xc3\xa9", "plain \xc3\xa9"},
      {"", ""},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      // A cut character and a run of stray continuation bytes are one unit each.
      {"\xe2\x82(\x80\x80", "\xef\xbf\xbd(\xef\xbf\xbd"},
      {"/tmp/\xc0\xaf.svg", "/tmp/\xef\xbf\xbd.svg"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(to_lossy_utf8(bytes), text) << ::testing::PrintToString(std::string{bytes});
  }
}

TEST(Utf8, DecodesTheLastUnit) {
  const std::pair<std::string_view, CodePoint> cases[] = {
      {"a", {0, 1, U'a', true}},
      {"x\xc3\xa9", {1, 2, U'\u00e9', true}},
      {"\xf0\x9f\x98\x80", {0, 4, U'\U0001F600', true}},
      // A text that does not end in a character gives up its last byte alone.
      {"\xc3\xa9\x82", {2, 1, REPLACEMENT_CHARACTER, false}},
      {"\xe2\x82", {1, 1, REPLACEMENT_CHARACTER, false}},
      {"\xc0\xaf", {1, 1, REPLACEMENT_CHARACTER, false}},
      {"\xe2\x82\xac\xac", {3, 1, REPLACEMENT_CHARACTER, false}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(decode_last(text), expected) << ::testing::PrintToString(std::string{text});
  }
}

TEST(Utf8, CountsCharactersAndUtf16Units) {
  const struct {
    std::string_view text;
    std::size_t code_points;
    std::size_t utf16;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"caf\xc3\xa9 \xe2\x82\xac", 6, 6},
      {"\xf0\x9f\x98\x80!", 2, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_code_points(c.text), c.code_points) << ::testing::PrintToString(std::string{c.text});
    EXPECT_EQ(utf16_length(c.text), c.utf16) << ::testing::PrintToString(std::string{c.text});
  }
}

TEST(Utf8, EncodesEveryScalarValueSoThatItDecodesBack) {
  const struct {
    char32_t c;
    std::string_view bytes;
  } edges[] = {
      {U'\0', std::string_view("\0", 1)},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& e : edges) {
    std::string out;
    unicode::append_utf8(out, e.c);
    EXPECT_EQ(out, e.bytes) << std::uint32_t(e.c);
  }
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    text.clear();
    unicode::append_utf8(text, c);
    const CodePoint decoded = decode(text, 0, Utf8Policy::Strict);
    ASSERT_TRUE(decoded.well_formed && decoded.value == c && decoded.length == text.size()) << std::uint32_t(c);
  }
}
