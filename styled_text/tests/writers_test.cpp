/*
 * Checks the two ways a styled string is turned into text: terminal escape sequences, and a quoted
 * markup form that also serves as the debug form. Inputs come mostly from styled(), which sends
 * runs through the builder, and both writers go span by span: style first, then the span's text.
 * Tables fix the exact output, and further tests cover control characters, clipped views, text
 * escaping and sinks. A sink receives the output in pieces, and its failure ends the ANSI writing.
 */
#include <expected>
#include <string>

#include <gtest/gtest.h>

#include "styled_text/ansi_writer.hpp"
#include "styled_text/rich_writer.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;

TEST(AnsiWriter, Table) {
  const TextStyle bold_red_on_white{.fg = ColorSpec::ansi(1), .bg = ColorSpec::ansi(7), .effects = EffectFlags::BOLD};
  // Sets eight bits, one per effect. Each comes out as a sequence of its own, in rising code
  // order: 1 to 5, then 7 to 9.
  const TextStyle all_effects{.effects = EffectFlags::from_bits(0x0F0F)};
  // Colours 0 to 7 use the short codes 30+n and 40+n, and 8 to 15 use 90+(n-8) and 100+(n-8), so
  // foreground 9 gives 91 and background 15 gives 107. Underline colours have no short code, so
  // even colour 3 is written as 58;5;3. An unstyled span adds no escapes.
  const std::pair<StyledString, std::string_view> cases[] = {
      {styled({{"ok", {}}}), "ok"},
      {styled({{"x", bold_red_on_white}}), "\x1b[1m\x1b[31m\x1b[47mx\x1b[0m"},
      {styled({{"x", fg(ColorSpec::ansi(9))}}), "\x1b[91mx\x1b[0m"},
      {styled({{"x", TextStyle{.bg = ColorSpec::rgb(1, 2, 3)}}}), "\x1b[48;2;1;2;3mx\x1b[0m"},
      {styled({{"x", TextStyle{.bg = ColorSpec::ansi(15)}}}), "\x1b[107mx\x1b[0m"},
      {styled({{"a", red()}, {"b", {}}}), "\x1b[31ma\x1b[0mb"},
      {styled({{"x", all_effects}}), "\x1b[1m\x1b[2m\x1b[3m\x1b[4m\x1b[5m\x1b[7m\x1b[8m\x1b[9mx\x1b[0m"},
      {styled({{"x", fg(ColorSpec::rgb(255, 0, 10))}}), "\x1b[38;2;255;0;10mx\x1b[0m"},
      {styled({{"u", TextStyle{.underline_color = ColorSpec::indexed(208)}}}), "\x1b[58;5;208mu\x1b[0m"},
      {styled({{"u", TextStyle{.underline_color = ColorSpec::ansi(3)}}}), "\x1b[58;5;3mu\x1b[0m"},
      {styled({{"u", TextStyle{.underline_color = ColorSpec::rgb(9, 8, 7)}}}), "\x1b[58;2;9;8;7mu\x1b[0m"},
      {StyledString{}, ""},
  };
  for (const auto& [string, expected] : cases) {
    EXPECT_EQ(to_ansi(string), expected) << debug_form(string);
    EXPECT_EQ(fmt::format("{}", string), expected);
    std::string visible;
    append_ansi_visible(string, visible);
    // These texts hold no control characters, so the visible form must equal the ordinary one.
    EXPECT_EQ(visible, expected);
  }
}

TEST(AnsiWriter, VisibleFormShowsControlCharactersInEverySpan) {
  const StyledString s = styled({{"a\rb", red()}, {"\a\t\n\u009b", {}}, {"\b", blue()}});
  std::string visible;
  append_ansi_visible(s, visible);
  // Only the text is replaced, in styled and unstyled spans alike; the writer's own escapes stay
  // real. Tab and line feed pass through, the other C0 controls become their picture characters,
  // and U+009B becomes U+FFFD.
  EXPECT_EQ(visible, "\x1b[31ma\u240db\x1b[0m\u2407\t\n\ufffd\x1b[34m\u2408\x1b[0m");
  EXPECT_EQ(to_ansi(s), "\x1b[31ma\rb\x1b[0m\a\t\n\u009b\x1b[34m\b\x1b[0m");
}

