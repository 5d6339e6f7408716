/*
 * Renders small templates and compares the resulting text to check the arithmetic helpers, `round`
 * and `range`, along with the trace spans and events that their calls emit. Tables pair a template
 * with its expected output, and a failed render is compared as text too, so successes and errors
 * can be checked in the same way. One test instead sets the native writer of hundredths against
 * the `round` helper over a large set of values, because the two must agree digit for digit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tracing/testing.hpp>
#include <tracing/tracing.hpp>

#include "helper_test_support.hpp"
#include "svg/helpers/number.hpp"

namespace {

using helpers_test::Case;
using helpers_test::Json;
using helpers_test::missing;
using helpers_test::render;
using helpers_test::type_error;

const std::string modes = "one of 'up' / 'ceil', 'down' / 'floor', or 'nearest' / 'round'";

// An integer result renders without a fractional part, a double with one ("1.0").
TEST(ArithHelpers, IntegerAndFloatingRoads) {
  // Without arguments `add` and `mul` give their neutral elements, 0 and 1. A whole result of
  // floating arithmetic comes back as an integer, so 0.5 + 0.5 renders as `1`. Division by zero is
  // not an error: the quotient is not finite and renders as nothing.
  const std::vector<Case> cases = {
      {"{{add}}", "0"},
      {"{{mul}}", "1"},
      {"{{add 1 2}}", "3"},
      {"{{add 1 2.5}}", "3.5"},
      {"{{add 0.5 0.5}}", "1"},
      {"{{add -3 1}}", "-2"},
      {"{{mul 4.0 3}}", "12"},
      {"{{mul 2 -3}}", "-6"},
      {"{{sub 5 7}}", "-2"},
      {"{{sub 0.5 0.25}}", "0.25"},
      {"{{div 7 2}}", "3.5"},
      {"{{div 6 3}}", "2"},
      {"{{div 6.0 2}}", "3"},
      {"{{div 1 0}}", ""},
      {"{{div 0 0}}", ""},
      {"{{div -1 0}}", ""},
      {"{{min 3 1 2}}", "1"},
      {"{{max 1 2.5}}", "2.5"},
      {"{{max 3 2.5}}", "3"},
      {"{{min -1.5 2}}", "-1.5"},
      {"{{max 7}}", "7"},
      // Only signed 64-bit integers take the integer road; 2^63 does not.
      {"{{add 9223372036854775808 0}}", "9.223372036854776e18"},
      // 2^53 comes back as an integer; a double beyond it stays a double.
      {"{{add 9007199254740991.0 1}}", "9007199254740992"},
      {"{{add 9007199254740992.0 2.0}}", "9007199254740994.0"},
      {"{{add 0.1 0.2}}", "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
}

// Integer overflow leaves the integer road for the floating one instead of wrapping around.
TEST(ArithHelpers, OverflowFallsToDoubles) {
  // The third case is 2^32 * 2^32 = 2^64. The last two results fit in a signed 64-bit integer and
  // must stay exact; as a double, 9223372036854775806 would round to 2^63.
  const std::vector<Case> cases = {
      {"{{add 9223372036854775807 1}}", "9.223372036854776e18"},
      {"{{sub -9223372036854775807 2}}", "-9.223372036854776e18"},
      {"{{mul 4294967296 4294967296}}", "1.8446744073709552e19"},
      {"{{mul -9223372036854775807 -1}}", "9223372036854775807"},
      {"{{add 9223372036854775807 -1}}", "9223372036854775806"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
}

TEST(ArithHelpers, Failures) {
  const std::vector<Case> cases = {
      {"{{sub 5}}", "error: `sub` expects exactly 2 number args"},
      {"{{sub 1 2 3}}", "error: `sub` expects exactly 2 number args"},
      {"{{div 1}}", "error: `div` expects exactly 2 number args"},
      // The count is tested before the types.
      {"{{sub \"a\"}}", "error: `sub` expects exactly 2 number args"},
      {"{{add 1 \"2\"}}", "error: all args must be numbers"},
      {"{{max 1 null}}", "error: all args must be numbers"},
      {"{{add 1 missing.path}}", "error: all args must be numbers"},
      {"{{mul 2 true}}", "error: all args must be numbers"},
      {"{{div 1 \"0\"}}", "error: all args must be numbers"},
      {"{{add 1.5 (range 0 1)}}", "error: all args must be numbers"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
  // An empty list has no smallest or largest number, so these fail where `add` and `mul` return a
  // neutral element.
  EXPECT_EQ(render("{{min}}"), missing("min", 0));
  EXPECT_EQ(render("{{max}}"), missing("max", 0));
}

TEST(RoundHelper, Modes) {
  // Halves round away from zero for both signs. Digits scale the value before it is rounded: 1.25
  // with one digit becomes 12.5, then 13, then 1.3. `ceil` and `floor` go toward the larger and
  // the smaller number whatever the sign, so -1.5 gives -1 and -2.
  const std::vector<Case> cases = {
      {"{{round 2.5}}", "3"},
      {"{{round -2.5}}", "-3"},
      {"{{round 2.4}}", "2"},
      {"{{round 7}}", "7"},
      {"{{round 1.25 digits=1}}", "1.3"},
      {"{{round 2.4 mode=\"up\"}}", "3"},
      {"{{round 2.4 mode=\"ceil\"}}", "3"},
      {"{{round -1.5 mode=\"ceil\"}}", "-1"},
      {"{{round -1.5 mode=\"floor\"}}", "-2"},
      {"{{round 2.6 mode=\"down\"}}", "2"},
      {"{{round 2.5 mode=\"round\"}}", "3"},
      {"{{round 2.5 mode=\"nearest\"}}", "3"},
      {"{{round 0.123456 digits=4}}", "0.1235"},
      {"{{round 60.400000000000006 digits=1}}", "60.4"},
      {"{{round 1 digits=15}}", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
  // Scaling a huge value overflows to infinity, which templates see as null.
  EXPECT_EQ(render("{{typeof (round x digits=15)}}", Json::object({{"x", 1e300}})), "null");
}

TEST(RoundHelper, Failures) {
  EXPECT_EQ(render("{{round}}"), missing("round", 0));
  EXPECT_EQ(render("{{round \"1\"}}"), type_error("round", "0", "float"));
  EXPECT_EQ(render("{{round missing}}"), type_error("round", "0", "float"));
  EXPECT_EQ(render("{{round 1 digits=16}}"), "error: too many digits: 16, use <= 15");
  // Non-negative integers beyond the signed range are digits too, and too many of them.
  EXPECT_EQ(render("{{round 1 digits=9223372036854775808}}"), "error: too many digits: 9223372036854775808, use <= 15");
  EXPECT_EQ(render("{{round 1 digits=18446744073709551615}}"),
            "error: too many digits: 18446744073709551615, use <= 15");
  EXPECT_EQ(render("{{round 1 digits=-1}}"), type_error("round", "digits", "non-negative int"));
  // The type decides, not the value: 2.0 is whole but still no integer.
  EXPECT_EQ(render("{{round 1 digits=2.0}}"), type_error("round", "digits", "non-negative int"));
  // Mode names are case-sensitive. An unknown string is quoted in the error, while a value that is
  // not a string gets only the list of modes.
  EXPECT_EQ(render("{{round 1 mode=\"UP\"}}"),
            type_error("round", "mode", "Unknown rounding mode: UP; expected " + modes));
  EXPECT_EQ(render("{{round 1 mode=1}}"), type_error("round", "mode", modes));
  // x is checked first, then digits, then mode.
  EXPECT_EQ(render("{{round \"x\" digits=99 mode=1}}"), type_error("round", "0", "float"));
  EXPECT_EQ(render("{{round 1 digits=99 mode=1}}"), "error: too many digits: 99, use <= 15");
}

// The coordinates the native partials write from a count of hundredths are the digits the template
// writes for `round x digits=2`: over halves and near-halves, both signs, whole values, the range
// where the count is used and beyond it, and many pseudo-random values of every magnitude.
TEST(RoundHelper, HundredthsWrittenAsTheTemplateWritesThem) {
  // These are values where two ways of rounding could part: 1.005 * 100 falls just below 100.5 in
  // doubles, 1e308 * 100 exceeds the range of a double, and the entries around 2^40 lie on it and
  // close to either side.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.004,
                                0.005,
                                -0.005,
                                0.015,
                                0.125,
                                1.005,
                                2.675,
                                4.35,
                                -4.35,
                                16.8,
                                12.9,
                                0.1,
                                0.7,
                                99.995,
                                -99.995,
                                1e-9,
                                -1e-9,
                                5e-3,
                                0.0049999,
                                1e-300,
                                123.0,
                                -7.0,
                                1e12,
                                1e15,
                                1e16,
                                1e22,
                                1e300,
                                -1e300,
                                1e308,
                                9007199254740992.0,
                                std::ldexp(1.0, 40),
                                std::nextafter(std::ldexp(1.0, 40), 0.0),
                                std::ldexp(1.0, 40) + 0.5,
                                -std::ldexp(1.0, 40),
                                std::ldexp(1.0, 40) - 0.005};
  // Sums as the layout makes them: a line height added line after line, plus offsets.
  double y = 0;
  for (int i = 0; i < 20000; ++i) {
    // Repeated addition carries the rounding error of the earlier lines along, which `i * 16.8`
    // would not reproduce.
    y += 16.8;
    values.push_back(y);
    values.push_back(y + 12.9);
    values.push_back(i * 7.7);
  }
  // The fixed seed makes the engine repeat its sequence on each run. The values that the
  // distributions draw from it may still differ between standard libraries.
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 60);
  std::uniform_int_distribution<std::int64_t> count(-100000000, 100000000);
  for (int i = 0; i < 40000; ++i) {
    // Drawing the exponent separately spreads the values over many magnitudes; one uniform draw up
    // to 2^60 would hardly ever give a small number.
    values.push_back(std::ldexp(unit(random), exponent(random)));
    // Exact and nearly exact halves of a hundredth.
    const double half = (static_cast<double>(count(random)) + 0.5) / 100.0;
    // A count of 7 gives 0.075, midway between 0.07 and 0.08. Many such halves have no exact
    // double, so neighbouring doubles are tried as well.
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1e300));
  }
  std::vector<Json> items;
  std::string written;
  for (const double v : values) {
    items.emplace_back(v);
    quendle::svg::helpers::append_rounded_hundredths(written, v);
    written += '|';
  }
  // A single render handles the whole list. The `|` after each value cannot be part of a number,
  // so it marks where one ends.
  const std::string by_template =
      render("{{#each xs}}{{round this digits=2}}|{{/each}}", Json::object({{"xs", Json::array(std::move(items))}}));
  // With equal counts, the walk below finds a separator for each value in both strings.
  ASSERT_EQ(std::count(by_template.begin(), by_template.end(), '|'), static_cast<std::ptrdiff_t>(values.size()));
  // One comparison settles the passing case; the strings are taken apart only to name the value
  // that differs.
  if (written == by_template) return;
  // The first value written otherwise.
  std::size_t from = 0;
  for (const double v : values) {
    const std::size_t a = written.find('|', from), b = by_template.find('|', from);
    ASSERT_EQ(written.substr(from, a - from), by_template.substr(from, b - from)) << "for " << v;
    // The two pieces were just found equal, so `a` equals `b` and one position serves both
    // strings.
    from = a + 1;
  }
}

TEST(RangeHelper, Lists) {
  // The end is exclusive, and an end at or below the start gives an empty list, not an error.
  // Fractional bounds are rounded first: 0.6 and 3.4 become 1 and 3, which leaves 1 and 2, and
  // -0.5 becomes -1.
  const std::vector<Case> cases = {
      {"{{#each (range 0 3)}}[{{this}}]{{/each}}", "[0][1][2]"},
      {"{{len (range 3 3)}}{{len (range 5 2)}}", "00"},
      {"{{#each (range -2 1)}}[{{this}}]{{/each}}", "[-2][-1][0]"},
      {"{{#each (range 0.6 3.4)}}[{{this}}]{{/each}}", "[1][2]"},
      {"{{#each (range -0.5 1)}}[{{this}}]{{/each}}", "[-1][0]"},
      {"{{len (range 0 3 \"ignored\")}}", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
  EXPECT_EQ(render("{{range}}"), missing("range", 0));
  EXPECT_EQ(render("{{range 0}}"), missing("range", 1));
  EXPECT_EQ(render("{{range 0 \"3\"}}"), type_error("range", "1", "integer"));
  EXPECT_EQ(render("{{range \"0\" \"3\"}}"), type_error("range", "0", "integer"));
  // This floating bound is 2^53 + 2, where doubles no longer tell neighbouring integers apart. The
  // integer in the next check exceeds the signed 64-bit range.
  EXPECT_EQ(render("{{range 0 9007199254740994.0}}"), type_error("range", "1", "integer"));
  EXPECT_EQ(render("{{range 0 18446744073709551615}}"), type_error("range", "1", "integer"));
}

// A template cannot make the program build a list of any size it likes.
TEST(RangeHelper, LengthIsCapped) {
  // The limit itself is allowed, and one element more fails.
  EXPECT_EQ(render("{{len (range 0 10000000)}}"), "10000000");
  EXPECT_EQ(render("{{range 0 10000001}}"), "error: too many elements in range: 10000001, use <= 10000000");
  // From -2^63 to 2^63 - 1 the length is 2^64 - 1, which fits only an unsigned 64-bit integer. The
  // last case shows that bounds near the signed maximum are fine as long as the list is short.
  const std::vector<Case> cases = {
      {"{{range -9007199254740992 9007199254740992}}",
       "error: too many elements in range: 18014398509481984, use <= 10000000"},
      // Signed bounds are taken unchanged: their difference may exceed the signed range.
      {"{{range -9223372036854775808 9223372036854775807}}",
       "error: too many elements in range: 18446744073709551615, use <= 10000000"},
      {"{{range -9223372036854775808 0}}", "error: too many elements in range: 9223372036854775808, use <= 10000000"},
      {"{{len (range 9223372036854775800 9223372036854775807)}}", "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
}

// Every helper call but debug runs in the TRACE span "call"; params and hash are recorded only
// when there are some.
TEST(HelperSpans, CallSpanFields) {
  tracing::testing::Capture capture("quendle::svg=trace");
  // The output is 3, 3 and 0 run together; the debug block adds no text.
  ASSERT_EQ(render("{{add 1 2}}{{round 2.5 digits=0}}{{add}}{{#debug a=1}}x{{/debug}}"), "330");
  std::vector<tracing::testing::CapturedSpan> calls;
  for (const auto& span : capture.spans())
    if (span.name == "call") calls.push_back(span);
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.level, tracing::Level::Trace);
    EXPECT_EQ(call.target, "quendle::svg");
  }
  EXPECT_EQ(calls[0].field("name"), "add");
  EXPECT_EQ(calls[0].field("params"), "[1, 2]");
  EXPECT_EQ(calls[0].field("hash"), std::nullopt);
  EXPECT_EQ(calls[1].field("name"), "round");
  EXPECT_EQ(calls[1].field("params"), "[2.5]");
  EXPECT_EQ(calls[1].field("hash"), "{\"digits\": 0}");
  EXPECT_EQ(calls[2].field("params"), std::nullopt);
}

TEST(HelperSpans, AllIntsEvent) {
  tracing::testing::Capture capture("quendle::svg=trace");
  ASSERT_EQ(render("{{add 1 2}}{{add 1 2.5}}{{div 1 2}}"), "33.50.5");
  std::vector<std::string> all_ints;
  for (const auto& event : capture.events()) {
    if (event.message != "checked if all numbers are ints") continue;
    EXPECT_EQ(event.target, "quendle::svg::helpers::arith");
    // The last span is the innermost one, so the event was logged from within a helper call.
    EXPECT_EQ(event.spans.back(), "call");
    // An absent field becomes `?` and fails the comparison below instead of going unnoticed.
    all_ints.push_back(event.field("all_ints").value_or("?"));
  }
  // div takes the floating road without asking.
  EXPECT_EQ(all_ints, (std::vector<std::string>{"true", "false"}));
}

}  // namespace
