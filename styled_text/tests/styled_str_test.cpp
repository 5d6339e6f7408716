/*
 * Checks how a borrowed view over styled text is cut into lines, split at a byte and shortened
 * from its end, and that text and style stay matched through it all. Strings are built from runs
 * by the support helper and viewed through `as_str()`; most tests then compare text, clipped spans
 * or one style per byte. Views share the string's storage, so the named strings must outlive them.
 * Hand-picked cases come first, and a seeded random test at the end checks the same operations
 * against the parent's bytes.
 */
#include <random>
#include <ranges>
#include <type_traits>

#include <gtest/gtest.h>

#include "styled_text/styled_str.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

// Lines need only be walked once from front to back, while spans must support indexing, which the
// tests use as `spans()[1]`. Trivial copying is what makes passing views by value cheap.
static_assert(std::ranges::input_range<StyledLines>);
static_assert(std::ranges::random_access_range<ViewSpans>);
static_assert(std::is_trivially_copyable_v<StyledStr>);

namespace {

// The lines as (text, per-byte styles).
std::vector<std::pair<std::string, std::vector<TextStyle>>> lines_of(StyledStr view) {
  std::vector<std::pair<std::string, std::vector<TextStyle>>> out;
  // The text is copied into an owned string and the styles are spread out per byte, so the
  // comparison doesn't depend on how a line is divided into spans.
  for (const StyledStr line : view.lines()) out.emplace_back(std::string{line.text()}, byte_styles(line));
  return out;
}

std::vector<std::string> line_texts(StyledStr view) {
  std::vector<std::string> out;
  for (const StyledStr line : view.lines()) out.emplace_back(line.text());
  return out;
}

}  // namespace

TEST(StyledStr, WholeViewCoversSpannedText) {
  const StyledString s = styled({{"ab", red()}, {"c", {}}});
  const StyledStr v = s.as_str();
  EXPECT_EQ(v.text(), "abc");
  EXPECT_EQ(v.start(), 0u);
  EXPECT_EQ(v.end(), 3u);
  EXPECT_EQ(v.size(), 3u);
  ASSERT_EQ(v.spans().size(), 2u);
  // A span is {start, length, style}: "c" begins at byte 2 and is one byte long. Unstyled text has
  // a span as well, so the spans cover the whole text.
  EXPECT_EQ(v.spans()[1], (StyledSpan{2, 1, {}}));
  EXPECT_TRUE(StyledStr{}.empty());
  EXPECT_TRUE(StyledString{}.as_str().spans().empty());
}

TEST(StyledStr, LinesTable) {
  // A line feed ends a line rather than opening another, so "a\r\nb\n" has two lines and "" has
  // none. Just one carriage return is dropped, and only at a line's end: "a\r\r\n" keeps "a\r",
  // and "x\ry" is untouched. A last line without a line feed loses its carriage return too.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a\r\nb\n", {"a", "b"}}, {"", {}},       {"\n", {""}},         {"a\n\nb", {"a", "", "b"}},
      {"a\r", {"a"}},           {"\r\n", {""}}, {"a\r\r\n", {"a\r"}}, {"\n\n", {"", ""}},
      {"abc", {"abc"}},         {"\r", {""}},   {"x\ry\n", {"x\ry"}},
  };
  for (const auto& [text, expected] : cases) {
    const StyledString s = styled({{text, {}}});
    EXPECT_EQ(line_texts(s), expected) << ::testing::PrintToString(std::string{text});
  }
}

