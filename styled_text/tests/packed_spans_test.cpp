/*
 * Checks that styles survive being packed into spans: a style goes into a single 64-bit word when
 * it fits and to a side list otherwise, and must come back equal either way. A shared table of
 * styles feeds tests that pack words directly or build strings and read them back through spans,
 * views, lines, style ids and popped characters. Those tests find a style by its position in the
 * table, which works only while each entry gives one span of its own. Equality is tested apart
 * from that, on strings of the same value made in different ways.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "styled_text/detail/packed_span.hpp"
#include "styled_text/span_list.hpp"
#include "styled_text/styled_string.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

// The size is pinned at compile time: a field that makes a span larger or smaller stops the build.
static_assert(sizeof(detail::PackedSpan) == 16);
static_assert(std::ranges::random_access_range<SpanList>);

namespace {

// Styles of every kind a span can carry; each one differs from its neighbours. The first ones fit a style word,
// those with an underline colour or effect bits without a name go to the side list.
std::vector<TextStyle> every_kind_of_style() {
  // Neighbours must differ because equal styles in a row merge into one span, and the tests expect
  // as many spans as entries. Zeros such as ansi(0) and rgb(0, 0, 0) are here because a colour set
  // to zero must not read back as no colour.
  std::vector<TextStyle> styles = {
      {},
      fg(ColorSpec::ansi(0)),
      fg(ColorSpec::ansi(15)),
      TextStyle{.bg = ColorSpec::ansi(0)},
      TextStyle{.bg = ColorSpec::ansi(9)},
      fg(ColorSpec::rgb(0, 0, 0)),
      fg(ColorSpec::rgb(255, 255, 255)),
      TextStyle{.bg = ColorSpec::rgb(0, 0, 0)},
      TextStyle{.bg = ColorSpec::rgb(1, 2, 3)},
      TextStyle{.fg = ColorSpec::rgb(3, 2, 1), .bg = ColorSpec::ansi(4), .effects = EffectFlags::BOLD},
      TextStyle{.fg = ColorSpec::ansi(7), .bg = ColorSpec::rgb(255, 0, 128), .effects = EffectFlags::STRIKETHROUGH},
  };
  // Each named flag gets a style of its own and their union gets one more, so an effect that lands
  // on another's bit shows up.
  const EffectFlags named[] = {EffectFlags::BOLD,      EffectFlags::DIMMED,       EffectFlags::ITALIC,
                               EffectFlags::UNDERLINE, EffectFlags::BLINK,        EffectFlags::INVERT,
                               EffectFlags::HIDDEN,    EffectFlags::STRIKETHROUGH};
  EffectFlags all;
  for (const EffectFlags flag : named) {
    styles.push_back(TextStyle{.effects = flag});
    all |= flag;
  }
  styles.push_back(TextStyle{.fg = ColorSpec::rgb(9, 9, 9), .bg = ColorSpec::rgb(8, 8, 8), .effects = all});
  // The side list's share.
  styles.push_back(TextStyle{.underline_color = ColorSpec::indexed(5)});
  styles.push_back(TextStyle{.underline_color = ColorSpec::indexed(200), .effects = EffectFlags::UNDERLINE});
  // This style and the next differ only in the underline colour. Losing that colour would merge
  // the two into one span and change the count.
  styles.push_back(TextStyle{.fg = ColorSpec::ansi(1), .underline_color = ColorSpec::ansi(1)});
  styles.push_back(TextStyle{.fg = ColorSpec::ansi(1)});
  styles.push_back(TextStyle{.underline_color = ColorSpec::rgb(0, 0, 0)});
  styles.push_back(TextStyle{.effects = EffectFlags::from_bits(0x0010)});
  // BOLD alone would fit a word; bit 0x8000 sends the whole style to the side list, and BOLD has
  // to come back with it.
  styles.push_back(TextStyle{.effects = EffectFlags::from_bits(0x8000) | EffectFlags::BOLD});
  styles.push_back(TextStyle{.fg = ColorSpec::rgb(1, 1, 1),
                             .bg = ColorSpec::ansi(2),
                             .underline_color = ColorSpec::rgb(2, 2, 2),
                             .effects = EffectFlags::from_bits(0xFFFF)});
  // The plain style again, now after side styles. It makes 29 entries, the first and last of them
  // equal.
  styles.push_back({});
  return styles;
}

// One byte per style, in order.
StyledString one_byte_each(const std::vector<TextStyle>& styles) {
  // Entry i becomes byte i, so callers can use an index as a text offset. The letters start over
  // after 26 entries: byte 26 is 'a' again.
  StyledStringBuilder b;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    b.set_style(styles[i]);
    (void)b.push_text(std::string(1, static_cast<char>('a' + i % 26)));
  }
  return std::move(b).build();
}

}  // namespace

TEST(PackedSpans, StyleWordsAreUniqueAndUnpackToTheirStyle) {
  const std::vector<TextStyle> styles = every_kind_of_style();
  std::vector<std::uint64_t> words;
  for (const TextStyle& style : styles) {
    const auto word = detail::style_word::pack(style);
    // 0x0F0F masks the effect bits a word has room for. 0x0010 & ~0x0F0F leaves 0x0010, so that
    // style needs the side list; an underline colour needs it whatever the effects are.
    const bool needs_side = style.underline_color || (style.effects.bits() & ~0x0F0F) != 0;
    ASSERT_EQ(word.has_value(), !needs_side) << debug_form(style);
    if (!word) continue;
    EXPECT_FALSE(detail::style_word::is_side(*word));
    EXPECT_EQ(detail::style_word::unpack(*word), style) << debug_form(style);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Equal words must mean equal styles: the table repeats only the plain style.
      if (words[i] == *word) {
        EXPECT_EQ(detail::style_word::unpack(words[i]), style) << debug_form(style);
      }
    }
    words.push_back(*word);
  }
  EXPECT_EQ(detail::style_word::pack(TextStyle{}), detail::style_word::PLAIN);
  // Palette indices never reach a built string, but the word holds them too.
  const TextStyle indexed{.fg = ColorSpec::indexed(208), .bg = ColorSpec::indexed(0)};
  // indexed(0) is a colour that is set, and it has to stay distinct from an absent background.
  EXPECT_EQ(detail::style_word::unpack(*detail::style_word::pack(indexed)), indexed);
}

TEST(PackedSpans, EveryKindOfStyleComesBackFromTheString) {
  const std::vector<TextStyle> styles = every_kind_of_style();
  StyledString s = one_byte_each(styles);
  ASSERT_TRUE(satisfies_invariants(s));
  const SpanList spans = s.spans();
  ASSERT_EQ(spans.size(), styles.size());
  for (std::size_t i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(spans[i], (StyledSpan{i, 1, styles[i]})) << i << ": " << debug_form(styles[i]);
  }
  // Through a view that starts inside the list, and its lines.
  const auto [left, right] = s.as_str().split_at(styles.size() - 5);
  // The view starts at byte 24 and holds four side styles and the plain one. spans() counts from
  // the view's start, 0 to 4, while raw_spans() keeps the parent's offsets, 24 to 28.
  ASSERT_EQ(right.spans().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(right.spans()[i], (StyledSpan{i, 1, styles[styles.size() - 5 + i]}));
    EXPECT_EQ(right.raw_spans()[i].start, styles.size() - 5 + i);
  }
  EXPECT_EQ(left.spans().back().style, styles[styles.size() - 6]);
  // pop_char hands each style back, from the end.
  for (std::size_t i = styles.size(); i-- > 0;) {
    const auto popped = s.pop_char();
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->second, styles[i]) << i;
    EXPECT_EQ(s.spans().size(), i);
  }
}

// Ids stand for styles across strings: equal exactly when the styles are, none for side styles.
TEST(PackedSpans, StyleIdsAreEqualExactlyForEqualStyles) {
  const std::vector<TextStyle> styles = every_kind_of_style();
  const StyledString first = one_byte_each(styles);
  // Reversing changes the order in which the second string meets the styles, so an id that
  // depended on position or on its string would fail to match.
  std::vector<TextStyle> reversed(styles.rbegin(), styles.rend());
  const StyledString second = one_byte_each(reversed);
  const ViewSpans a = first.as_str().spans();
  const ViewSpans b = second.as_str().spans();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool needs_side = styles[i].underline_color || (styles[i].effects.bits() & ~0x0F0F) != 0;
    ASSERT_EQ(a.style_id(i).has_value(), !needs_side) << debug_form(styles[i]);
    EXPECT_EQ(a.style_of(i), styles[i]);
    EXPECT_EQ(a.extent(i), (std::pair<std::uint64_t, std::uint64_t>{i, 1}));
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (!a.style_id(i) || !b.style_id(j)) continue;
      // Checked in both directions: for i = 0 the plain style must match at j = 0 and j = 28 and
      // nowhere else.
      EXPECT_EQ(*a.style_id(i) == *b.style_id(j), styles[i] == reversed[j])
          << debug_form(styles[i]) << " / " << debug_form(reversed[j]);
    }
  }
}

TEST(PackedSpans, ManyDistinctSideStyles) {
  // Thousands of styles with underline colours, each used twice (far apart) and merged when repeated in a row.
  constexpr int distinct = 3000;
  const auto style_of = [](int i) {
    // Red and green hold the high and low byte of i, so all 3000 colours differ: i = 2999 gives
    // red 11 and green 183.
    return TextStyle{
        .fg = ColorSpec::ansi(static_cast<std::uint8_t>(i % 16)),
        .underline_color = ColorSpec::rgb(static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 7)};
  };
  StyledStringBuilder b;
  std::vector<TextStyle> expected;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < distinct; ++i) {
      b.set_style(style_of(i));
      (void)b.push_text("x");
      b.set_style(style_of(i));
      (void)b.push_text("y");
      expected.push_back(style_of(i));
    }
  }
  const StyledString s = std::move(b).build();
  ASSERT_TRUE(satisfies_invariants(s));
  // Two passes give 6000 spans of two bytes. The passes do not merge where they meet, since style
  // 2999 differs from style 0.
  ASSERT_EQ(s.spans().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(s.spans()[i], (StyledSpan{2 * i, 2, expected[i]})) << i;
  }
}

TEST(PackedSpans, StringsBuiltDifferentlyCompareByValue) {
  const TextStyle side_a{.fg = ColorSpec::ansi(1), .underline_color = ColorSpec::ansi(2)};
  const TextStyle side_b{.fg = ColorSpec::ansi(1), .underline_color = ColorSpec::ansi(3)};
  const TextStyle side_c{.effects = EffectFlags::from_bits(0x0020)};
  // Takes the string by value and pops from that copy. What is left has held styles that none of
  // its remaining characters uses, and these must not count in a comparison.
  const auto popped = [](StyledString s, int n) {
    while (n-- > 0) (void)s.pop_char();
    return s;
  };
  struct Case {
    const char* name;
    StyledString a;
    StyledString b;
    bool equal;
  };
  // The unequal pairs are close calls: ansi(1) and rgb(0, 0, 1) share the number 1 but not the
  // kind of colour, and the moved boundary keeps the text and the order of the styles.
  const Case cases[] = {
      {"one push or two", styled({{"ab", red()}}), styled({{"a", red()}, {"b", red()}}), true},
      {"parsed or built", *StyledString::from_ansi("\x1b[1;31mab\x1b[0mc"),
       styled({{"ab", TextStyle{.fg = ColorSpec::ansi(1), .effects = EffectFlags::BOLD}}, {"c", {}}}), true},
      {"owned parse or parse", *StyledString::from_owned_ansi(std::string{"\x1b[38;5;208mx\ny"}),
       *StyledString::from_ansi("\x1b[38;5;208mx\ny"), true},
      {"side styles, one push or two", styled({{"a", side_a}, {"bc", side_b}}),
       styled({{"a", side_a}, {"b", side_b}, {"c", side_b}}), true},
      {"side list with styles popped off", popped(styled({{"a", side_a}, {"b", side_c}, {"c", side_b}}), 2),
       styled({{"a", side_a}}), true},
      {"underline colours differ", styled({{"a", side_a}}), styled({{"a", side_b}}), false},
      {"underline colour or none", styled({{"a", side_a}}), styled({{"a", red()}}), false},
      {"black or no colour", styled({{"a", fg(ColorSpec::rgb(0, 0, 0))}}), styled({{"a", {}}}), false},
      {"foreground or background", styled({{"a", fg(ColorSpec::ansi(0))}}),
       styled({{"a", TextStyle{.bg = ColorSpec::ansi(0)}}}), false},
      {"basic or RGB", styled({{"a", fg(ColorSpec::ansi(1))}}), styled({{"a", fg(ColorSpec::rgb(0, 0, 1))}}), false},
      {"same styles, other boundary", styled({{"a", red()}, {"bc", blue()}}), styled({{"ab", red()}, {"c", blue()}}),
       false},
      {"same spans, other text", styled({{"ab", red()}}), styled({{"ac", red()}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.spans(), std::vector<StyledSpan>(c.b.spans().begin(), c.b.spans().end()));
      EXPECT_EQ(byte_styles(c.a), byte_styles(c.b));
    }
  }
}

TEST(PackedSpans, ViewsOverSideAndWordStylesAgreeWithTheParent) {
  const std::vector<TextStyle> kinds = every_kind_of_style();
  StyledStringBuilder b;
  for (std::size_t i = 0; i < 3 * kinds.size(); ++i) {
    // 7 and 29 have no common factor, so steps of 7 reach all 29 kinds within 29 pushes, in an
    // order other than the table's.
    b.set_style(kinds[(i * 7) % kinds.size()]);
    (void)b.push_text(i % 5 == 0 ? "é\n" : (i % 3 == 0 ? "ab" : "c"));
  }
  const StyledString s = std::move(b).build();
  const auto all = byte_styles(s);
  for (std::uint64_t cut = 0; cut <= s.text().size(); ++cut) {
    // A cut between the two bytes of é is no character boundary and is skipped. The size is
    // checked first because cut may equal it, which leaves the right part empty.
    if (cut < s.text().size() && unicode::is_continuation_byte(s.text()[cut])) continue;
    const auto [left, right] = s.as_str().split_at(cut);
    auto joined = byte_styles(left);
    const auto rest = byte_styles(right);
    joined.insert(joined.end(), rest.begin(), rest.end());
    ASSERT_EQ(joined, all) << cut;
  }
  for (const StyledStr line : s.as_str().lines()) {
    const auto styles = byte_styles(line);
    // start() is the line's offset in the parent's text, so its styles are compared with the
    // parent's from there on.
    ASSERT_TRUE(std::equal(styles.begin(), styles.end(), all.begin() + static_cast<std::ptrdiff_t>(line.start())));
  }
}