TEST(AnsiWriter, IndexedColorsMadeOutsideTheBuilder) {
  char buffer[detail::MAX_ANSI_STYLE_START];
  // Built strings carry no indexed foreground or background, so the style writer is called
  // directly here.
  const TextStyle style{.fg = ColorSpec::indexed(208), .bg = ColorSpec::indexed(16)};
  // The call fills the buffer and returns the length used, which bounds the view.
  EXPECT_EQ(std::string_view(buffer, detail::ansi_style_start(style, buffer)), "\x1b[38;5;208m\x1b[48;5;16m");
  const TextStyle longest{.fg = ColorSpec::rgb(255, 255, 255),
                          .bg = ColorSpec::rgb(255, 255, 255),
                          .underline_color = ColorSpec::rgb(255, 255, 255),
                          .effects = EffectFlags::from_bits(0x0F0F)};
  // Eight effects of 4 bytes and three colours of 19 bytes, such as 38;2;255;255;255 with its
  // frame, make 89. Equality ties the buffer size to this longest style.
  EXPECT_EQ(detail::ansi_style_start(longest, buffer), detail::MAX_ANSI_STYLE_START);
}

TEST(AnsiWriter, WritesViewsClipped) {
  const StyledString s = styled({{"ab", red()}, {"cd", {}}, {"ef", blue()}});
  // Byte 3 lies inside the unstyled "cd", so each half gets one of its letters and writes complete
  // escapes for its own spans.
  const auto [left, right] = s.as_str().split_at(3);
  EXPECT_EQ(to_ansi(left), "\x1b[31mab\x1b[0mc");
  EXPECT_EQ(to_ansi(right), "d\x1b[34mef\x1b[0m");
}

