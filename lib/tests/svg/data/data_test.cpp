/*
 * Turns small transcripts into template data with render_data and checks the result: how outputs
 * are cut into lines and styled spans, which interactions count as failed, which characters are
 * asked of the font embedder, and what is traced on failure. The wrapping cases flatten the data
 * into text and a break flag, so that tables can state the expected lines briefly. The data refers
 * back to the transcript and the options instead of owning copies, so a test that reads those
 * parts keeps both alive as locals. The last test holds the two line cutters, one over styled text
 * and one over plain text, to the same answer.
 */
#include "quendle/svg/data/data.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tracing/testing.hpp>

#include "../fixture.hpp"
#include "styled_text/builder.hpp"
#include "svg/data/output_lines.hpp"

namespace {

using namespace svg_test;
using quendle::svg::HardBreakAt;
using quendle::svg::LineBreak;
using quendle::svg::SerializedLine;
using quendle::svg::SerializedSpan;
using quendle::svg::SpanColor;
using quendle::svg::TemplateOptions;
using quendle::svg::UsedChars;

// One output line with its spans joined. The flag is true when the wrap limit ended the line,
// false when a line feed or the end of the output did. The stream operator lets a failed
// comparison print the text and flag.
struct Piece {
  std::string text;
  bool hard;
  friend bool operator==(const Piece&, const Piece&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << '"' << p.text << '"' << (p.hard ? " hard" : "");
  }
};

// Joining the spans drops the style borders, so these cases test cutting alone. A blank line is
// expected as a line with no spans, not as a line holding an empty span, which is why an empty
// span text is a failure here.
std::vector<Piece> pieces(const std::vector<SerializedLine>& lines) {
  std::vector<Piece> out;
  for (const SerializedLine& line : lines) {
    // The break is optional. An unset optional never equals a value, so a line that was not
    // wrapped gives false without a separate check.
    Piece p{"", line.br == LineBreak::Hard};
    for (const SerializedSpan& span : line.spans) {
      // EXPECT is needed instead of ASSERT because ASSERT returns without a value, which does not
      // compile in a function that returns a vector.
      EXPECT_FALSE(span.text.empty());
      p.text += span.text;
    }
    out.push_back(p);
  }
  return out;
}

// Builds options that differ from the defaults only in wrapping. A given limit must be at least 1,
// since the result of NonZero's create is dereferenced at once.
TemplateOptions wrapping_at(std::optional<std::size_t> chars) {
  TemplateOptions options;
  if (chars) {
    options.wrap = HardBreakAt{*quendle::svg::NonZero<std::size_t>::create(*chars), "\xc2\xbb"};
  } else {
    // Default options already wrap at 80, so no wrapping has to be asked for by clearing the
    // field; leaving it alone would cut the 500-column case.
    options.wrap.reset();
  }
  return options;
}

// The options and the transcript end with this function, while the data still points into them.
// The result outlives both because pieces copies the span texts into strings of its own.
std::vector<Piece> render_pieces(const std::string& output, std::optional<std::size_t> chars) {
  const TemplateOptions options = wrapping_at(chars);
  const quendle::Transcript t = transcript({{.input = "x", .output = plain(output)}});
  const auto data = options.render_data(t);
  EXPECT_TRUE(data.has_value());
  return pieces(data->interactions.at(0).output);
}

// A cut comes before the first character that would pass the limit, and the piece before it is
// marked hard. At limit 3, "ab" takes two columns and the wide character would make four, so it
// moves whole to the next line. A zero-width mark after column 80 adds nothing and stays. One CR
// directly before a line feed or at the very end is dropped, so "a\r\r\nb" keeps one of its two.
TEST(RenderData, LinesAndHardWrapping) {
  const std::string a80(80, 'a');
  const std::string wide = "\xe6\x97\xa5";   // U+65E5, two columns
  const std::string combining = "\xcc\x81";  // U+0301, zero columns
  // At limit 1 a wide character can never fit. The cut is still made before it, which leaves an
  // empty hard piece when it comes first on its line, and then it stands alone. That piece is
  // already over the limit, so even a zero-width mark after it starts a new one.
  const struct {
    const char* name;
    std::string output;
    std::optional<std::size_t> chars;
    std::vector<Piece> want;
  } cases[] = {
      {"empty output", "", 80, {}},
      {"empty line between", "a\n\nb", 80, {{"a", false}, {"", false}, {"b", false}}},
      {"one final line feed is no line", "a\n", 80, {{"a", false}}},
      {"line feed alone", "\n", 80, {{"", false}}},
      {"CR LF", "a\r\nb", 80, {{"a", false}, {"b", false}}},
      {"final CR", "a\r", 80, {{"a", false}}},
      {"two CRs keep one", "a\r\r\nb", 80, {{"a\r", false}, {"b", false}}},
      {"no wrapping", std::string(500, 'x'), std::nullopt, {{std::string(500, 'x'), false}}},
      {"exactly the width", a80, 80, {{a80, false}}},
      {"one more", a80 + "b", 80, {{a80, true}, {"b", false}}},
      {"200 columns",
       std::string(200, 'c'),
       80,
       {{std::string(80, 'c'), true}, {std::string(80, 'c'), true}, {std::string(40, 'c'), false}}},
      {"combining mark after the last column", a80 + combining, 80, {{a80 + combining, false}}},
      {"combining mark then one more", a80 + combining + "b", 80, {{a80 + combining, true}, {"b", false}}},
      {"seven by three", "abcdefg", 3, {{"abc", true}, {"def", true}, {"g", false}}},
      {"wide character moves whole", "ab" + wide + "c", 3, {{"ab", true}, {wide + "c", false}}},
      {"three fit", "abc", 3, {{"abc", false}}},
      {"wide exactly fills", "a" + wide, 3, {{"a" + wide, false}}},
      {"width 1, wide inside", "a" + wide + "b", 1, {{"a", true}, {wide, true}, {"b", false}}},
      {"width 1, zero-width after wide", "a" + wide + combining, 1, {{"a", true}, {wide, true}, {combining, false}}},
      {"width 1, wide first", wide + "a", 1, {{"", true}, {wide, true}, {"a", false}}},
      {"width 1, wide first on a later line", "x\n" + wide, 1, {{"x", false}, {"", true}, {wide, false}}},
      {"control characters take no column",
       "\tab\x01"
       "c",
       2,
       {{"\tab\x01", true}, {"c", false}}},
      {"C1 controls and DEL take none",
       "a\x7f"
       "b\xc2\x85"
       "c",
       2,
       {{"a\x7f"
         "b\xc2\x85",
         true},
        {"c", false}}},
      {"fullwidth letters",
       "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3",
       4,
       {{"\xef\xbc\xa1\xef\xbc\xa2", true}, {"\xef\xbc\xa3", false}}},
      {"each line wraps on its own", "abcd\nefgh", 3, {{"abc", true}, {"d", false}, {"efg", true}, {"h", false}}},
  };
  for (const auto& c : cases) {
    // The row's name is printed with a failure, since all rows share the same comparison line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_pieces(c.output, c.chars), c.want);
  }
}

// The limit of 3 falls inside the red run: "abcd" and "ef" become "abc" and "def". The second line
// still needs two spans, because "d" keeps the red bold style and "ef" has none.
TEST(RenderData, RunCrossingACutGivesARecordOnEachPiece) {
  const auto red = fg(ColorSpec::ansi(1), EffectFlags::BOLD);
  const quendle::Transcript t = transcript({{.input = "x", .output = styled({{"abcd", red}, {"ef", TextStyle{}}})}});
  const TemplateOptions options = wrapping_at(3);
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  const auto& lines = data->interactions[0].output;
  // The sizes are asserted, not just expected, because the checks that follow index into these
  // vectors.
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].spans.size(), 1u);
  ASSERT_EQ(lines[1].spans.size(), 2u);
  EXPECT_EQ(lines[0].spans[0].text, "abc");
  EXPECT_EQ(lines[1].spans[0].text, "d");
  EXPECT_TRUE(lines[0].spans[0].bold);
  EXPECT_EQ(lines[0].spans[0].fg, SpanColor{std::uint8_t{1}});
  // With only the text replaced, one comparison covers the whole style record, so both halves of
  // the cut run must agree in each field, not just in those checked above.
  SerializedSpan first = lines[0].spans[0];
  first.text = "d";
  EXPECT_EQ(first, lines[1].spans[0]);
  // Unstyled text gives a record with default style fields. Its text starts at byte 4 of the
  // output, right after the four bytes of "abcd".
  EXPECT_EQ(lines[1].spans[1], SerializedSpan{.text = "ef"});
  // Span texts are slices of the transcript's output, not copies.
  EXPECT_EQ(lines[1].spans[1].text.data(), t.interactions()[0].output.text().data() + 4);
}