TEST(StyledStr, LinesKeepOnlyTheirOwnSpans) {
  // A span that runs across a line break shows up clipped in both lines.
  const StyledString s = styled({{"a", {}}, {"b\nc", red()}, {"d\r\n", blue()}, {"e", bold()}});
  const auto lines = lines_of(s);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, "ab");
  EXPECT_EQ(lines[0].second, (std::vector<TextStyle>{{}, red()}));
  EXPECT_EQ(lines[1].first, "cd");
  EXPECT_EQ(lines[1].second, (std::vector<TextStyle>{red(), blue()}));
  EXPECT_EQ(lines[2].first, "e");
  EXPECT_EQ(lines[2].second, (std::vector<TextStyle>{bold()}));
  int count = 0;
  for (const StyledStr line : s.as_str().lines()) {
    // Popped line breaks leave the span list too.
    for (const StyledSpan span : line.spans()) EXPECT_GE(span.len, 1u);
    ++count;
  }
  // The span check above would pass on an empty range, so the count proves that the loop really
  // ran.
  EXPECT_EQ(count, 3);
}

TEST(StyledStr, SplitAtEndsGivesEmptySideWithoutSpans) {
  const StyledString s = styled({{"ab", red()}, {"cd", blue()}});
  // A cut at either end must leave no zero-length span on the empty side; the other side keeps
  // both spans.
  const auto [l0, r0] = s.as_str().split_at(0);
  EXPECT_TRUE(l0.empty());
  EXPECT_TRUE(l0.spans().empty());
  EXPECT_EQ(r0.spans().size(), 2u);
  const auto [l4, r4] = s.as_str().split_at(4);
  EXPECT_EQ(l4.text(), "abcd");
  EXPECT_TRUE(r4.empty());
  EXPECT_TRUE(r4.spans().empty());
  // Inside a view that does not start at 0, splitting at 0 is still empty on the left.
  const auto [_, right] = s.as_str().split_at(1);
  // `right` is "bcd", whose first span is the second half of the red run. The position 0 counts
  // from the start of `right`, not from the start of the string.
  const auto [inner_left, inner_right] = right.split_at(0);
  EXPECT_TRUE(inner_left.spans().empty());
  EXPECT_EQ(inner_right.spans().size(), 2u);
}

TEST(StyledStr, SplitSharesTheSpanThatHoldsThePoint) {
  const StyledString s = styled({{"ab", red()}, {"cde", blue()}, {"f", bold()}});
  // Byte 3 lies inside "cde", which covers bytes 2 to 4, so the left side shows one byte of it and
  // the right side two.
  const auto [left, right] = s.as_str().split_at(3);
  EXPECT_EQ(left.text(), "abc");
  EXPECT_EQ(right.text(), "def");
  // Both sides refer to the blue span, so the counts add up to 4 although the string has three
  // spans.
  EXPECT_EQ(left.raw_spans().size(), 2u);
  EXPECT_EQ(right.raw_spans().size(), 2u);
  EXPECT_EQ(left.spans()[1], (StyledSpan{2, 1, blue()}));
  EXPECT_EQ(right.spans()[0], (StyledSpan{0, 2, blue()}));
  EXPECT_EQ(right.spans()[1], (StyledSpan{2, 1, bold()}));
  // Span starts are relative to the view, as the {0, 2} above shows, but `start()` and `end()` are
  // positions in the whole string.
  EXPECT_EQ(right.start(), 3u);
  EXPECT_EQ(right.end(), 6u);
  // On a span boundary the spans are not shared.
  const auto [l2, r2] = s.as_str().split_at(2);
  EXPECT_EQ(l2.raw_spans().size(), 1u);
  EXPECT_EQ(r2.raw_spans().size(), 2u);
}

TEST(StyledStr, PopCharOfViewLeavesStringAlone) {
  const StyledString s = styled({{"a", red()}, {"é", blue()}});
  StyledStr v = s.as_str();
  // "é" takes two bytes; one pop must remove both and return the style that covered them.
  auto popped = v.pop_char();
  ASSERT_TRUE(popped);
  EXPECT_EQ(popped->first, U'é');
  EXPECT_EQ(popped->second, blue());
  EXPECT_EQ(v.text(), "a");
  // The blue span has no bytes left in the view, so it leaves the raw list as well.
  EXPECT_EQ(v.raw_spans().size(), 1u);
  popped = v.pop_char();
  EXPECT_EQ(popped->second, red());
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(v.spans().empty());
  // Popping from an empty view yields no value instead of aborting.
  EXPECT_FALSE(v.pop_char());
  EXPECT_EQ(s.text(), "aé");
}

