/*
 * Checks the report that a TextDiff of two texts produces: a coloured header, then one line per
 * shared, removed or added line, opened by a blank, "<" or ">". One test compares a whole report
 * byte for byte. The tables strip the escapes and compare the plain lines, and the pairing table
 * also collects the highlighted characters from the raw report. The remaining tests cover the
 * layout's effect on indentation and on what counts as a difference, and output through a
 * callback.
 */
#include "styled_text/text_diff.hpp"

#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;
using Align = TextDiffLayout::Align;

namespace {

// Stands at the start of every report, even for two empty texts, so tests can cut it off by its
// size.
const std::string HEADER = "\x1b[1mDiff\x1b[0m \x1b[31m< left\x1b[0m / \x1b[32mright >\x1b[0m :\n";
constexpr std::string_view REMOVED_CHARS = "\x1b[1;48;5;52m";
constexpr std::string_view ADDED_CHARS = "\x1b[1;48;5;22m";
// Ends bold (22) and the background (49) but not the foreground, so the rest of a changed line
// keeps its red or green until the full reset at its end.
constexpr std::string_view CHARS_END = "\x1b[22;49m";

// The highlighted pieces of a report that start with `start`, joined by "|".
std::string highlighted(std::string_view report, std::string_view start) {
  std::string out;
  // The search resumes after the marker just found, so each round advances. For "abcdef" against
  // "aXcdeY" the removed pieces "b" and "f" give "b|f".
  for (std::size_t at = report.find(start); at != std::string_view::npos; at = report.find(start, at)) {
    at += start.size();
    const std::size_t end = report.find(CHARS_END, at);
    if (!out.empty()) out += '|';
    out += report.substr(at, end - at);
  }
  return out;
}

}  // namespace

TEST(TextDiff, ReplacedLineWithItsChangedCharacters) {
  const std::string report = fmt::format("{:>4}", TextDiff{"abc\ndef", "abc\ndxf"});
  // Width 4 puts three blanks after the marker column. A shared line has a blank in that column
  // too, hence four before "abc".
  EXPECT_EQ(report, HEADER + "    abc\n" + "\x1b[31m<   d\x1b[1;48;5;52me\x1b[22;49mf\x1b[0m\n" +
                        "\x1b[32m>   d\x1b[1;48;5;22mx\x1b[22;49mf\x1b[0m\n");
}

TEST(TextDiff, WidthAndAlignmentSetTheIndentation) {
  const TextDiff diff{"abc", "abd"};
  const struct {
    std::string report;
    TextDiffLayout layout;
    // Blanks after the marker: the width less the marker's own column, so 12 gives 11. Left and
    // centre alignment give none, nor do widths 0 and 1. A width without an alignment acts like
    // right, and a fill character such as "*" is not used.
    std::size_t indent;
  } cases[] = {
      {fmt::format("{}", diff), {}, 0},
      {fmt::format("{:0}", diff), {.width = 0}, 0},
      {fmt::format("{:1}", diff), {.width = 1}, 0},
      {fmt::format("{:<4}", diff), {.width = 4, .align = Align::Left}, 0},
      {fmt::format("{:^4}", diff), {.width = 4, .align = Align::Center}, 0},
      {fmt::format("{:>4}", diff), {.width = 4, .align = Align::Right}, 3},
      {fmt::format("{:4}", diff), {.width = 4}, 3},
      {fmt::format("{:*>4}", diff), {.width = 4, .align = Align::Right}, 3},
      {fmt::format("{:>12}", diff), {.width = 12, .align = Align::Right}, 11},
  };
  for (const auto& c : cases) {
    std::string explicit_form;
    diff.append_to(explicit_form, c.layout);
    // Compared with escapes, so a format spec and its explicit layout must agree in every byte.
    EXPECT_EQ(c.report, explicit_form);
    const std::string blanks(c.indent, ' ');
    EXPECT_EQ(strip_escapes(c.report), "Diff < left / right > :\n<" + blanks + "abc\n>" + blanks + "abd\n") << c.indent;
  }
}

