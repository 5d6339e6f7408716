/*
 * Checks the style differences between two strings of equal length: which byte ranges are
 * reported, and how they are printed as annotated text and as a table. Small hand-written pairs
 * fix how ranges are trimmed and the exact bytes of both reports, escape codes included. The last
 * test draws random texts and cuts and works out the trimming rule again for each byte. The rule
 * therefore stands both in the table of cases and in that test, and a change to it has to reach
 * both.
 */
#include "styled_text/style_diff.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "styled_text/builder.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

namespace {

const TextStyle GREEN = fg(ColorSpec::ansi(2));
// This style and the three after it are visible on a blank, so ranges under them keep the blanks
// at their ends. A foreground colour or bold is not, and such ranges lose them.
const TextStyle ON_RED{.bg = ColorSpec::ansi(1)};
const TextStyle UNDERLINED{.effects = EffectFlags::UNDERLINE};
const TextStyle INVERTED{.effects = EffectFlags::INVERT};
const TextStyle STRUCK{.effects = EffectFlags::STRIKETHROUGH};

// Half-open byte offsets: {0, 3} covers bytes 0, 1 and 2.
struct Range {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const Range&, const Range&) = default;
};

// Drops the styles and turns start and length into start and end, so that the cases can list bare
// offsets.
std::vector<Range> ranges_of(const StyleDiff& diff) {
  std::vector<Range> out;
  for (const DiffStyleSpan& span : diff.differing_spans()) out.push_back({span.start, span.end()});
  return out;
}

// The red "> " before a marked line and its marker line, and the two markers.
const std::string MARK = "\x1b[31m> \x1b[0m";
// White on red; the other marker is black on yellow, to tell touching ranges apart. With n = 0 the
// escape codes are still there around nothing, which is what the report writes for an empty line
// inside a range.
std::string caret(std::size_t n) { return "\x1b[37m\x1b[41m" + std::string(n, '^') + "\x1b[0m"; }
std::string bang(std::size_t n) { return "\x1b[30m\x1b[43m" + std::string(n, '!') + "\x1b[0m"; }

// The columns are 10, 25 and 25 wide with one blank between them; the rows expected further down
// are padded to the same widths. Bold runs over both lines and is reset before the last line feed.
const std::string TABLE_HEAD =
    "\x1b[1mPositions         Left style                Right style       \n"
    "========== ========================= =========================\x1b[0m\n";

}  // namespace