// ANSI colors and indexed colors end up as the same kind of value, a byte index: ansi(1) gives 1
// and indexed(9) gives 9. RGB colors keep their three channels.
TEST(RenderData, SpanRecordsFromStyles) {
  using E = EffectFlags;
  const E all = E::BOLD | E::DIMMED | E::ITALIC | E::UNDERLINE | E::BLINK | E::INVERT | E::HIDDEN | E::STRIKETHROUGH;
  // The third color, ansi(2), has no counterpart in the expected record: only the foreground and
  // the background are carried over.
  TextStyle rgb_on_index{ColorSpec::rgb(167, 87, 255), ColorSpec::indexed(3), ColorSpec::ansi(2), all};
  const quendle::Transcript t = transcript({{.input = "x",
                                             .output = styled({{"a", fg(ColorSpec::ansi(1))},
                                                               {"b", fg(ColorSpec::indexed(9))},
                                                               {"c", rgb_on_index},
                                                               {"d", effects(E::ITALIC)}})}});
  const TemplateOptions options;
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  const auto& spans = data->interactions[0].output.at(0).spans;
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0], (SerializedSpan{.fg = SpanColor{std::uint8_t{1}}, .text = "a"}));
  EXPECT_EQ(spans[1], (SerializedSpan{.fg = SpanColor{std::uint8_t{9}}, .text = "b"}));
  EXPECT_EQ(spans[2], (SerializedSpan{.bold = true,
                                      .italic = true,
                                      .underline = true,
                                      .dimmed = true,
                                      .strikethrough = true,
                                      .inverted = true,
                                      .blink = true,
                                      .concealed = true,
                                      .fg = SpanColor{styled_text::Rgb{167, 87, 255}},
                                      .bg = SpanColor{std::uint8_t{3}},
                                      .text = "c"}));
  EXPECT_EQ(spans[3], (SerializedSpan{.italic = true, .text = "d"}));
}

