/*
 * Checks how command-line text becomes a CSS length in pixels or ems, how a length is printed for
 * debugging, and how seconds become a duration. The strict parser needs a unit suffix; the lenient
 * one also takes a bare number as ems and otherwise reports the same errors. Lengths are compared
 * exactly, so NaN needs a check of its own. The tests share no state.
 */
#include "values.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace quendle::cli {
namespace {

TEST(CssLength, Parse) {
  const std::string suffix = "expected value with 'px' or 'em' suffix";
  // `error` is compared only when `length` is empty; a row with a length must parse.
  struct Case {
    std::string_view text;
    std::optional<CssLength> length;
    std::string error;
  };
  for (const auto& c : {
           // Blanks around the number are dropped, Unicode ones included, but the suffix must end
           // the text: "18 px" parses and "18px " does not. The suffix is checked first, so "18pt"
           // complains about the suffix while "1,5em" complains about the number. With nothing
           // left before the suffix, as in " em", the error is the one for an empty string.
           Case{"1.5em", CssLength::ems(1.5), ""},
           Case{"18px", CssLength::pixels(18), ""},
           Case{"18 px", CssLength::pixels(18), ""},
           Case{" 18\tpx", CssLength::pixels(18), ""},
           Case{"\u00a0"
                "18\u2003px",
                CssLength::pixels(18), ""},
           Case{"-3px", CssLength::pixels(-3), ""},
           Case{"+1e1em", CssLength::ems(10), ""},
           Case{"0px", CssLength::pixels(0), ""},
           Case{"infpx", CssLength::pixels(INFINITY), ""},
           Case{"1.2", std::nullopt, suffix},
           Case{"18PX", std::nullopt, suffix},
           Case{"18Em", std::nullopt, suffix},
           Case{"18pt", std::nullopt, suffix},
           Case{"p", std::nullopt, suffix},
           Case{"", std::nullopt, suffix},
           Case{"18px ", std::nullopt, suffix},
           Case{"px", std::nullopt, "cannot parse float from empty string"},
           Case{" em", std::nullopt, "cannot parse float from empty string"},
           Case{"1,5em", std::nullopt, "invalid float literal"},
           Case{"1 8px", std::nullopt, "invalid float literal"},
           Case{"nan(1)px", std::nullopt, "invalid float literal"},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_css_length(c.text);
    if (c.length) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, *c.length);
    } else {
      // The message is evaluated only if the assertion fails, which is when `parsed` holds a value
      // to print.
      ASSERT_FALSE(parsed) << debug_form(*parsed);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  // NaN never equals itself, so the table's equality check could not cover it.
  auto nan = parse_css_length("NaNem");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->value));
}

TEST(CssLength, BareNumberAsEms) {
  EXPECT_EQ(parse_css_length_or_ems("1.2"), CssLength::ems(1.2));
  EXPECT_EQ(parse_css_length_or_ems("0.6"), CssLength::ems(0.6));
  EXPECT_EQ(parse_css_length_or_ems("18px"), CssLength::pixels(18));
  EXPECT_EQ(parse_css_length_or_ems("1.1em"), CssLength::ems(1.1));
  // A bare number gets no trimming, unlike one with a suffix, so the leading space leads to the
  // suffix error.
  EXPECT_EQ(parse_css_length_or_ems(" 1.2").error(), "expected value with 'px' or 'em' suffix");
  EXPECT_EQ(parse_css_length_or_ems("wide").error(), "expected value with 'px' or 'em' suffix");
  EXPECT_EQ(parse_css_length_or_ems("px").error(), "cannot parse float from empty string");
}

TEST(CssLength, DebugForm) {
  EXPECT_EQ(debug_form(CssLength::pixels(52)), "Pixels(52.0)");
  EXPECT_EQ(debug_form(CssLength::ems(1.5)), "Ems(1.5)");
  EXPECT_EQ(debug_form(CssLength::ems(-INFINITY)), "Ems(-inf)");
}

// The rendering options keep intervals in seconds; the command line's defaults are durations.
TEST(DurationOfSeconds, WholeAndFractionalSeconds) {
  struct Case {
    double seconds;
    cli_args::Duration duration;
  };
  // The second field counts nanoseconds, so 2.5 gives 2 and 500'000'000. In the last row the
  // fraction rounds up to a full 1'000'000'000, which must carry into the seconds and give {2, 0}.
  for (const Case& c : std::vector<Case>{{4.0, {4, 0}},
                                         {1.0, {1, 0}},
                                         {0.0, {0, 0}},
                                         {2.5, {2, 500'000'000}},
                                         {0.001, {0, 1'000'000}},
                                         {1.9999999999, {2, 0}}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(duration_of_seconds(c.seconds), c.duration);
  }
}

}  // namespace
}  // namespace quendle::cli
