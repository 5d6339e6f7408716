/*
 * Checks the parser through tables of texts and expected outcomes, at the limits of signed and
 * unsigned types, then the non-zero variant and both texts of each error. Comparing whole
 * std::expected values means a failing input must give the right kind of error, not just fail.
 */
#include "integer/parse.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace integer {
namespace {

using K = ParseIntError::Kind;

template <class T>
struct Case {
  std::string text;
  std::expected<T, ParseIntError> value;
};

// The result converts to std::expected of whatever T a table uses, so one helper serves them all.
std::unexpected<ParseIntError> fails(K kind) { return std::unexpected(ParseIntError(kind)); }

TEST(Parse, SignedSignsDigitsAndLimits) {
  // The lowest value is spelled as a subtraction because 2147483648 alone does not fit a 32-bit
  // int.
  const std::vector<Case<std::int32_t>> cases = {
      {"0", 0},
      {"+3", 3},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", fails(K::PosOverflow)},
      {"-2147483649", fails(K::NegOverflow)},
      {"99999999999999999999", fails(K::PosOverflow)},
      {"", fails(K::Empty)},
      {"+", fails(K::InvalidDigit)},
      {"-", fails(K::InvalidDigit)},
      {" 1", fails(K::InvalidDigit)},
      {"1 ", fails(K::InvalidDigit)},
      {"+-1", fails(K::InvalidDigit)},
      {"0x10", fails(K::InvalidDigit)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse<std::int32_t>(c.text), c.value) << c.text;
}

TEST(Parse, UnsignedTakesNoMinusAndReadsFromTheLeft) {
  // A minus is not taken as a sign here, so the digit loop rejects it. For "2560x", 25 * 10 + 6
  // already exceeds 255, so the x is never reached.
  const std::vector<Case<std::uint8_t>> cases = {
      {"255", 255},
      {"+0255", 255},
      {"256", fails(K::PosOverflow)},
      {"-1", fails(K::InvalidDigit)},
      {"-0", fails(K::InvalidDigit)},
      {"-", fails(K::InvalidDigit)},
      // A bad character before the range is left wins; once left, the range decides.
      {"25x", fails(K::InvalidDigit)},
      {"2560x", fails(K::PosOverflow)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse<std::uint8_t>(c.text), c.value) << c.text;
  EXPECT_EQ(parse<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse<std::uint64_t>("18446744073709551616"), fails(K::PosOverflow));
  // Negative numbers are built downwards: -12 * 10 - 8 just reaches -128, while subtracting 9
  // leaves the range.
  EXPECT_EQ(parse<std::int8_t>("-128"), -128);
  EXPECT_EQ(parse<std::int8_t>("-129"), fails(K::NegOverflow));
}

TEST(Parse, NonZeroRefusesZeroAfterReading) {
  // Zero is tested on the parsed value, so "+000" counts as zero, while errors from parsing itself
  // come through unchanged.
  EXPECT_EQ(parse_non_zero<std::uint64_t>("7"), 7u);
  EXPECT_EQ(parse_non_zero<std::uint64_t>("+000"), fails(K::Zero));
  EXPECT_EQ(parse_non_zero<std::uint64_t>(""), fails(K::Empty));
  EXPECT_EQ(parse_non_zero<std::uint16_t>("65536"), fails(K::PosOverflow));
}

TEST(ParseIntError, MessagesAndDebugForms) {
  struct Form {
    K kind;
    std::string message;
    std::string debug;
  };
  // A new kind needs its own row, since nothing here walks the enum.
  for (const auto& [kind, message, debug] : std::vector<Form>{
           {K::Empty, "cannot parse integer from empty string", "ParseIntError { kind: Empty }"},
           {K::InvalidDigit, "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
           {K::PosOverflow, "number too large to fit in target type", "ParseIntError { kind: PosOverflow }"},
           {K::NegOverflow, "number too small to fit in target type", "ParseIntError { kind: NegOverflow }"},
           {K::Zero, "number would be zero for non-zero type", "ParseIntError { kind: Zero }"},
       }) {
    EXPECT_EQ(ParseIntError(kind).message(), message);
    EXPECT_EQ(debug_form(ParseIntError(kind)), debug);
  }
}

}  // namespace
}  // namespace integer
