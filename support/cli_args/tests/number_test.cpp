/*
 * Tests parse_float and parse_positive_u64 for the values they return and the exact messages of
 * their errors. Tables written by hand cover the edges of each grammar, and a data file with
 * expected bit patterns checks parse_float on a wider set of texts.
 */
#include "cli_args/number.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

namespace cli_args {
namespace {

TEST(ParseFloat, AcceptsTheDecimalGrammarOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view text;
    double value;
  };
  // Exponents out of range are not errors: "1e400" becomes infinity and "1e-400" becomes zero.
  // "4.9e-324" rounds to the smallest positive double, which 5e-324 also denotes.
  for (const auto& c : {
           Case{"0.7", 0.7},
           Case{"+0.25", 0.25},
           Case{"-3", -3.0},
           Case{"1.", 1.0},
           Case{".5", 0.5},
           Case{"1e3", 1000.0},
           Case{"1E+3", 1000.0},
           Case{"25e-2", 0.25},
           Case{"inf", inf},
           Case{"-Infinity", -inf},
           Case{"+INF", inf},
           Case{"1e400", inf},
           Case{"-1e400", -inf},
           Case{"1e-400", 0.0},
           Case{"4.9e-324", 5e-324},
           Case{"00.0e+00", 0.0},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_float(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.value);
  }
  // NaN compares unequal to itself, so these texts cannot go in the table above and need isnan.
  for (std::string_view nan : {"nan", "NaN", "-nan", "+NAN"}) {
    auto parsed = parse_float(nan);
    ASSERT_TRUE(parsed) << nan;
    EXPECT_TRUE(std::isnan(*parsed));
  }
  EXPECT_EQ(parse_float("").error(), "cannot parse float from empty string");
  // Several of these would pass through strtod, among them "0x10", " 1" and "nan(1)", so the
  // function cannot simply hand its text on to that.
  for (std::string_view text : {"+", "-", ".", "e5", "1e", "1e+", "1.5.", "nan(1)", "nan()", "infinit", "1,5", " 1",
                                "1 ", "0x10", "1_000", "++1", "+-1", "1e5.0", "\xff"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_float(text);
    ASSERT_FALSE(parsed) << *parsed;
    EXPECT_EQ(parsed.error(), "invalid float literal");
  }
}

// The same verdicts and bit patterns as Python's float() for random texts (see data/float_oracle.py).
TEST(ParseFloat, AgreesWithPython) {
  // The path starts from the source directory given at build time, so the test does not depend on
  // where it is run.
  std::ifstream in(std::string(QUENDLE_SOURCE_DIR) + "/support/cli_args/tests/data/float_oracle.txt");
  ASSERT_TRUE(in);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // Each line holds the text, a tab, and then "invalid", "nan" or the bits of the double in
    // hexadecimal.
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1);
    SCOPED_TRACE(text);
    auto parsed = parse_float(text);
    if (expected == "invalid") {
      EXPECT_FALSE(parsed) << *parsed;
    } else if (expected == "nan") {
      // Only being NaN is checked, not its sign or payload bits.
      ASSERT_TRUE(parsed);
      EXPECT_TRUE(std::isnan(*parsed));
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      // Comparing bits tells -0.0 from 0.0, which == treats as equal, and catches an error in the
      // last binary digit.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::stoull(expected, nullptr, 16));
    }
    ++count;
  }
  // Guards against a shortened data file, which would otherwise pass with fewer checks.
  EXPECT_EQ(count, 400);
}

// An empty error marks a case that must succeed; in the others value is not read.
TEST(ParsePositiveU64, Messages) {
  struct Case {
    std::string_view text;
    std::uint64_t value;
    std::string_view error;
  };
  // A minus sign is an invalid digit even in "-0", while "0" and "+000" are well formed and fail
  // only for being zero. 18446744073709551615 is the largest value of 64 bits, and one more is too
  // large.
  for (const auto& c : {
           Case{"720", 720, ""},
           Case{"+720", 720, ""},
           Case{"0001", 1, ""},
           Case{"18446744073709551615", 18446744073709551615u, ""},
           Case{"", 0, "cannot parse integer from empty string"},
           Case{"+", 0, "invalid digit found in string"},
           Case{"-5", 0, "invalid digit found in string"},
           Case{"-0", 0, "invalid digit found in string"},
           Case{"++5", 0, "invalid digit found in string"},
           Case{" 5", 0, "invalid digit found in string"},
           Case{"5 ", 0, "invalid digit found in string"},
           Case{"1_000", 0, "invalid digit found in string"},
           Case{"1.0", 0, "invalid digit found in string"},
           Case{"18446744073709551616", 0, "number too large to fit in target type"},
           Case{"99999999999999999999999", 0, "number too large to fit in target type"},
           Case{"0", 0, "number would be zero for non-zero type"},
           Case{"+000", 0, "number would be zero for non-zero type"},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_positive_u64(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, c.value);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace cli_args