TEST(AnsiWriter, StopsAtTheFirstSinkFailure) {
  const StyledString s = styled({{"a", red()}, {"b", {}}, {"c", blue()}});
  std::string written;
  int calls = 0;
  const auto result = write_ansi(s, [&](std::string_view piece) -> std::expected<void, std::string> {
    // Only the third call fails. A writer that carried on would add "b" and later pieces to the
    // written text, which the check below would notice.
    if (++calls == 3) return std::unexpected{std::string{"disk full"}};
    written += piece;
    return {};
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "disk full");
  // The style start and "a" were accepted as separate pieces; after the failure not even the reset
  // follows.
  EXPECT_EQ(written, "\x1b[31ma");
  EXPECT_TRUE(write_ansi(s, [](std::string_view) -> std::expected<void, int> { return {}; }));
}

TEST(RichWriter, Table) {
  const TextStyle fancy{
      .fg = ColorSpec::ansi(12),
      .bg = ColorSpec::rgb(255, 238, 221),
      .effects = EffectFlags::BOLD | EffectFlags::ITALIC | EffectFlags::DIMMED | EffectFlags::UNDERLINE};
  // Tokens run effects first, then foreground, then "on" with the background. Components 255, 238,
  // 221 are ff, ee, dd, which shorten to #fed. "[[/]]" appears only where an unstyled span follows
  // a styled one, not at the end. An underline colour has no token, which leaves an empty tag.
  const std::pair<StyledString, std::string_view> cases[] = {
      {styled({{"hi", {}}}), R"("hi")"},
      {styled({{"a", red()}, {"b", {}}}), R"("[[red]]a[[/]]b")"},
      {styled({{"a", {}}, {"b", bold()}}), R"("a[[bold]]b")"},
      {styled({{"x", fancy}}), R"("[[bold italic dim underline blue! on #fed]]x")"},
      {styled({{"\"[[x]]\"\n", {}}}), R"("\"[[[[*]]x]]\"\n")"},
      {styled({{"s", TextStyle{.effects = EffectFlags::from_bits(0x0F00)}}}), R"("[[strike invert blink hidden]]s")"},
      {styled({{"u", TextStyle{.underline_color = ColorSpec::ansi(1)}}}), R"("[[]]u")"},
      {StyledString{}, R"("")"},
  };
  for (const auto& [string, expected] : cases) {
    EXPECT_EQ(to_rich(string), expected);
    EXPECT_EQ(debug_form(string), expected);
    EXPECT_EQ(debug_form(string.as_str()), expected);
  }
}

TEST(RichWriter, Tokens) {
  EXPECT_EQ(ColorSpec::ansi(9).rich_token(), "red!");
  EXPECT_EQ(ColorSpec::ansi(0).rich_token(), "black");
  EXPECT_EQ(ColorSpec::ansi(15).rich_token(), "white!");
  EXPECT_EQ(ColorSpec::indexed(208).rich_token(), "color208");
  // 167 is a7 and 87 is 57; neither has twin digits, so the six-digit form stays.
  EXPECT_EQ(ColorSpec::rgb(167, 87, 255).rich_token(), "#a757ff");
  EXPECT_TRUE(TextStyle{}.rich_tokens().empty());
  EXPECT_EQ(TextStyle{.bg = ColorSpec::ansi(2)}.rich_tokens(), (std::vector<std::string>{"on", "green"}));
}

TEST(RichWriter, EscapesText) {
  // A run of two or more opening brackets gets "[[*]]" after it, so it cannot be read as a tag:
  // "[[[x" becomes "[[[", "[[*]]", "x". A single bracket stays. The results have no surrounding
  // quotes, though quotes within the text are escaped.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a[[b", "a[[[[*]]b"},
      {"[[[x", "[[[[[*]]x"},
      {"a[b", "a[b"},
      {"[[", "[[[[*]]"},
      {"[[a[[", "[[[[*]]a[[[[*]]"},
      {"tab\tcr\rlf\nnul", "tab\\tcr\\rlf\\nnul"},
      {std::string_view{"\0", 1}, "\\0"},
      {"back\\slash 'single' \"double\"", "back\\\\slash \\'single\\' \\\"double\\\""},
      {"\x1b\x7f", "\\u{1b}\\u{7f}"},         // control characters
      {"zw\xe2\x80\x8bsp", "zw\\u{200b}sp"},  // format character U+200B
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u{2028}b\\u{2029}"},         // line and paragraph separators
      {"nb\xc2\xa0sp", "nb\\u{a0}sp"},  // space separators other than the blank
      {"\xcd\xb8", "\\u{378}"},         // unassigned
      {"\xee\x80\x80", "\\u{e000}"},    // private use
      {"e\xcc\x81", "e\xcc\x81"},       // a combining mark after a base stays
      {"\xcc\x81"
       "e",
       "\\u{301}e"},                             // but is escaped when it starts the text
      {"[[\xcc\x81", "[[[[*]]\\u{301}"},         // or a piece after a break
      {"\xf0\x9f\x8f\xbb", "\xf0\x9f\x8f\xbb"},  // skin-tone modifiers are not Grapheme_Extend
      {"\xe2\x80\x8c", "\\u{200c}"},             // U+200C is both format and extending
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(escape_rich_text(text), expected) << ::testing::PrintToString(std::string{text});
  }
}

TEST(RichWriter, EachSpanStartsAPiece) {
  // A combining mark at the start of a span would combine with the markup before it.
  const StyledString s = styled({{"e", {}}, {"\xcc\x81", red()}});
  EXPECT_EQ(to_rich(s), R"("e[[red]]\u{301}")");
}

TEST(RichWriter, SinkGetsTheWholeForm) {
  std::string out;
  // The temporary string lives until the whole call ends, so its text stays valid while the sink
  // runs.
  write_rich(styled({{"a", red()}}), [&](std::string_view piece) { out += piece; });
  EXPECT_EQ(out, R"("[[red]]a")");
}