// An interaction fails when its exit status is known and is not zero. An unset status and 0 are no
// failure; 1 and -1 are. One failed interaction is enough to set the flag of the whole data.
TEST(RenderData, FailureFlags) {
  const quendle::Transcript t = transcript({{.input = "a", .output = plain("")},
                                            {.input = "b", .output = plain(""), .exit_status = 0},
                                            {.input = "c", .output = plain(""), .exit_status = 1},
                                            {.input = "d", .output = plain(""), .exit_status = -1}});
  const TemplateOptions options;
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->interactions.size(), 4u);
  const bool want[] = {false, false, true, true};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(data->interactions[i].failure, want[i]) << i;
    // Compares addresses: the data points at the transcript's own input, so the transcript has to
    // outlive the data.
    EXPECT_EQ(data->interactions[i].input, &t.interactions()[i].input);
    EXPECT_TRUE(data->interactions[i].output.empty());
  }
  // An unknown status stays unset in the data and is not turned into 0, although both give no
  // failure.
  EXPECT_FALSE(data->interactions[0].exit_status);
  EXPECT_EQ(data->interactions[3].exit_status, -1);
  EXPECT_TRUE(data->has_failures);

  const quendle::Transcript passing = transcript({{.input = "a", .output = plain("ok"), .exit_status = 0}});
  EXPECT_FALSE(options.render_data(passing)->has_failures);
  // The temporary transcript is destroyed at the end of this statement; the checks below read
  // nothing that belongs to it.
  const auto empty = options.render_data(quendle::Transcript{});
  EXPECT_TRUE(empty->interactions.empty());
  EXPECT_FALSE(empty->has_failures);
  EXPECT_FALSE(empty->embedded_font);
  // The data keeps the address of the options it was made with, so they must neither move nor end
  // while the data is in use.
  EXPECT_EQ(empty->options, &options);
  EXPECT_EQ(empty->creator.name, "quendle");
}

// Records what it is asked for; fails when told to.
class RecordingEmbedder final : public quendle::svg::FontEmbedder {
 public:
  // The vector is borrowed, not owned. The tests declare it before the options that own the
  // embedder, so it is destroyed after them.
  explicit RecordingEmbedder(std::vector<UsedChars>* calls, bool fail = false) : calls_(calls), fail_(fail) {}
  std::string debug_form() const override { return "RecordingEmbedder"; }
  // The method is const, yet it can append, because only the pointer is a member and the vector it
  // points to is not const.
  std::expected<quendle::svg::EmbeddedFont, error_chain::Error> embed_font(UsedChars used) const override {
    // Recorded before the failure check, so a test can count the call that failed.
    calls_->push_back(std::move(used));
    if (fail_) return std::unexpected(error_chain::Error("no glyphs"));
    return quendle::svg::EmbeddedFont{"Mono", {}, {}};
  }

 private:
  std::vector<UsedChars>* calls_;
  bool fail_;
};

