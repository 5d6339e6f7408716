/*
 * Feeds styles and text to the builder and compares the finished string's bytes and spans with
 * expected ones. A style set on the builder applies to the text pushed after it, and build()
 * consumes the builder to yield the string. Colours are normalised before styles are compared, so
 * two spellings of one colour share a span. The last test repeats this with random input,
 * recording the current style for each pushed byte as its model.
 */
#include <random>

#include <gtest/gtest.h>

#include "styled_text/builder.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

namespace {

// Gives the nested braces in the table a type, so {0, 2, red()} is read as one span of start,
// length and style.
std::vector<StyledSpan> spans(std::initializer_list<StyledSpan> list) { return list; }

}  // namespace

TEST(Builder, MergesAndNormalises) {
  struct Case {
    const char* name;
    StyledString built;
    std::string text;
    std::vector<StyledSpan> spans;
  };
  // build() is called on an rvalue because it uses up the builder; each row therefore gets a fresh
  // one.
  const auto build = [](auto&& fill) {
    StyledStringBuilder b;
    fill(b);
    return std::move(b).build();
  };
  // Starts and lengths count bytes, not characters: "é" takes two bytes in UTF-8, so its single
  // span has length 2.
  const Case cases[] = {
      {"equal styles merge", styled({{"a", red()}, {"b", red()}}), "ab", spans({{0, 2, red()}})},
      {"last of several styles counts", build([](StyledStringBuilder& b) {
         b.set_style(red());
         // Replaces red before any text was pushed, so red must leave no zero-length span behind.
         b.set_style(blue());
         (void)b.push_text("x");
       }),
       "x", spans({{0, 1, blue()}})},
      {"empty builder", build([](StyledStringBuilder&) {}), "", {}},
      {"styles only",
       build([](StyledStringBuilder& b) {
         b.set_style(red());
         b.set_style(bold());
       }),
       "",
       {}},
      {"text before any style is plain", build([](StyledStringBuilder& b) {
         (void)b.push_text("p");
         // "p" keeps the default style as span {0, 1}; red takes effect from byte 1 and gives {1,
         // 1}.
         b.set_style(red());
         (void)b.push_text("r");
       }),
       "pr", spans({{0, 1, {}}, {1, 1, red()}})},
      {"indexed 1 merges with basic 1", styled({{"a", fg(ColorSpec::indexed(1))}, {"b", red()}}), "ab",
       spans({{0, 2, red()}})},
      {"style change back and forth", styled({{"a", red()}, {"", blue()}, {"b", red()}}), "ab", spans({{0, 2, red()}})},
      {"empty pushes make no span", styled({{"", red()}, {"", blue()}, {"é", {}}}), "é", spans({{0, 2, {}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.text(), c.text);
    EXPECT_EQ(c.built.spans(), c.spans);
  }
}

TEST(Builder, NormalisesIndexedForegroundAndBackground) {
  // Indexes below 16 become basic colours. From 16 to 231 they form a 6x6x6 cube with levels 0,
  // 95, 135, 175, 215, 255: 208 - 16 = 192 = 5*36 + 2*6 + 0, hence (255, 135, 0). From 232 on they
  // are greys of 8 + 10 * (index - 232), so 244 gives 128.
  const std::pair<std::uint8_t, ColorSpec> cases[] = {
      {196, ColorSpec::rgb(255, 0, 0)},
      {16, ColorSpec::rgb(0, 0, 0)},
      {231, ColorSpec::rgb(255, 255, 255)},
      {232, ColorSpec::rgb(8, 8, 8)},
      {244, ColorSpec::rgb(128, 128, 128)},
      {255, ColorSpec::rgb(238, 238, 238)},
      {9, ColorSpec::ansi(9)},
      {0, ColorSpec::ansi(0)},
      {208, ColorSpec::rgb(255, 135, 0)},
      {17, ColorSpec::rgb(0, 0, 95)},
  };
  for (const auto& [index, expected] : cases) {
    StyledStringBuilder b;
    // One index goes into all three fields to show that foreground and background are converted
    // while the underline colour is left as given.
    b.set_style(TextStyle{.fg = ColorSpec::indexed(index),
                          .bg = ColorSpec::indexed(index),
                          .underline_color = ColorSpec::indexed(index)});
    EXPECT_EQ(b.current_style().fg, expected) << int{index};
    EXPECT_EQ(b.current_style().bg, expected) << int{index};
    EXPECT_EQ(b.current_style().underline_color, ColorSpec::indexed(index)) << "underline stays indexed";
  }
  // Colours that are already RGB or basic pass through unchanged.
  EXPECT_EQ(normalize_color(ColorSpec::rgb(1, 2, 3)), ColorSpec::rgb(1, 2, 3));
  EXPECT_EQ(normalize_color(ColorSpec::ansi(12)), ColorSpec::ansi(12));
}

TEST(Builder, RefusesEscapeCharAndKeepsEarlierText) {
  StyledStringBuilder b;
  b.set_style(red());
  ASSERT_TRUE(b.push_text("ok"));
  const auto refused = b.push_text("\x1b[0m");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Text contains 0x1b escape char");
  EXPECT_EQ(fmt::format("{}", refused.error()), "Text contains 0x1b escape char");
  // The escape comes last here, yet "tail" is not kept either: a piece is taken whole or not at
  // all.
  EXPECT_FALSE(b.push_text("tail\x1b"));
  EXPECT_EQ(b.inner().text(), "ok");
  EXPECT_EQ(std::move(b).build(), styled({{"ok", red()}}));
}

TEST(Builder, DebugFormShowsClosedTextAndCurrentStyle) {
  StyledStringBuilder b;
  b.set_style(red());
  (void)b.push_text("a");
  b.set_style(bold());
  (void)b.push_text("pending");
  // "pending" is absent from the output because no later style change has closed its run; bold
  // appears only as the current style.
  EXPECT_EQ(debug_form(b),
            "StyledStringBuilder { inner: \"[[red]]a\", current_style: TextStyle { fg: None, bg: None, "
            "underline_color: None, effects: EffectFlags(BOLD) } }");
}

TEST(StyledString, PopChar) {
  StyledString two = styled({{"a", red()}, {"b", blue()}});
  // Taking the only character of the last span must remove that span too, or the result would not
  // equal the one-span string.
  auto popped = two.pop_char();
  ASSERT_TRUE(popped);
  EXPECT_EQ(popped->first, U'b');
  EXPECT_EQ(popped->second, blue());
  EXPECT_EQ(two, styled({{"a", red()}}));

  StyledString accented = styled({{"é", red()}});
  popped = accented.pop_char();
  ASSERT_TRUE(popped);
  EXPECT_EQ(popped->first, U'é');
  EXPECT_EQ(accented.text(), "");
  EXPECT_TRUE(accented.spans().empty());

  // The emoji is four bytes long, so the bold span shrinks from 5 to 1 instead of disappearing.
  StyledString long_run = styled({{"x\xf0\x9f\x98\x80", bold()}});
  popped = long_run.pop_char();
  EXPECT_EQ(popped->first, U'\U0001F600');
  EXPECT_EQ(long_run, styled({{"x", bold()}}));

  StyledString empty;
  EXPECT_FALSE(empty.pop_char());
  EXPECT_EQ(empty, StyledString{});
}

// Random pushes and style changes, checked against the invariants and against a byte-by-byte model of which
// style each pushed byte must end up with.
TEST(Builder, PropertyInvariantsHold) {
  // Each piece is complete UTF-8 of one- to four-byte characters without an escape, so a push must
  // succeed; the empty piece must add nothing.
  const std::vector<std::string_view> pieces = {"", "a", "bc", "\n", "é", "€uro", "\xf0\x9f\x98\x80", "  ", "\t"};
  const std::vector<TextStyle> styles = {
      {},
      red(),
      fg(ColorSpec::indexed(1)),  // equal to red() once normalised
      blue(),
      bold(),
      TextStyle{.fg = ColorSpec::indexed(196), .bg = ColorSpec::rgb(1, 2, 3)},
      TextStyle{.fg = ColorSpec::rgb(255, 0, 0), .bg = ColorSpec::rgb(1, 2, 3)},  // equal to the one above
      TextStyle{.underline_color = ColorSpec::indexed(5), .effects = EffectFlags::ITALIC},
  };
  std::mt19937 rng{20240601};
  for (int round = 0; round < 2000; ++round) {
    StyledStringBuilder b;
    std::vector<TextStyle> expected;  // per byte
    const int steps = std::uniform_int_distribution<int>{0, 40}(rng);
    for (int i = 0; i < steps; ++i) {
      if (rng() % 3 == 0) {
        b.set_style(styles[rng() % styles.size()]);
      } else {
        const auto piece = pieces[rng() % pieces.size()];
        ASSERT_TRUE(b.push_text(piece));
        // Uses the builder's normalised style, since the raw indexed(1) would not equal the red
        // stored in the span. "€uro" adds six entries, three of them for the euro sign.
        expected.insert(expected.end(), piece.size(), b.current_style());
      }
    }
    const StyledString s = std::move(b).build();
    ASSERT_EQ(s.text().size(), expected.size());
    ASSERT_TRUE(satisfies_invariants(s));
    ASSERT_EQ(byte_styles(s), expected);
  }
}
