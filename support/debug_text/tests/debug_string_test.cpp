/*
 * Checks the exact text that `debug_string` and `DebugStruct` produce, from single scalars up to
 * nested containers and whole records. Most cases go through the one `debug_string` template, so
 * they also pin the order in which its type branches are tried. The two types in `shapes` supply
 * their own forms and show how user types nest inside optionals and vectors.
 */
#include "debug_text/debug_string.hpp"
#include "debug_text/debug_struct.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace shapes {
enum class Kind { Round, Square };
// Must sit in the enum's own namespace, where ADL finds it. An enum matches no built-in branch, so
// without this overload `debug_string` would stop at its `static_assert`.
std::string debug_form(Kind k) { return k == Kind::Round ? "Round" : "Square"; }
struct Point {
  int x;
  std::optional<Kind> kind;
};
std::string debug_form(const Point& p) {
  return "Point { x: " + debug_text::debug_string(p.x) + ", kind: " + debug_text::debug_string(p.kind) + " }";
}
}  // namespace shapes

namespace {

using debug_text::debug_string;

TEST(DebugString, StringsAreQuotedWithEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\n", R"("a\"b\n")"},
      {"tab\tcr\rback\\slash", R"("tab\tcr\rback\\slash")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\x1b[1mbold", R"("\u{1b}[1mbold")"},
      {"\x7f", R"("\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},  // a C1 control
      {"it's", R"("it's")"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"bad\xff\xc3", R"("bad\xff\xc3")"},    // not UTF-8
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(debug_string(input), expected) << input;
  }
  EXPECT_EQ(debug_string(std::string_view("view")), R"("view")");
  // A char array and a path are both ranges too. They come out as one quoted string only because
  // their branches are tried before the list branch.
  EXPECT_EQ(debug_string("literal"), R"("literal")");
  EXPECT_EQ(debug_string(std::filesystem::path("dir/a b.svg")), R"("dir/a b.svg")");
}

TEST(DebugString, Scalars) {
  EXPECT_EQ(debug_string(true), "true");
  EXPECT_EQ(debug_string(false), "false");
  EXPECT_EQ(debug_string(-42), "-42");
  // `std::uint8_t` is an unsigned char, not `char`, so it prints as a number rather than a
  // character literal.
  EXPECT_EQ(debug_string(std::uint8_t{200}), "200");
  EXPECT_EQ(debug_string(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(debug_string('a'), "'a'");
  EXPECT_EQ(debug_string('\''), R"('\'')");
  EXPECT_EQ(debug_string('\n'), R"('\n')");
  // A double quote stays bare between single quotes, unlike in a string. The surrogate 0xD800 is
  // given as a number because no character literal can name it.
  for (const auto& [c, form] : std::vector<std::pair<char32_t, std::string>>{{U'a', "'a'"},
                                                                             {U'é', "'é'"},
                                                                             {U'\U0001F600', "'\U0001F600'"},
                                                                             {U'\'', R"('\'')"},
                                                                             {U'"', R"('"')"},
                                                                             {U'\n', R"('\n')"},
                                                                             {U'\x1b', R"('\u{1b}')"},
                                                                             {0x85, R"('\u{85}')"},
                                                                             {0xD800, R"('\u{d800}')"}}) {
    EXPECT_EQ(debug_string(c), form);
  }

  // Pins where the notation changes: 1e15 is written out in full but 1e16 takes an exponent, and
  // 1e-4 stays decimal while 1.5e-7 does not. Negative zero keeps its sign.
  const std::vector<std::pair<double, std::string>> floats = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.7, "0.7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {1e-4, "0.0001"},
      {-0.0, "-0.0"},
      {1e300, "1e300"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [value, expected] : floats) {
    EXPECT_EQ(debug_string(value), expected);
  }
  // Needs the `float` overload: widened to double first, 0.1F would read 0.10000000149011612.
  EXPECT_EQ(debug_string(0.1F), "0.1");
  EXPECT_EQ(debug_string(14.0F), "14.0");
}

TEST(DebugString, Durations) {
  using namespace std::chrono_literals;
  // The value is cast to nanoseconds before formatting, so the unit follows from its size and not
  // from the argument's type: 1500ms becomes 1.5s, and 0ms becomes 0ns.
  EXPECT_EQ(debug_string(500ms), "500ms");
  EXPECT_EQ(debug_string(4s), "4s");
  EXPECT_EQ(debug_string(1500ms), "1.5s");
  EXPECT_EQ(debug_string(1050ms), "1.05s");
  EXPECT_EQ(debug_string(0ms), "0ns");
  EXPECT_EQ(debug_string(250us), "250\u00b5s");
  EXPECT_EQ(debug_string(std::chrono::nanoseconds(1'000'001)), "1.000001ms");
  EXPECT_EQ(debug_string(-2s), "-2s");
}

TEST(DebugString, Containers) {
  EXPECT_EQ(debug_string(std::optional<int>()), "None");
  // The outer optional holds an empty inner one, so the two levels stay distinguishable.
  EXPECT_EQ(debug_string(std::optional<std::optional<int>>(std::optional<int>())), "Some(None)");
  EXPECT_EQ(debug_string(std::optional<std::string>("x")), R"(Some("x"))");
  EXPECT_EQ(debug_string(std::vector<int>{}), "[]");
  EXPECT_EQ(debug_string(std::vector<std::string>{"a", "b\n"}), R"(["a", "b\n"])");
  EXPECT_EQ(debug_string(std::pair<int, std::string>{1, "one"}), R"((1, "one"))");
  EXPECT_EQ(debug_string(std::tuple<int, bool, char>{1, true, 'c'}), "(1, true, 'c')");
  // A map is also a range of pairs; the map branch comes first, which gives braces and colons
  // instead of a list of tuples.
  EXPECT_EQ(debug_string(std::map<std::string, int>{{"a", 1}, {"b", 2}}), R"({"a": 1, "b": 2})");
}

TEST(DebugString, UsesDebugFormFoundByAdl) {
  EXPECT_EQ(debug_string(shapes::Kind::Square), "Square");
  const std::vector<shapes::Point> points{{1, shapes::Kind::Round}, {-2, std::nullopt}};
  EXPECT_EQ(debug_string(points), "[Point { x: 1, kind: Some(Round) }, Point { x: -2, kind: None }]");
}

}  // namespace

TEST(DebugStruct, WritesRecordsInDeriveStyle) {
  EXPECT_EQ(debug_text::DebugStruct("Empty").finish(), "Empty");
  EXPECT_EQ(debug_text::DebugStruct("Point").field("x", 1).field("name", std::string("a\n")).finish(),
            R"(Point { x: 1, name: "a\n" })");
  // The omission mark depends on whether a field was written: ", .. }" after one, " { .. }" when
  // there is none.
  EXPECT_EQ(debug_text::DebugStruct("Big").field("len", 3).finish_non_exhaustive(), "Big { len: 3, .. }");
  EXPECT_EQ(debug_text::DebugStruct("Big").finish_non_exhaustive(), "Big { .. }");
  // `text_field` inserts the text as it is; `field` would have put it in quotes.
  EXPECT_EQ(debug_text::DebugStruct("Raw").text_field("v", "Some(1)").finish(), "Raw { v: Some(1) }");
}