TEST(TextDiff, LinesAndPairing) {
  const struct {
    const char* name;
    const char* lhs;
    const char* rhs;
    const char* lines;  // the report without escapes and header
    // Rows without these two expect no highlighting. It needs one removed line directly replaced
    // by one added line; two lines replaced by one get none.
    const char* removed = "";
    const char* added = "";
  } cases[] = {
      {"one line replaced by one", "abc\ndef", "abc\ndxf", " abc\n<def\n>dxf\n", "e", "x"},
      {"several changes in one line", "abcdef", "aXcdeY", "<abcdef\n>aXcdeY\n", "b|f", "X|Y"},
      {"two lines replaced by one: no character diff", "a\nb\nc", "x\nc", "<a\n<b\n>x\n c\n"},
      {"removals come before additions", "x\ny\nc", "p\nq\nc", "<x\n<y\n>p\n>q\n c\n"},
      {"a removed line alone", "a\nb\n", "a\n", " a\n<b\n"},
      {"an added line alone", "a\n", "a\nb\n", " a\n>b\n"},
      {"an addition and a removal apart are no pair", "a\nb\n", "z\na\n", ">z\n a\n<b\n"},
      {"a changed stretch between shared lines", "a\nX\nc\n", "a\nY\nc\n", " a\n<X\n>Y\n c\n", "X", "Y"},
      {"a missing final line feed is a change", "abc", "abc\n", "<abc\n>abc\n"},
      {"a carriage return is shown in its line", "a\r\nb", "a\nb", "<a\u240d\n>a\n b\n", "\u240d", ""},
      {"control characters are shown, never written", "\a\x1b\b\u009b", "\a\u009d",
       "<\u2407\u241b\u2408\ufffd\n>\u2407\ufffd\n", "\u241b\u2408\ufffd", "\ufffd"},
      {"on shared lines too", "\x7f\x01\n", "\x7f\x01\nx", " \u2421\u2401\n>x\n"},
      {"characters, not bytes", "h\u00e9llo", "hallo", "<h\u00e9llo\n>hallo\n", "\u00e9", "a"},
      {"bytes that are not UTF-8 differ from each other",
       "a\xff"
       "b",
       "a\xfe"
       "b",
       "<a\xff"
       "b\n>a\xfe"
       "b\n",
       "\xff", "\xfe"},
      {"combining marks are characters of their own", "e\u0301", "e", "<e\u0301\n>e\n", "\u0301", ""},
      {"both empty", "", "", ""},
      {"only the right side", "", "x\ny", ">x\n>y\n"},
      {"equal texts", "a\n\nb", "a\n\nb", " a\n \n b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report;
    TextDiff{c.lhs, c.rhs}.append_to(report);
    // Fatal, because substr below throws when the report is shorter than the header.
    ASSERT_TRUE(report.starts_with(HEADER));
    EXPECT_EQ(strip_escapes(report.substr(HEADER.size())), c.lines);
    EXPECT_EQ(highlighted(report, REMOVED_CHARS), c.removed);
    EXPECT_EQ(highlighted(report, ADDED_CHARS), c.added);
  }
}

TEST(TextDiff, IndentationDropsCarriageReturnsAndTheFinalLineFeed) {
  std::string report;
  // Without a width the carriage return and the missing final line feed would each be a change.
  // With indentation both lines count as shared and carry no marker.
  TextDiff{"a\r\nb", "a\nb\n"}.append_to(report, {.width = 4, .align = Align::Right});
  EXPECT_EQ(report, HEADER + "    a\n    b\n");
}

TEST(TextDiff, WritesToSinks) {
  const TextDiff diff{"a", "b"};
  std::string written;
  diff.write([&](std::string_view piece) { written += piece; }, {.width = 4});
  EXPECT_EQ(written, fmt::format("{:4}", diff));
  // A sink may also return an expected; its error comes back from write with the sink's own error
  // type, here int.
  EXPECT_EQ(diff.write([](std::string_view) -> std::expected<void, int> { return std::unexpected{3}; }),
            std::unexpected{3});
}
