/*
 * Checks with pseudo-random data that a StyledString written as ANSI parses back to an equal one.
 * The first test starts from a built value and goes to ANSI and back. The second starts from raw
 * bytes and sends what the parser accepts through the same trip. Both seed their generator with a
 * constant, so a failing input comes up again on the next run.
 */
#include <random>

#include <gtest/gtest.h>

#include "styled_text/ansi_writer.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

namespace {

std::optional<ColorSpec> random_color(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return std::nullopt;
    // The remainder keeps the index in 0 to 15; ColorSpec::ansi aborts on 16.
    case 1: return ColorSpec::ansi(static_cast<std::uint8_t>(rng() % 16));
    case 2: return ColorSpec::indexed(static_cast<std::uint8_t>(rng() % 256));
    default:
      return ColorSpec::rgb(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                            static_cast<std::uint8_t>(rng()));
  }
}

}  // namespace

// Whatever the parser can produce, written as ANSI, parses back to the same string.
TEST(RoundTrip, WrittenAnsiParsesBack) {
  // No piece holds an escape byte, so the escapes in the output come from the writer. "[[" also
  // opens a tag in the debug form.
  const std::vector<std::string_view> pieces = {"a", "word ", "\n", "é", "\t", "\x07", "[[", "\xf0\x9f\x98\x80"};
  std::mt19937 rng{4242};
  for (int round = 0; round < 3000; ++round) {
    StyledStringBuilder b;
    for (int i = 0, n = static_cast<int>(rng() % 16); i < n; ++i) {
      // The mask 0x0F0F keeps the eight effect bits that have names; underline_color stays unset
      // here.
      b.set_style(TextStyle{.fg = random_color(rng),
                            .bg = random_color(rng),
                            .effects = EffectFlags::from_bits(static_cast<std::uint16_t>(rng() & 0x0F0F))});
      (void)b.push_text(pieces[rng() % pieces.size()]);
    }
    const StyledString original = std::move(b).build();
    const std::string ansi = to_ansi(original);
    const auto parsed = StyledString::from_ansi(ansi);
    ASSERT_TRUE(parsed) << parsed.error().message() << " for " << debug_form(original);
    ASSERT_EQ(*parsed, original) << debug_form(*parsed) << " vs " << debug_form(original);
  }
}

// Random byte soup from the alphabet of escape sequences: every input either parses into a string that keeps
// the invariants and survives a round trip, or fails with an error; nothing else.
TEST(RoundTrip, ArbitraryInputIsParsedOrRejected) {
  // The two bytes of "é" are separate entries, so they can meet as a valid character or stand
  // alone as broken UTF-8.
  const std::string_view alphabet[] = {"\x1b", "[",  "]",  ";",    "0",  "1", "2", "3", "5", "8",    "38",   "48",  "m",
                                       "K",    "\r", "\n", "\x07", "\\", "+", "?", " ", "a", "\xc3", "\xa9", "\xff"};
  std::mt19937 rng{99};
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int i = 0, n = static_cast<int>(rng() % 24); i < n; ++i) input += alphabet[rng() % std::size(alphabet)];
    const auto parsed = StyledString::from_ansi(input);
    if (!parsed) {
      ASSERT_FALSE(parsed.error().message().empty());
      continue;
    }
    ++accepted;
    ASSERT_TRUE(satisfies_invariants(*parsed)) << ::testing::PrintToString(input);
    ASSERT_EQ(parsed->text().find_first_of("\r\x1b"), std::string::npos);
    const auto again = StyledString::from_ansi(to_ansi(*parsed));
    ASSERT_TRUE(again) << ::testing::PrintToString(input);
    ASSERT_EQ(*again, *parsed) << ::testing::PrintToString(input);
  }
  // Without this floor the test would still pass if the parser rejected nearly everything.
  EXPECT_GT(accepted, 1000);
}