TEST(StyleDiff, DifferingRangesAreTrimmedAtTheirEnds) {
  struct Case {
    const char* name;
    StyledString lhs;
    StyledString rhs;
    std::vector<Range> ranges;
  };
  // Offsets count bytes, not characters. U+3000 takes three bytes and U+00A0 two, so the x after
  // them is {5, 6}; U+200B is not trimmed, so its three bytes and the x give {0, 4}. A new piece
  // starts wherever either side changes style, and each is trimmed alone: "a  b" cut after two
  // bytes gives "a " and " b", trimmed to {0, 1} and {3, 4}. Under a background only line breaks
  // go: "\r\n x \r\n" keeps bytes 2 to 4.
  const Case cases[] = {
      {"equal styles", styled({{"ab", red()}, {" c", {}}}), styled({{"ab", red()}, {" c", {}}}), {}},
      {"equal texts in other cuts", styled({{"a", red()}, {"b", red()}}), styled({{"ab", red()}}), {}},
      {"blanks inside a piece stay", styled({{"a b", red()}}), styled({{"a b", blue()}}), {{0, 3}}},
      {"a blank at the end goes", styled({{"a ", red()}}), styled({{"a ", blue()}}), {{0, 1}}},
      {"a background keeps blanks", styled({{" x ", ON_RED}}), styled({{" x ", {}}}), {{0, 3}}},
      {"a foreground does not", styled({{" x ", red()}}), styled({{" x ", {}}}), {{1, 2}}},
      {"the right side's background counts too", styled({{" x ", {}}}), styled({{" x ", ON_RED}}), {{0, 3}}},
      {"underline keeps blanks", styled({{" x ", UNDERLINED}}), styled({{" x ", {}}}), {{0, 3}}},
      {"inverse keeps blanks", styled({{" x ", {}}}), styled({{" x ", INVERTED}}), {{0, 3}}},
      {"strikethrough keeps blanks", styled({{" x ", STRUCK}}), styled({{" x ", {}}}), {{0, 3}}},
      {"bold does not keep blanks", styled({{" x ", bold()}}), styled({{" x ", {}}}), {{1, 2}}},
      {"line breaks go even under a background",
       styled({{"\r\n x \r\n", ON_RED}}),
       styled({{"\r\n x \r\n", {}}}),
       {{2, 5}}},
      {"blanks alone under colours are no difference",
       styled({{"a", {}}, {" \t ", red()}, {"b", {}}}),
       styled({{"a", {}}, {" \t ", blue()}, {"b", {}}}),
       {}},
      {"other white space is trimmed",
       styled({{"\u3000\u00a0x\u2028\u0085\v\f", red()}}),
       styled({{"\u3000\u00a0x\u2028\u0085\v\f", blue()}}),
       {{5, 6}}},
      {"a non-breaking character that is not white space stays",
       styled({{"\u200bx", red()}}),
       styled({{"\u200bx", blue()}}),
       {{0, 4}}},
      {"one left span against two right spans gives touching ranges",
       styled({{"ab", red()}}),
       styled({{"a", blue()}, {"b", GREEN}}),
       {{0, 1}, {1, 2}}},
      {"a line feed inside stays", styled({{"ab\ncd", ON_RED}}), styled({{"ab\ncd", {}}}), {{0, 5}}},
      {"pieces are trimmed each on its own",
       styled({{"a  b", red()}}),
       styled({{"a ", blue()}, {" b", GREEN}}),
       {{0, 1}, {3, 4}}},
      {"only the differing pieces count",
       styled({{"same ", red()}, {"x", bold()}, {" same", red()}}),
       styled({{"same ", red()}, {"x", {}}, {" same", red()}}),
       {{5, 6}}},
      {"empty texts", StyledString{}, StyledString{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleDiff diff{c.lhs, c.rhs};
    EXPECT_EQ(ranges_of(diff), c.ranges);
    // matches() has to agree with the list: true exactly when no range is left after trimming,
    // even if the styles of some blanks differ.
    EXPECT_EQ(diff.matches(), c.ranges.empty());
  }
}

TEST(StyleDiff, RangesCarryBothStylesAndCountFromTheViewsStart) {
  // The first two bytes differ in style as well, but they lie before the split and must not be
  // reported.
  const StyledString lhs = styled({{"xx", {}}, {"ab", red()}, {" cd", bold()}});
  const StyledString rhs = styled({{"yy", bold()}, {"ab", blue()}, {" cd", bold()}});
  const StyledStr left = lhs.as_str().split_at(2).second;
  const StyledStr right = rhs.as_str().split_at(2).second;
  const StyleDiff diff{left, right};
  ASSERT_EQ(diff.differing_spans().size(), 1u);
  // The second number is the length, not the end. The range starts at 0 although it is at byte 2
  // of both parent strings.
  EXPECT_EQ(diff.differing_spans()[0], (DiffStyleSpan{0, 2, red(), blue()}));
  EXPECT_EQ(diff.lhs().text(), "ab cd");
}

TEST(StyleDiffDeathTest, TextsOfDifferentLengthsAbort) {
  const StyledString a = styled({{"ab", {}}});
  const StyledString b = styled({{"abc", {}}});
  // The length check is made on construction and ends the process, so the statement runs in a
  // child process whose error output is searched for the message.
  EXPECT_DEATH((void)StyleDiff(a, b), "Compared strings must have same length");
}

TEST(StyleDiff, AnnotatedReport) {
  struct Case {
    const char* name;
    StyledString lhs;
    StyledString rhs;
    std::string report;
  };
  // A line no range touches is written after "= ". Any other comes after the red "> " and is
  // followed by a marker line with the same prefix, where blanks stand for columns outside the
  // ranges. Markers count columns, not bytes: 漢 takes two, a combining accent none, and a control
  // character one, as it is replaced by one visible character. Touching ranges alternate between ^
  // and !, starting again with ^ after a gap or on a new line.
  const Case cases[] = {
      {"equal styles", styled({{"ab", red()}, {"\ncd", {}}}), styled({{"ab", red()}, {"\ncd", {}}}),
       "= \x1b[31mab\x1b[0m\n= cd\n"},
      {"a final line feed gives an empty last line", styled({{"ab\n", {}}}), styled({{"ab\n", {}}}), "= ab\n= \n"},
      {"the empty text is one empty line", StyledString{}, StyledString{}, "= \n"},
      {"one range", styled({{"ab", {}}, {"cd", red()}}), styled({{"abcd", {}}}),
       MARK + "ab\x1b[31mcd\x1b[0m\n" + MARK + "  " + caret(2) + "\n"},
      {"a range over two lines marks both", styled({{"ab\ncd", ON_RED}}), styled({{"ab\ncd", {}}}),
       MARK + "\x1b[41mab\x1b[0m\n" + MARK + caret(2) + "\n" + MARK + "\x1b[41mcd\x1b[0m\n" + MARK + caret(2) + "\n"},
      {"touching ranges alternate", styled({{"abc", red()}}), styled({{"a", blue()}, {"b", GREEN}, {"c", bold()}}),
       MARK + "\x1b[31mabc\x1b[0m\n" + MARK + caret(1) + bang(1) + caret(1) + "\n"},
      {"a gap starts a new run", styled({{"ab", red()}, {" ", {}}, {"cd", red()}}),
       styled({{"a", blue()}, {"b", GREEN}, {" ", {}}, {"c", blue()}, {"d", GREEN}}),
       MARK + "\x1b[31mab\x1b[0m \x1b[31mcd\x1b[0m\n" + MARK + caret(1) + bang(1) + " " + caret(1) + bang(1) + "\n"},
      {"unmarked lines around a marked one", styled({{"a\n", {}}, {"b", red()}, {"\nc", {}}}),
       styled({{"a\nb\nc", {}}}), "= a\n" + MARK + "\x1b[31mb\x1b[0m\n" + MARK + caret(1) + "\n= c\n"},
      {"a carriage return is shown in its line and marked", styled({{"x\r\ny", ON_RED}}), styled({{"x\r\ny", {}}}),
       MARK + "\x1b[41mx\u240d\x1b[0m\n" + MARK + caret(2) + "\n" + MARK + "\x1b[41my\x1b[0m\n" + MARK + caret(1) +
           "\n"},
      {"control characters are shown and take a column each", styled({{"\x01\u009b", {}}, {"a\ab", red()}}),
       styled({{"\x01\u009ba\ab", {}}}),
       MARK + "\u2401\ufffd\x1b[31ma\u2407b\x1b[0m\n" + MARK + "  " + caret(3) + "\n"},
      {"a wide character takes two markers and two columns",
       styled({{"a", {}}, {"漢", red()}, {"b", {}}, {"c", red()}}), styled({{"a漢bc", {}}}),
       MARK + "a\x1b[31m漢\x1b[0mb\x1b[31mc\x1b[0m\n" + MARK + " " + caret(2) + " " + caret(1) + "\n"},
      {"a combining character takes no column", styled({{"e\u0301", {}}, {"x", red()}}), styled({{"e\u0301x", {}}}),
       MARK + "e\u0301\x1b[31mx\x1b[0m\n" + MARK + " " + caret(1) + "\n"},
      {"a range that ends with its line and one on the next", styled({{"ab", red()}, {"\n", {}}, {"cd", red()}}),
       styled({{"a", blue()}, {"b", GREEN}, {"\n", {}}, {"c", blue()}, {"d", GREEN}}),
       MARK + "\x1b[31mab\x1b[0m\n" + MARK + caret(1) + bang(1) + "\n" + MARK + "\x1b[31mcd\x1b[0m\n" + MARK +
           caret(1) + bang(1) + "\n"},
      {"an empty line inside a range gets an empty marker", styled({{"a\n\nb", ON_RED}}), styled({{"a\n\nb", {}}}),
       MARK + "\x1b[41ma\x1b[0m\n" + MARK + caret(1) + "\n" + MARK + "\n" + MARK + caret(0) + "\n" + MARK +
           "\x1b[41mb\x1b[0m\n" + MARK + caret(1) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleDiff diff{c.lhs, c.rhs};
    std::string report;
    // The report is appended to the string, which starts empty here so that it can be compared
    // whole. Plain "{}" formatting must give the same bytes.
    diff.append_annotated(report);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(fmt::format("{}", diff), c.report);
  }
}

TEST(StyleDiff, TableReport) {
  const TextStyle loud{.fg = ColorSpec::ansi(9), .effects = EffectFlags::BOLD | EffectFlags::ITALIC};
  // 0x0F0F sets all eight named effects, which makes the word list long enough to wrap. The
  // background 255, 238, 221 is ffeedd in hex and prints in its short form, #fed.
  const TextStyle everything{
      .fg = ColorSpec::ansi(1), .bg = ColorSpec::rgb(255, 238, 221), .effects = EffectFlags::from_bits(0x0F0F)};
  const std::string everything_start =
      "\x1b[1m\x1b[2m\x1b[3m\x1b[4m\x1b[5m\x1b[7m\x1b[8m\x1b[9m\x1b[31m\x1b[48;2;255;238;221m";
  struct Case {
    const char* name;
    StyledString lhs;
    StyledString rhs;
    std::string rows;
  };
  // Words are centred in 25 columns, and an odd blank goes to the right: "blue" gets 10 before it
  // and 11 after. "bold italic dim underline" is exactly 25 bytes and still fits on one line;
  // "strike invert blink" has 19, and " hidden" would make it 26, so that word moves to the next
  // line. Each wrapped line repeats the escape codes and resets them at its end.
  const Case cases[] = {
      {"no ranges", styled({{"ab", red()}}), styled({{"ab", red()}}), ""},
      {"positions are right aligned, words centred in their style", styled({{"aaaaaaaaaaaa", {}}, {"bbb", red()}}),
       styled({{"aaaaaaaaaaaa", {}}, {"bbb", blue()}}),
       "    12..15 \x1b[31m           red           \x1b[0m \x1b[34m          blue           \x1b[0m\n"},
      {"effects and bright colours; a plain style is (none)", styled({{"x", loud}}), styled({{"x", {}}}),
       "      0..1 \x1b[1m\x1b[3m\x1b[91m    bold italic red!     \x1b[0m          (none)          \n"},
      {"long word lists wrap at 25 bytes, the other side filled with blank lines", styled({{"x", {}}}),
       styled({{"x", everything}}),
       "      0..1          (none)           " + everything_start + "bold italic dim underline\x1b[0m\n" +
           "                                     " + everything_start + "   strike invert blink   \x1b[0m\n" +
           "                                     " + everything_start + "   hidden red on #fed    \x1b[0m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleDiff diff{c.lhs, c.rhs};
    std::string table;
    diff.append_table(table);
    EXPECT_EQ(table, TABLE_HEAD + c.rows);
    // The # in the format selects the table instead of the annotated text.
    EXPECT_EQ(fmt::format("{:#}", diff), TABLE_HEAD + c.rows);
  }
}

TEST(StyleDiff, WritesToSinksAndHasADebugForm) {
  const StyledString lhs = styled({{"a", red()}, {"b", {}}});
  const StyledString rhs = styled({{"ab", {}}});
  const StyleDiff diff{lhs, rhs};
  EXPECT_EQ(debug_form(diff),
            "StyleDiff { lhs: \"[[red]]a[[/]]b\", differing_spans: [DiffStyleSpan { start: 0, len: 1, lhs_style: "
            "TextStyle { fg: Some(Ansi(1)), bg: None, underline_color: None, effects: EffectFlags(0x0) }, rhs_style: "
            "TextStyle { fg: None, bg: None, underline_color: None, effects: EffectFlags(0x0) } }] }");
  std::string written;
  // This sink returns nothing and so cannot fail. Both reports go to the same string, annotated
  // text first, in the order of the format call they are compared with.
  diff.write_annotated([&](std::string_view piece) { written += piece; });
  diff.write_table([&](std::string_view piece) { written += piece; });
  EXPECT_EQ(written, fmt::format("{}{:#}", diff, diff));
  // A sink may also return an expected; its error has to come back to the caller unchanged.
  const auto failed = diff.write_table([](std::string_view) -> std::expected<void, int> { return std::unexpected{5}; });
  EXPECT_EQ(failed, std::unexpected{5});
}

// Over random texts in random cuts: the ranges lie in order inside the text, carry the styles of every byte they
// cover, hold every differing byte that is not trimmable, and start and end on no trimmable character.
TEST(StyleDiff, RangesCoverExactlyTheDifferencesThatShow) {
  const TextStyle styles[] = {{}, red(), blue(), ON_RED, UNDERLINED, bold()};
  const std::string_view pieces[] = {"a", " ", "\n", "\r", "\u00e9", "\u3000", "b"};
  // The fixed seed gives the same sequence of draws on each run, so a failure can be repeated.
  std::mt19937 rng{3};
  // Splits the text into runs with random styles. The generator is shared by reference, so two
  // calls on the same text draw different cuts and styles.
  const auto random_cut = [&](const std::string& text) {
    StyledStringBuilder builder;
    for (std::size_t at = 0; at < text.size();) {
      // One to four bytes, then lengthened so that no run ends inside a UTF-8 character.
      std::size_t len = 1 + rng() % 4;
      while (at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80) ++len;
      // The draw may reach past the end: at byte 2 of a 3-byte text, a length of 4 is cut down to
      // 1.
      len = std::min(len, text.size() - at);
      builder.set_style(styles[rng() % std::size(styles)]);
      (void)builder.push_text(std::string_view{text}.substr(at, len));
      at += len;
    }
    return std::move(builder).build();
  };
  // Background and underline are enough because the styles above contain neither inversion nor
  // strikethrough. Adding one of those to the array means adding it here too, as they keep blanks
  // as well.
  const auto shows = [](const TextStyle& s) { return s.bg || s.effects.contains(EffectFlags::UNDERLINE); };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    std::vector<bool> white;
    std::vector<bool> line_break;
    // Zero to eleven pieces, so the empty text is covered too.
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
      const std::string_view piece = pieces[rng() % std::size(pieces)];
      text += piece;
      // One flag per byte rather than per character: U+3000 adds three. That keeps both vectors in
      // step with the text, so a byte offset indexes them directly.
      white.insert(white.end(), piece.size(), piece == " " || piece == "\n" || piece == "\r" || piece == "\u3000");
      line_break.insert(line_break.end(), piece.size(), piece == "\n" || piece == "\r");
    }
    const StyledString lhs = random_cut(text);
    const StyledString rhs = random_cut(text);
    const StyleDiff diff{lhs, rhs};
    const std::vector<TextStyle> left = byte_styles(lhs);
    const std::vector<TextStyle> right = byte_styles(rhs);
    std::vector<bool> covered(text.size(), false);
    std::uint64_t after = 0;
    for (const DiffStyleSpan& range : diff.differing_spans()) {
      // Starting exactly where the previous range ended is allowed, since touching ranges are
      // reported separately.
      ASSERT_GE(range.start, after);
      ASSERT_GT(range.len, 0u);
      ASSERT_LE(range.end(), text.size());
      after = range.end();
      for (std::uint64_t i = range.start; i < range.end(); ++i) {
        EXPECT_EQ(left[i], range.lhs_style);
        EXPECT_EQ(right[i], range.rhs_style);
        covered[i] = true;
      }
      // One visible side is enough to keep blanks, so the style of either string can narrow the
      // trimmable bytes to line breaks.
      const std::vector<bool>& trimmed = shows(range.lhs_style) || shows(range.rhs_style) ? line_break : white;
      // range.end() - 1 may be the last byte of a longer character; the flags are the same for all
      // bytes of a character, so looking at that one is enough.
      EXPECT_FALSE(trimmed[range.start] || trimmed[range.end() - 1]) << debug_form(diff);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::vector<bool>& trimmed = shows(left[i]) || shows(right[i]) ? line_break : white;
      // A byte passes if its styles agree, if it could be trimmed, or if a range covers it.
      // Trimmable bytes are not required to be outside the ranges, because blanks between visible
      // characters stay inside them.
      EXPECT_TRUE(left[i] == right[i] || trimmed[i] || covered[i]) << i << " in " << debug_form(diff);
    }
    // The EXPECT checks do not leave the test, so without this one fault could be reported again
    // in thousands of rounds.
    if (HasFailure()) break;
  }
}