// The literals list \r and \n in either order, so the order of characters in an expected string
// carries no meaning.
UsedChars chars_of(std::u32string_view s) { return UsedChars(s.begin(), s.end()); }

// The embedder must be asked for the characters an image shows, no more and no fewer. The hidden
// input shows this: neither its text nor its "#" prompt is in the expected sets, while its output
// adds the wide character and "z".
TEST(RenderData, UsedCharacters) {
  styled_text::StyledStringBuilder controls;
  // The length is given because the text holds a NUL, where a plain C string would end. Seven
  // single bytes and the three of U+FFFE make 10.
  EXPECT_TRUE(controls.push_text(std::string("a\tb\x07\0\r\n\xef\xbf\xbe", 10)));
  const quendle::Transcript drawn = transcript({{.input = "x\t\x1b", .output = std::move(controls).build()}});
  const quendle::Transcript t = transcript({
      {.input = "ls", .prompt = ">>>", .output = plain("b\r\na")},
      {.input = "SECRET", .prompt = "#", .hidden = true, .output = plain("\xe6\x97\xa5 z")},
      {.input = "q", .prompt = std::nullopt, .output = plain("")},
  });
  const struct {
    const char* name;
    // Each case starts from default options, so one that does not clear the wrapping also expects
    // its mark, U+00BB.
    std::function<void(TemplateOptions&)> change;
    // Null stands for the empty transcript declared below the table.
    const quendle::Transcript* transcript;
    std::u32string want;
  } cases[] = {
      {"outputs and shown inputs; wrap mark", [](TemplateOptions&) {}, &t, U"\r\n >ablqsz\u00bb\u65e5"},
      {"no wrap", [](TemplateOptions& o) { o.wrap.reset(); }, &t, U"\r\n >ablqsz\u65e5"},
      {"line numbers add digits and the mark",
       [](TemplateOptions& o) {
         // Without wrapping, its mark drops out, so "+" and "~" can only come from the line
         // numbering. Numbering asks for all ten digits, whatever numbers the lines reach.
         o.wrap.reset();
         o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                             quendle::svg::ContinuedLineNumbers::with_mark("+~")};
       },
       &t, U"\r\n +0123456789>ablqsz~\u65e5"},
      {"empty transcript with numbering", [](TemplateOptions& o) { o.line_numbers.emplace(); }, nullptr,
       U"0123456789\u00bb"},
      {"empty transcript, nothing added", [](TemplateOptions& o) { o.wrap.reset(); }, nullptr, U""},
      // As the images draw them: controls as their pictures, a tab as a space's width, U+FFFE as U+FFFD.
      {"what the images draw", [](TemplateOptions& o) { o.wrap.reset(); }, &drawn,
       U"\n\r $abx\u2400\u2407\u241b\ufffd"},
  };
  const quendle::Transcript empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UsedChars> calls;
    TemplateOptions options;
    c.change(options);
    options.font_embedder = std::make_unique<RecordingEmbedder>(&calls);
    // Both arms are const lvalues, so the expression names an existing transcript and makes no
    // copy that would end with this statement.
    const auto data = options.render_data(c.transcript ? *c.transcript : empty);
    ASSERT_TRUE(data.has_value());
    // One call is expected for each rendering, even when no characters are used.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], chars_of(c.want));
    ASSERT_TRUE(data->embedded_font);
    EXPECT_EQ(data->embedded_font->family_name, "Mono");
  }
}

// An embedder's error makes the whole rendering fail, with a prefix added to its message, and is
// reported once as an event.
TEST(RenderData, SpansAndTheEmbedderFailure) {
  std::vector<UsedChars> calls;
  TemplateOptions options;
  options.font_embedder = std::make_unique<RecordingEmbedder>(&calls, true);
  const quendle::Transcript t = transcript({{.input = "x", .output = plain("a")}});
  // The capture has to exist before render_data runs, and its trace level lets through both the
  // debug spans and the error event.
  tracing::testing::Capture capture{"quendle::svg=trace"};
  const auto data = options.render_data(t);
  ASSERT_FALSE(data.has_value());
  EXPECT_EQ(data.error().message(), "font embedding error: no glyphs");
  EXPECT_EQ(calls.size(), 1u);

  const auto spans = capture.spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].name, "render_data");
  EXPECT_EQ(spans[0].level, tracing::Level::Debug);
  EXPECT_EQ(spans[0].target, "quendle::svg");
  EXPECT_EQ(spans[0].field("self"), quendle::svg::debug_form(options));
  EXPECT_EQ(spans[1].name, "render_outputs");
  EXPECT_TRUE(spans[1].fields.empty());

  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, tracing::Level::Error);
  EXPECT_EQ(events[0].target, "quendle::svg");
  EXPECT_EQ(events[0].field("error"), "font embedding error: no glyphs");
  // Only the outer span is listed, so the outputs' span has already closed when the error is
  // reported.
  EXPECT_EQ(events[0].spans, std::vector<std::string>{"render_data"});
}

