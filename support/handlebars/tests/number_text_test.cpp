/*
 * Pins the exact text `number_text` gives for doubles, signed and unsigned integers and non-finite
 * values. Tables fix the spelling, and a second pass parses the text again to show that no digits
 * were lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "handlebars/number_text.hpp"

namespace {

TEST(NumberText, DoublesKeepAFractionalPartAndUseTheShortestDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Both ends of the positional range are covered: 1e20 is written out while 1e21 takes an
  // exponent, and 0.000001 is written out while 1e-7 is not. The last literal, 2^53 + 1, has no
  // double of its own and rounds to 9007199254740992 before the call.
  const Case cases[] = {
      {1.0, "1.0"},         {0.7, "0.7"},
      {0.3, "0.3"},         {0.1 + 0.2, "0.30000000000000004"},
      {16.8, "16.8"},       {-2.5, "-2.5"},
      {100.0, "100.0"},     {123456.789, "123456.789"},
      {1e20, "100000000000000000000.0"}, {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},  {1e-6, "0.000001"},
      {1.25e-6, "0.00000125"}, {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"}, {0.0, "0.0"},
      {-0.0, "-0.0"},       {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(handlebars::number_text(c.value), c.text) << c.text;
}

TEST(NumberText, EveryDoubleReadsBack) {
  for (double v : {0.1, 2.0 / 3.0, 1e300 / 7, 123.456e-10, 6.02214076e23, -1e-300}) {
    std::string text = handlebars::number_text(v);
    EXPECT_EQ(std::stod(text), v) << text;
  }
}

TEST(NumberText, IntegersAreDecimal) {
  EXPECT_EQ(handlebars::number_text(std::int64_t{-42}), "-42");
  EXPECT_EQ(handlebars::number_text(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(handlebars::number_text(std::int64_t{0}), "0");
}

TEST(NumberText, NonFiniteHasNoJsonForm) {
  EXPECT_EQ(handlebars::number_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(handlebars::number_text(std::nan("")), "null");
}

}  // namespace
