/*
 * Converts colours to hex text and back, checking fixed examples, error kinds and messages, and
 * then round trips. Formatting picks the three-digit form where it loses nothing, while parsing
 * takes both lengths and either letter case. Hence colour to text to colour is exact, but a long
 * text may come back shorter.
 */
#include <cctype>
#include <random>

#include <gtest/gtest.h>

#include "styled_text/hex_color.hpp"

using namespace styled_text;

TEST(HexColor, Formats) {
  // The short form needs two equal hex digits in all three channels: 238 is 0xee and shortens to
  // "e". In (17, 17, 18) the last channel is 0x12, so the whole colour stays long.
  const std::pair<Rgb, const char*> cases[] = {
      {{255, 238, 221}, "#fed"}, {{0, 0, 0}, "#000"},       {{167, 87, 255}, "#a757ff"},
      {{1, 2, 3}, "#010203"},    {{16, 16, 16}, "#101010"}, {{17, 17, 17}, "#111"},
      {{17, 17, 18}, "#111112"}, {{255, 255, 255}, "#fff"}, {{0, 0, 1}, "#000001"},
  };
  for (const auto& [rgb, text] : cases) EXPECT_EQ(format_hex_color(rgb), text) << text;
}

TEST(HexColor, ParsesBothFormsAndCases) {
  // A short digit is doubled, so "A" means 0xaa, which is 170.
  const std::pair<const char*, Rgb> cases[] = {
      {"#fed", {255, 238, 221}},   {"#ABC", {170, 187, 204}}, {"#aabbcc", {170, 187, 204}},
      {"#A757fF", {167, 87, 255}}, {"#000", {0, 0, 0}},       {"#09afAF", {0x09, 0xaf, 0xaf}},
  };
  for (const auto& [text, rgb] : cases) EXPECT_EQ(parse_hex_color(text), rgb) << text;
  EXPECT_EQ(format_hex_color(*parse_hex_color("#aabbcc")), "#abc");
}

TEST(HexColor, Rejects) {
  using Kind = HexColorError::Kind;
  // The rows fix the order of the checks: first the hash, then the length in bytes, then the
  // digits. "#+12345" has the right length, so it fails only on the plus sign.
  const std::pair<std::string_view, Kind> cases[] = {
      {"", Kind::MissingHash},
      {"fff", Kind::MissingHash},
      {" #fff", Kind::MissingHash},
      {"0x123456", Kind::MissingHash},
      {"#", Kind::InvalidLength},
      {"#1234", Kind::InvalidLength},
      {"#fff ", Kind::InvalidLength},
      {"#12345678", Kind::InvalidLength},
      {"#12g", Kind::InvalidHexDigit},
      {"#\xc3\xa9\xc3\xa9\xc3\xa9", Kind::InvalidHexDigit},  // 7 bytes, counted as bytes
      {"#+12345", Kind::InvalidHexDigit},
      {"# 12", Kind::InvalidHexDigit},
  };
  for (const auto& [text, kind] : cases) {
    const auto parsed = parse_hex_color(text);
    // Must stop the test on failure, because the next line reads the error, which a successful
    // result does not hold.
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().kind(), kind) << text;
  }
}

TEST(HexColor, MessagesAreFixed) {
  using Kind = HexColorError::Kind;
  EXPECT_EQ(HexColorError{Kind::MissingHash}.message(), "color string doesn't start with a hash `#`");
  EXPECT_EQ(HexColorError{Kind::InvalidLength}.message(), "color string has unexpected length (not 4 or 7)");
  EXPECT_EQ(HexColorError{Kind::InvalidHexDigit}.message(), "color string contains an invalid hex digit");
  EXPECT_EQ(fmt::format("{}", HexColorError{Kind::MissingHash}), "color string doesn't start with a hash `#`");
  EXPECT_EQ(debug_form(HexColorError{Kind::InvalidLength}), "InvalidLength");
}

TEST(HexColor, EveryShortFormRoundTrips) {
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 4096; ++i) {
    // Splits the 12-bit counter into three hex digits: 0xfed gives "#fed". The digits are lower
    // case to match what formatting writes.
    const std::string text{'#', digits[i >> 8], digits[(i >> 4) & 15], digits[i & 15]};
    const auto rgb = parse_hex_color(text);
    ASSERT_TRUE(rgb) << text;
    EXPECT_EQ(format_hex_color(*rgb), text);
  }
}

TEST(HexColor, LongFormsRoundTrip) {
  std::mt19937 rng{12345};
  // Draws int and narrows it afterwards, as the standard does not allow the distribution to use an
  // 8-bit type.
  std::uniform_int_distribution<int> byte{0, 255};
  for (int i = 0; i < 20000; ++i) {
    const Rgb rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                  static_cast<std::uint8_t>(byte(rng))};
    const std::string text = format_hex_color(rgb);
    ASSERT_EQ(parse_hex_color(text), rgb) << text;
    // Upper case reads the same.
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(parse_hex_color(upper), rgb) << upper;
  }
}
