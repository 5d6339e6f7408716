/*
 * Renders small templates through the strict registry and compares what the text helpers, typeof
 * and debug put out. Failures are compared the same way, because render turns an error into an
 * "error: " text; missing and type_error build the two common messages. Texts with control or
 * non-ASCII characters go in as data through with_text. The debug tests also read tracing events,
 * so their capture has to exist before the render that logs them.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <tracing/testing.hpp>
#include <tracing/tracing.hpp>

#include "helper_test_support.hpp"

namespace {

using helpers_test::Case;
using helpers_test::Json;
using helpers_test::missing;
using helpers_test::render;
using helpers_test::type_error;

// The helper's output for the text given as data, so the text may hold any character.
std::string with_text(std::string_view tpl, const std::string& text) {
  return render(tpl, Json::object({{"t", text}}));
}

// A line feed ends a line and does not open another: "a\nb\n" has 2 lines, "\n\n" has 2 empty
// ones, and the empty text has none. A carriage return stays in its line as content.
TEST(CountAndSplitLines, LineFeedsMakeLines) {
  struct Row {
    std::string text;
    std::string count;
    std::string lines;  // each line in brackets
  };
  const std::vector<Row> rows = {
      {"", "0", ""},
      {"x", "1", "[x]"},
      {"x\n", "1", "[x]"},
      {"a\nb", "2", "[a][b]"},
      {"a\nb\n", "2", "[a][b]"},
      {"\n", "1", "[]"},
      {"\n\n", "2", "[][]"},
      {"a\n\n", "2", "[a][]"},
      {"a\n\nb", "3", "[a][][b]"},
      {"a\r\nb", "2", "[a\r][b]"},
      {"a\r", "1", "[a\r]"},
  };
  for (const Row& r : rows) {
    // The count, the pieces and the number of pieces must agree for one text. The brackets make
    // empty lines visible, since "a\n\n" would otherwise render just like "a".
    EXPECT_EQ(with_text("{{count_lines t}}", r.text), r.count) << r.text;
    EXPECT_EQ(with_text("{{#each (split_lines t)}}[{{this}}]{{/each}}", r.text), r.lines) << r.text;
    EXPECT_EQ(with_text("{{len (split_lines t)}}", r.text), r.count) << r.text;
  }
  EXPECT_EQ(render("{{count_lines 1}}"), type_error("count_lines", "0", "string"));
  // A path that is not in the data counts as a value of the wrong type, not as an absent
  // parameter, so the mismatch message comes even in strict mode.
  EXPECT_EQ(render("{{split_lines missing}}"), type_error("split_lines", "0", "string"));
  EXPECT_EQ(render("{{count_lines}}"), missing("count_lines", 0));
}

// Runs without tabs and single tabs, placed by their columns: a tab stops at the next multiple of 8.
TEST(TabRuns, RunsAndTabsWithTheirColumns) {
  const std::string each =
      "{{#each (tab_runs t column=c)}}[{{text}}|{{#if tab}}tab {{/if}}{{column}}+{{width}}]{{/each}}";
  // Columns carry over from run to run: "a\tb" from column 7 puts a at 7, the tab at 8 with the
  // full width of 8, and b at 16. Neighbouring tabs are separate runs, and a wide character moves
  // the column by 2.
  const std::vector<std::tuple<std::string, int, std::string>> rows = {
      {"", 0, ""},
      {"abc", 0, "[abc|0+3]"},
      {"abc", 5, "[abc|5+3]"},
      {"a\tb", 0, "[a|0+1][\t|tab 1+7][b|8+1]"},
      {"a\tb", 7, "[a|7+1][\t|tab 8+8][b|16+1]"},
      {"\t\tx", 3, "[\t|tab 3+5][\t|tab 8+8][x|16+1]"},
      {"\u4e2d\t\u00e9\t", 0, "[\u4e2d|0+2][\t|tab 2+6][\u00e9|8+1][\t|tab 9+7]"},
  };
  for (const auto& [text, column, runs] : rows) {
    EXPECT_EQ(render(each, Json::object({{"t", text}, {"c", column}})), runs) << text;
  }
  EXPECT_EQ(with_text("{{#each (tab_runs t)}}{{column}} {{/each}}", "ab\tc"), "0 2 8 ");
  EXPECT_EQ(render("{{tab_runs 1}}"), type_error("tab_runs", "0", "string"));
  EXPECT_EQ(render("{{tab_runs}}"), missing("tab_runs", 0));
  EXPECT_EQ(render("{{tab_runs \"a\" column=\"1\"}}"), type_error("tab_runs", "column", "integer"));
}

TEST(RepeatHelper, RepeatsAndRefuses) {
  // Double braces escape HTML after the repetition, so two "<" come out as "&lt;&lt;".
  const std::vector<Case> cases = {
      {"{{repeat \"ab\" 3}}", "ababab"},
      {"{{repeat \"ab\" 0}}", ""},
      {"{{repeat \"\" 5}}", ""},
      {"{{repeat \"<\" 2}}", "&lt;&lt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl), c.expected) << c.tpl;
  EXPECT_EQ(render("{{repeat \"ab\" -1}}"), type_error("repeat", "1", "integer"));
  EXPECT_EQ(render("{{repeat \"ab\" 2.0}}"), type_error("repeat", "1", "integer"));
  EXPECT_EQ(render("{{repeat \"ab\" \"2\"}}"), type_error("repeat", "1", "integer"));
  EXPECT_EQ(render("{{repeat \"ab\"}}"), missing("repeat", 1));
  EXPECT_EQ(render("{{repeat 1 2}}"), type_error("repeat", "0", "string"));
  // No text longer than 256 MiB, however the template asks for it.
  EXPECT_EQ(render("{{len (repeat \"\" 18446744073709551615)}}"), "0");
  // 134217729 times 2 is 268435458, two bytes over the limit.
  EXPECT_EQ(render("{{repeat \"ab\" 134217729}}"),
            "error: repeated text too long: 134217729 times 2 bytes, use <= 268435456 bytes");
  // This product does not fit in 64 bits, so the limit must hold without trusting a wrapped
  // multiplication; the message gives the two factors instead of the product.
  EXPECT_EQ(render("{{repeat \"abc\" 18446744073709551615}}"),
            "error: repeated text too long: 18446744073709551615 times 3 bytes, use <= 268435456 bytes");
}

TEST(TrimHelper, UnicodeWhiteSpace) {
  struct Row {
    std::string text;
    std::string tpl;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"  a b  ", "{{trim t}}", "a b"},
      {"  a b  ", "{{trim t side=\"start\"}}", "a b  "},
      {"  a b  ", "{{trim t side=\"end\"}}", "  a b"},
      {"  a b  ", "{{trim t side=\"both\"}}", "a b"},
      {"\t\r\n\v\f x \n", "{{trim t}}", "x"},
      {"\u00a0\u3000x\u2028\u205f", "{{trim t}}", "x"},
      {"\u0085\u1680\u2000\u200a\u202fx\u2029", "{{trim t}}", "x"},
      // U+200B (zero width space) and U+FEFF are not white space.
      {"\u200bx\ufeff", "{{trim t}}", "\u200bx\ufeff"},
      {"   ", "{{trim t}}", ""},
      {"", "{{trim t}}", ""},
      {"\u00e9 ", "{{trim t}}", "\u00e9"},
  };
  for (const Row& r : rows) EXPECT_EQ(with_text(r.tpl, r.text), r.expected) << r.tpl << " over " << r.text;
  const std::string sides = "one of `start`, `end`, or `both`";
  EXPECT_EQ(render("{{trim \"a\" side=\"START\"}}"), type_error("trim", "side", sides));
  EXPECT_EQ(render("{{trim \"a\" side=1}}"), type_error("trim", "side", sides));
  // An undefined side is refused too; it does not fall back to trimming both ends.
  EXPECT_EQ(render("{{trim \"a\" side=missing}}"), type_error("trim", "side", sides));
  EXPECT_EQ(render("{{trim 5}}"), type_error("trim", "0", "string"));
}

// The widths of sequences are the Unicode library's; the helper hands them over.
TEST(CharWidth, WholeStringWidth) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "3"},     {"", "0"},   {"\u4e2d", "2"},
      {"e\u0301", "1"}, {"\t", "1"}, {"\U0001f468\u200d\U0001f469\u200d\U0001f467", "2"},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(with_text("{{char_width t}}", text), width) << text;
  EXPECT_EQ(with_text("{{char_width t}}", "a\r\nb"), "3");
  // From a column, a tab stops at the next multiple of 8; the rest counts as above.
  const std::vector<std::tuple<std::string, int, std::string>> from = {
      {"abc", 5, "3"}, {"a\tb", 0, "9"},  {"a\tb", 3, "6"},      {"a\tb", 7, "10"},      {"\t", 0, "8"},
      {"\t", 8, "8"},  {"\t\t", 1, "15"}, {"\u4e2d\tx", 0, "9"}, {"\tx\u0301", 12, "5"},
  };
  for (const auto& [text, column, width] : from) {
    EXPECT_EQ(render("{{char_width t column=c}}", Json::object({{"t", text}, {"c", column}})), width) << text << column;
  }
  EXPECT_EQ(render("{{char_width \"a\" column=-1}}"), type_error("char_width", "column", "integer"));
  EXPECT_EQ(render("{{char_width \"a\" column=1.5}}"), type_error("char_width", "column", "integer"));
  EXPECT_EQ(render("{{char_width 5}}"), type_error("char_width", "0", "string"));
  EXPECT_EQ(render("{{char_width}}"), missing("char_width", 0));
}

// The inside of a quoted CSS string: what would end it or escape its end, escaped for CSS.
TEST(CssEscape, QuotesBackslashesAndLineBreaks) {
  // A line break becomes a hexadecimal escape followed by a space. The space ends the escape:
  // without it, "\a" before b would be read as the single code AB. Braces and semicolons pass
  // through, as they have no special meaning inside a quoted CSS string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"\u00bb", "\u00bb"},
      {"\\", "\\\\"},
      {"'", "\\'"},
      {"\"", "\\\""},
      {"a}b{c;", "a}b{c;"},
      {"a\nb\rc\fd", "a\\a b\\d c\\c d"},
      {"\t<&>\x07", "\t<&>\x07"},
  };
  // Triple braces switch off HTML escaping, which would otherwise change the quotes and "<&>".
  for (const auto& [text, escaped] : cases) EXPECT_EQ(with_text("{{{css_escape t}}}", text), escaped) << text;
  EXPECT_EQ(render("{{css_escape 5}}"), type_error("css_escape", "0", "string"));
  EXPECT_EQ(render("{{css_escape}}"), missing("css_escape", 0));
}

TEST(TypeofHelper, Kinds) {
  // A null in the data and a path that leads nowhere both give "null", so typeof can probe for a
  // value without failing in strict mode.
  const Json data = Json::object({{"o", Json::object({})}, {"a", Json::array({})}, {"n", nullptr}});
  const std::vector<Case> cases = {
      {"{{typeof 1}}", "number"},     {"{{typeof 1.5}}", "number"}, {"{{typeof -1}}", "number"},
      {"{{typeof \"1\"}}", "string"}, {"{{typeof true}}", "bool"},  {"{{typeof o}}", "object"},
      {"{{typeof a}}", "array"},      {"{{typeof n}}", "null"},     {"{{typeof missing.path}}", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl, data), c.expected) << c.tpl;
  EXPECT_EQ(render("{{typeof}}"), missing("typeof", 0));
}

TEST(DebugHelper, LogsTheBlockAndTheHash) {
  tracing::testing::Capture capture("quendle::svg=info");
  // Neither form leaves output, hence "<>". The block's text becomes the event's message and the
  // hash its values field, with null for the undefined b.
  EXPECT_EQ(render("<{{#debug a=1 b=missing}}text {{x}}{{/debug}}>{{debug}}", Json::object({{"x", "y"}})), "<>");
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, tracing::Level::Info);
  EXPECT_EQ(events[0].target, "quendle::svg");
  EXPECT_EQ(events[0].message, "text y");
  EXPECT_EQ(events[0].field("values"), "{\"a\": 1, \"b\": null}");
  EXPECT_EQ(events[1].message, "");
  EXPECT_EQ(events[1].field("values"), "{}");
  // debug opens no span of its own.
  for (const auto& span : capture.spans()) EXPECT_NE(span.name, "call");
}

// The block runs even when the event is filtered out, so `set` inside it takes effect.
TEST(DebugHelper, BlockRendersWhenDisabled) {
  tracing::testing::Capture capture("off");
  EXPECT_EQ(render("{{#scope v=1}}{{#debug}}{{set @v 2}}{{/debug}}{{@v}}{{/scope}}"), "2");
  // An error in the block still fails the render, although no event was wanted.
  EXPECT_EQ(render("{{#debug}}{{missing}}{{/debug}}"), "error: Variable `missing` not found in strict mode");
  EXPECT_TRUE(capture.events().empty());
}

}  // namespace
