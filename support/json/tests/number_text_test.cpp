/*
 * Pins down how numbers are spelled as text. A table fixes the exact JSON, debug and plain forms
 * of chosen doubles, and a second test turns random bits into doubles and reads the JSON and plain
 * forms back. Integers are tried at the ends of their ranges.
 */
#include "json/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double QUIET_NAN = std::numeric_limits<double>::quiet_NaN();

// A null plain form means that the case leaves it unchecked.
struct DoubleCase {
  double value;
  const char* json;
  const char* debug;
  const char* plain;
};

// JSON and debug forms turn to an exponent at 1e16 and below 1e-4, while the plain form writes the
// zeros out. They part on values that are not finite: JSON has no number for them and writes null.
TEST(NumberText, DoubleForms) {
  const DoubleCase cases[] = {
      {0.7, "0.7", "0.7", "0.7"},
      {1.0, "1.0", "1.0", "1.0"},
      {0.0, "0.0", "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0", "-0.0"},
      {-0.5, "-0.5", "-0.5", "-0.5"},
      {720.0, "720.0", "720.0", "720.0"},
      {123.456, "123.456", "123.456", "123.456"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {1e16, "1e16", "1e16", "10000000000000000.0"},
      {1.5e16, "1.5e16", "1.5e16", "15000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0", "9999999999999998.0"},
      {-1e20, "-1e20", "-1e20", "-100000000000000000000.0"},
      {1e-4, "0.0001", "0.0001", "0.0001"},
      {1e-5, "1e-5", "1e-5", "0.00001"},
      {2.5e-7, "2.5e-7", "2.5e-7", "0.00000025"},
      {-1.25e-10, "-1.25e-10", "-1.25e-10", "-0.000000000125"},
      {1.7976931348623157e308, "1.7976931348623157e308", "1.7976931348623157e308", nullptr},
      {5e-324, "5e-324", "5e-324", nullptr},
      {QUIET_NAN, "null", "NaN", "NaN"},
      {INF, "null", "inf", "inf"},
      {-INF, "null", "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    // The debug form names the case because three cases share the JSON form null.
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(json::double_text(c.value), c.json);
    EXPECT_EQ(json::double_debug(c.value), c.debug);
    if (c.plain != nullptr) {
      EXPECT_EQ(json::double_plain(c.value), c.plain);
    }
  }
}

// Every form reads back to the same double and always shows it as a float.
TEST(NumberText, RoundTripsAndKeepsFloatShape) {
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = rng();
    double v;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    for (const std::string& text : {json::double_text(v), json::double_plain(v)}) {
      double back = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_EQ(ec, std::errc{}) << text;
      // Stopping short of the end would mean that only a prefix is a number.
      ASSERT_EQ(ptr, text.data() + text.size()) << text;
      // Comparing bytes tells -0.0 from 0.0, which == would not.
      ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
      ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
    ASSERT_EQ(json::double_plain(v).find('e'), std::string::npos);
  }
}

TEST(NumberText, Integers) {
  EXPECT_EQ(json::integer_text(0), "0");
  EXPECT_EQ(json::integer_text(-1), "-1");
  EXPECT_EQ(json::integer_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(json::integer_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  // An 8-bit integer must come out as digits, not as a character.
  EXPECT_EQ(json::integer_text(std::uint8_t{255}), "255");
  EXPECT_EQ(json::integer_text(std::int16_t{-32768}), "-32768");
}

}  // namespace