// The transcript is a temporary that ends with the call, so only the presence of a font is checked
// afterwards and no text is read.
TEST(RenderData, NoEmbedderNoFont) {
  const TemplateOptions options;
  const auto data = options.render_data(transcript({{.input = "x", .output = plain("a")}}));
  ASSERT_TRUE(data.has_value());
  EXPECT_FALSE(data->embedded_font);
}

TEST(RenderData, DebugForms) {
  const quendle::Transcript t = transcript({{.input = "ls", .output = plain("a\nb"), .exit_status = 2}});
  TemplateOptions options;
  options.wrap.reset();
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  // Two lines come from "a\nb". The debug form gives their count in place of their contents.
  const std::string interaction = quendle::svg::debug_form(data->interactions[0]);
  EXPECT_THAT(interaction, testing::StartsWith("SerializedInteraction { input: UserInput { "));
  EXPECT_THAT(interaction, testing::EndsWith(", output.line_count: 2, exit_status: Some(2), .. }"));

  // Given out of order on purpose: the debug form at the end of this test lists BLOCK_MARGIN
  // before FONT_SIZE.
  const quendle::svg::LayoutConstants constants = {{"FONT_SIZE", 14}, {"BLOCK_MARGIN", 6}};
  const quendle::svg::CompleteHandlebarsData complete{*options.render_data(t), &constants};
  const std::string form = quendle::svg::debug_form(complete);
  // The expected start stops right after the version's opening quote, so a new version number does
  // not break the test.
  EXPECT_THAT(form, testing::StartsWith("CompleteHandlebarsData { inner: HandlebarsData { creator: CreatorData { "
                                        "name: \"quendle\", version: \""));
  EXPECT_THAT(form, testing::HasSubstr(", options: TemplateOptions { width: 720, "));
  EXPECT_THAT(form, testing::HasSubstr(", interactions: [SerializedInteraction { "));
  EXPECT_THAT(form,
              testing::EndsWith(
                  "has_failures: true, embedded_font: None }, constants: {\"BLOCK_MARGIN\": 6, \"FONT_SIZE\": 14} }"));
}

// What the value of the embedded images holds of an output's lines (their breaks, from the text
// alone) is what cutting the styled output gives: the same lines, cut at the same places.
TEST(RenderData, LineBreaksOfTheTextAreThoseOfThePieces) {
  // Mixes blank lines, CRs in different places, wide and zero-width characters, and controls. At
  // limit 3, "abcdefghij" gives abc, def, ghi and j: three hard breaks, then a soft end.
  const std::string texts[] = {"",
                               "\n",
                               "\n\n",
                               "a",
                               "a\n",
                               "a\n\nb",
                               "\r",
                               "\r\n",
                               "a\r\r\n",
                               "a\rb\r",
                               "x\xe4\xb8\xad\r\nab\r",
                               "\xe4\xb8\xad\r",
                               "abcdefghij",
                               "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\n\xe4\xb8\xad",
                               "e\xcc\x81"
                               "e\xcc\x81"
                               "e\xcc\x81"
                               "e\xcc\x81",
                               "\t\ta\tb\x07c",
                               std::string(200, 'x') + "\n" + std::string(81, 'y') + "\r\n"};
  for (const std::string& text : texts) {
    styled_text::StyledStringBuilder b;
    ASSERT_TRUE(b.push_text(text));
    const styled_text::StyledString output = std::move(b).build();
    for (const std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(1), std::optional<std::size_t>(2),
          std::optional<std::size_t>(3), std::optional<std::size_t>(80)}) {
      // PrintToString escapes the control characters, so the failing text can be read in the log.
      SCOPED_TRACE(::testing::PrintToString(text) + " limit " + (limit ? std::to_string(*limit) : "none"));
      // Each callback adds one flag per line, so equal vectors mean equally many lines that end
      // the same way in the same order. The name hides the pieces function inside this loop.
      std::vector<bool> pieces;
      quendle::svg::detail::output_pieces(output, limit,
                                          [&](const styled_text::StyledStr&, bool hard) { pieces.push_back(hard); });
      std::vector<bool> breaks;
      quendle::svg::detail::output_breaks(text, limit, [&](bool hard) { breaks.push_back(hard); });
      EXPECT_EQ(breaks, pieces);
    }
  }
}

}  // namespace
