/*
 * Checks parse_duration with tables of accepted and rejected texts, then the debug form and
 * conversions of Duration itself. Accepted texts are compared as pairs of seconds and nanoseconds,
 * rejected ones by their exact message, so a reworded message or a shifted position fails here.
 */
#include "cli_args/duration.hpp"

#include <gtest/gtest.h>

namespace cli_args {
namespace {

// The largest number of seconds a Duration can hold, used for cases at the edge of overflow.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

TEST(ParseDuration, Values) {
  struct Case {
    std::string_view text;
    Duration value;
  };
  // Pairs add up in any order, with or without space between them: "7ns 3µs 2usec" is 7 + 3000 +
  // 2000 = 5007 ns. Case matters, as "1m" is 60 s but "1M" is a month of 30.44 days, 30.44 * 86400
  // = 2630016 s. A year is 365.25 days, 31557600 s. Only a lone "0" may go without a unit.
  for (const auto& c : {
           Case{"0", {0, 0}},
           Case{" 0 ", {0, 0}},
           Case{"0s", {0, 0}},
           Case{"500ms", {0, 500'000'000}},
           Case{"4s", {4, 0}},
           Case{"1min 30s", {90, 0}},
           Case{"1min30s", {90, 0}},
           Case{"1 min  30 s", {90, 0}},
           Case{"1m", {60, 0}},
           Case{"1M", {2630016, 0}},
           Case{"1y", {31557600, 0}},
           Case{"2h 3d", {2 * 3600 + 3 * 86400, 0}},
           Case{"1w", {604800, 0}},
           Case{"1.5s", {1, 500'000'000}},
           Case{"1.5h", {5400, 0}},
           Case{"0.5us", {0, 500}},
           Case{"7ns 3\u00b5s 2usec", {0, 7 + 3000 + 2000}},
           Case{"1nsec 1nanos 1msec 1millis", {0, 2 + 2'000'000}},
           Case{"1sec 1secs 1second 1seconds", {4, 0}},
           Case{"1min 1mins 1minute 1minutes", {240, 0}},
           Case{"1h 1hr 1hrs 1hour 1hours", {5 * 3600, 0}},
           Case{"1d 1day 1days 1wk 1wks 1week 1weeks", {3 * 86400 + 4 * 604800, 0}},
           Case{"1month 1months 1yr 1yrs 1year 1years", {2 * 2630016 + 4 * 31557600, 0}},
           Case{"1s\u00a0\u20032s", {3, 0}},  // Unicode white space between pairs
           Case{"18446744073709551615s", {MAX, 0}},
           Case{"18446744073709551615s 999999999ns", {MAX, 999'999'999}},
           Case{"0.000000001s", {0, 1}},
           Case{"1.0ns 2.500ms", {0, 1 + 2'500'000}},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_duration(c.text);
    // Must be an ASSERT, since the next line dereferences the result. It ends the whole test, so
    // later cases do not run after a failure.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.value);
  }
}

TEST(ParseDuration, Rejections) {
  // One message serves two failures: a total beyond the range and a fraction finer than 1 ns.
  // "1.5ns" is refused for the second reason, while "1.0ns" is accepted above because nothing is
  // lost.
  const std::string too_large =
      "number is too large or cannot be represented without a lack of precision (values below 1ns are not "
      "supported)";
  const std::string units =
      ", supported units: ns, us/\u00b5s, ms, sec, min, hours, days, weeks, months, years (and few variations)";
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Positions count from 0: in "1s s" the second "s" stands at 3, where a number was expected. A
  // missing unit is reported with the number that lacks it, so "1s 2" names 2 and "1 2s" names 1.
  // "600000000000y" overflows because 6e11 * 31557600 is about 1.89e19 seconds, above the maximum
  // of about 1.84e19.
  for (const auto& c : {
           Case{"", "value was empty"},
           Case{"  \t", "value was empty"},
           Case{"5", "time unit needed, for example 5sec or 5ms"},
           Case{"500", "time unit needed, for example 500sec or 500ms"},
           Case{"1.5", "time unit needed, for example 1.5sec or 1.5ms"},
           Case{"00", "time unit needed, for example 00sec or 00ms"},
           Case{"1s 2", "time unit needed, for example 2sec or 2ms"},
           Case{"1 2s", "time unit needed, for example 1sec or 1ms"},
           Case{"s", "expected number at 0"},
           Case{"1s s", "expected number at 3"},
           Case{".5s", "expected number at 0"},
           Case{"5s.5s", "expected number at 2"},
           Case{"-5s", "invalid character at 0"},
           Case{"5s!", "invalid character at 2"},
           Case{"5!s", "invalid character at 1"},
           Case{"1s,2s", "invalid character at 2"},
           Case{"\u00e9", "invalid character at 0"},
           Case{"1s \u00e9", "invalid character at 3"},
           Case{"5x", "unknown time unit \"x\"" + units},
           Case{"5S", "unknown time unit \"S\"" + units},
           Case{"5Ms", "unknown time unit \"Ms\"" + units},
           Case{"5 sex", "unknown time unit \"sex\"" + units},
           Case{"1.5ns", too_large},
           Case{"0.0000000001s", too_large},
           Case{"0.1234567891234567891234567891234s", too_large},
           Case{"18446744073709551616s", too_large},
           Case{"18446744073709551615s 1s", too_large},
           Case{"99999999999999999999999ns", too_large},
           Case{"600000000000y", too_large},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_duration(c.text);
    // Prints the value that was wrongly accepted.
    ASSERT_FALSE(parsed) << debug_form(*parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(Duration, DebugFormAndConversions) {
  struct Case {
    Duration d;
    std::string_view form;
  };
  // The form uses one unit with a decimal fraction and drops trailing zeros: 120'000'000 ns after
  // the point becomes ".12".
  for (const auto& c : {
           Case{{0, 0}, "0ns"},
           Case{{0, 250'000}, "250\u00b5s"},
           Case{{0, 500'000'000}, "500ms"},
           Case{{4, 0}, "4s"},
           Case{{1, 500'000'000}, "1.5s"},
           Case{{MAX, 0}, "18446744073709551615s"},
           Case{{MAX, 120'000'000}, "18446744073709551615.12s"},
       }) {
    EXPECT_EQ(debug_form(c.d), c.form);
  }
  // 1.5 is exact in binary, so plain equality works. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ((Duration{1, 500'000'000}.as_secs_f64()), 1.5);
  EXPECT_EQ(Duration::from_millis(1500), (Duration{1, 500'000'000}));
  EXPECT_EQ((Duration{2, 5}.saturating_nanoseconds()), std::chrono::nanoseconds(2'000'000'005));
  // That many seconds do not fit in a count of nanoseconds, so the conversion stops at the maximum
  // instead of wrapping.
  EXPECT_EQ((Duration{MAX, 0}.saturating_nanoseconds()), std::chrono::nanoseconds::max());
}

}  // namespace
}  // namespace cli_args