TEST(StyledStrDeathTest, SplitOutOfBoundsAborts) {
  const StyledString s = styled({{"abc", red()}});
  // The text has 3 bytes, so 3 is the last valid position and 4 aborts. In the second case 1 is
  // within range but falls between the two bytes of "é".
  EXPECT_DEATH((void)s.as_str().split_at(4), "`mid` is out of bounds");
  const StyledString accented = styled({{"é", red()}});
  EXPECT_DEATH((void)accented.as_str().split_at(1), "character boundary");
}

// Random strings split at random character boundaries: both sides together show exactly the parent's bytes
// and styles, whatever the nesting of views.
TEST(StyledStr, PropertySplitsAndLinesAgreeWithParent) {
  const std::vector<std::string_view> pieces = {"a", "bc", "\n", "\r\n", "é", "\xf0\x9f\x98\x80", "x\ny"};
  const std::vector<TextStyle> styles = {{}, red(), blue(), bold()};
  // The fixed seed repeats the same sequence of strings and cuts on each run, so a failing round
  // can be reproduced.
  std::mt19937 rng{77};
  for (int round = 0; round < 1000; ++round) {
    StyledStringBuilder b;
    // `n` is drawn once, before the loop, and lies between 0 and 19, so empty strings are tested
    // too.
    for (int i = 0, n = static_cast<int>(rng() % 20); i < n; ++i) {
      b.set_style(styles[rng() % styles.size()]);
      (void)b.push_text(pieces[rng() % pieces.size()]);
    }
    const StyledString s = std::move(b).build();
    const auto all = byte_styles(s);
    std::vector<std::uint64_t> boundaries;
    for (std::uint64_t i = 0; i <= s.text().size(); ++i) {
      // The end position counts as a boundary and is tested first, so the byte lookup stays inside
      // the text. Empty text still gives the boundary 0, which keeps the modulo below from
      // dividing by zero.
      if (i == s.text().size() || !unicode::is_continuation_byte(s.text()[i])) {
        boundaries.push_back(i);
      }
    }
    const std::uint64_t cut = boundaries[rng() % boundaries.size()];
    const auto [left, right] = s.as_str().split_at(cut);
    ASSERT_EQ(std::string{left.text()} + std::string{right.text()}, s.text());
    auto joined = byte_styles(left);
    const auto right_styles = byte_styles(right);
    joined.insert(joined.end(), right_styles.begin(), right_styles.end());
    ASSERT_EQ(joined, all);
    // Split the right side again, relative to itself.
    std::vector<std::uint64_t> inner;
    for (const auto bnd : boundaries) {
      // Since `cut` is itself a boundary, `inner` holds at least 0. With a cut at 3, the boundary
      // 5 becomes 2.
      if (bnd >= cut) inner.push_back(bnd - cut);
    }
    const std::uint64_t cut2 = inner[rng() % inner.size()];
    const auto [rl, rr] = right.split_at(cut2);
    auto again = byte_styles(rl);
    const auto rr_styles = byte_styles(rr);
    again.insert(again.end(), rr_styles.begin(), rr_styles.end());
    ASSERT_EQ(again, right_styles);
    // Lines: their texts and styles are those of the parent's bytes.
    for (const StyledStr line : s.as_str().lines()) {
      const auto line_styles = byte_styles(line);
      ASSERT_EQ(line_styles.size(), line.size());
      // `start()` counts from the start of the whole string, so it indexes `all` directly.
      const auto offset = static_cast<std::ptrdiff_t>(line.start());
      ASSERT_EQ(s.text().substr(line.start(), line.size()), line.text());
      // This form of `std::equal` doesn't check the second range's length; the two assertions
      // above have already shown that the line fits in the parent.
      ASSERT_TRUE(std::equal(line_styles.begin(), line_styles.end(), all.begin() + offset));
    }
  }
}
