// Building validated options and the template from the rendering arguments.
#include <functional>

#include <debug_text/debug_string.hpp>
#include <gtest/gtest.h>
#include <tracing/testing.hpp>

#include "program.hpp"
#include "quendle/svg/font/subset.hpp"
#include "support.hpp"
#include "template_args.hpp"

namespace quendle::cli {
namespace {

// The template output of `capture cmd WORDS...`, or the usage error / into_template error report.
std::expected<TemplateOutput, std::string> output_of(std::vector<std::string> words) {
  // The command and its input go in front, so callers pass nothing but rendering arguments.
  words.insert(words.begin(), {"capture", "cmd"});
  auto parsed = testing::parse_words(words);
  // The prefix keeps a parser error apart from an error of into_template: a case that expects the
  // latter fails visibly when its words do not even parse.
  if (!parsed.command) return std::unexpected("usage: " + testing::outcome(words));
  // into_template is called on a moved value, so the parsed arguments are used up here. The
  // `std::get` relies on the first word being `capture`, and would throw for another command.
  auto output = std::move(std::get<Capture>(parsed.command->value).template_args).into_template();
  if (!output) return std::unexpected(output.error().report());
  return std::move(*output);
}

// The options of JSON-data mode (`--tpl -` is added).
std::expected<svg::TemplateOptions, std::string> options_of(std::vector<std::string> words) {
  // Added at the end, so a case may finish with an option whose value is optional: in `-n --tpl -`
  // the next word starts with a dash and is not taken as the scope.
  words.insert(words.end(), {"--tpl", "-"});
  auto output = output_of(std::move(words));
  if (!output) return std::unexpected(output.error());
  // `--tpl -` selects the Json alternative, which holds the options directly; with any other
  // alternative `std::get` would throw.
  return std::move(std::get<OutputTemplate::Json>(output->template_.value).options);
}

using Field = std::function<std::string(const svg::TemplateOptions&)>;

// Turns a pointer to a member into a function that prints that member. The printed text lets one
// table compare options of different types as strings, and the pointer is captured by value, so
// the function may outlive this call.
template <class M>
Field field(M svg::TemplateOptions::*member) {
  return [member](const svg::TemplateOptions& o) { return debug_text::debug_string(o.*member); };
}

TEST(IntoTemplate, ConvertsEachOption) {
  struct Case {
    std::vector<std::string> words;
    Field field;
    std::string expected;
  };
  // The middle of the printed scroll options when nothing but `--scroll` is given. The threshold
  // is left out because it comes last, after this text.
  const std::string scroll_fields = "min_scrollbar_height: 14, pixels_per_scroll: 52, interval: 4.0, ";
  // Lengths are converted with a font size of 14 pixels: `2em` becomes 28 pixels per scroll, and a
  // line height of `21px` becomes 21 / 14 = 1.5. A line height in em or without a unit is already
  // relative and stays as it is. Durations are printed in seconds, so `1s 250ms` gives 1.25. The
  // last row reads a pointer and has its own function: naming a family does not embed it.
  const Case cases[] = {
      {{}, field(&svg::TemplateOptions::line_numbers), "None"},
      {{"-n"},
       field(&svg::TemplateOptions::line_numbers),
       "Some(LineNumberingOptions { scope: Continuous, continued: Inherit })"},
      {{"-n", "each-output", "--continued-mark", "\u2026"},
       field(&svg::TemplateOptions::line_numbers),
       "Some(LineNumberingOptions { scope: EachOutput, continued: Mark(\"\u2026\") })"},
      {{"--line-numbers=continuous-outputs", "--continued-mark="},
       field(&svg::TemplateOptions::line_numbers),
       "Some(LineNumberingOptions { scope: ContinuousOutputs, continued: Mark(\"\") })"},
      {{}, field(&svg::TemplateOptions::window), "None"},
      {{"-w"}, field(&svg::TemplateOptions::window), "Some(WindowOptions { title: \"\" })"},
      {{"--window", "My shell"}, field(&svg::TemplateOptions::window), "Some(WindowOptions { title: \"My shell\" })"},
      {{}, field(&svg::TemplateOptions::scroll), "None"},
      // The other scroll options keep their defaults and are not used without --scroll.
      {{"--scroll"},
       field(&svg::TemplateOptions::scroll),
       "Some(ScrollOptions { max_height: 342, " + scroll_fields + "elision_threshold: 0.25 })"},
      {{"--scroll=100", "--scroll-interval", "1.5s", "--scroll-len", "2em", "--scroll-elision-threshold", "0"},
       field(&svg::TemplateOptions::scroll),
       "Some(ScrollOptions { max_height: 100, min_scrollbar_height: 14, pixels_per_scroll: 28, interval: 1.5, "
       "elision_threshold: 0.0 })"},
      {{}, field(&svg::TemplateOptions::wrap), "Some(HardBreakAt { chars: 80, mark: \"\u00bb\" })"},
      {{"--hard-wrap", "100", "--hard-wrap-mark", "~"},
       field(&svg::TemplateOptions::wrap),
       "Some(HardBreakAt { chars: 100, mark: \"~\" })"},
      {{"--no-wrap"}, field(&svg::TemplateOptions::wrap), "None"},
      {{}, field(&svg::TemplateOptions::line_height), "None"},
      {{"--line-height", "21px"}, field(&svg::TemplateOptions::line_height), "Some(1.5)"},
      {{"--line-height", "1.2em"}, field(&svg::TemplateOptions::line_height), "Some(1.2)"},
      {{"--line-height", "1.25"}, field(&svg::TemplateOptions::line_height), "Some(1.25)"},
      {{}, field(&svg::TemplateOptions::additional_styles), "\"\""},
      {{"--styles", ".a { }"}, field(&svg::TemplateOptions::additional_styles), "\".a { }\""},
      {{},
       field(&svg::TemplateOptions::font_family),
       "\"SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace\""},
      {{"--font", "Fira Code, Menlo"}, field(&svg::TemplateOptions::font_family), "\"Fira Code, Menlo, monospace\""},
      {{"--width", "900"}, field(&svg::TemplateOptions::width), "900"},
      {{"--dim-opacity", "0.5"}, field(&svg::TemplateOptions::dim_opacity), "0.5"},
      {{"--blink-interval", "1s 250ms", "--blink-opacity", "0"},
       field(&svg::TemplateOptions::blink),
       "BlinkOptions { interval: 1.25, opacity: 0.0 }"},
      {{"-p", "xterm"},
       field(&svg::TemplateOptions::palette),
       debug_text::debug_string(svg::Palette::from_named(svg::NamedPalette::Xterm))},
      {{"--font", "Iosevka"},
       [](const svg::TemplateOptions& o) { return o.font_embedder ? "embedder" : "none"; },
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto options = options_of(c.words);
    // ASSERT and not EXPECT, because the next line dereferences the result. It also ends the whole
    // test, so later rows do not run after a failed conversion.
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(c.field(*options), c.expected);
  }
}

// Covers the order of the steps as well as the arithmetic: the warning about a fraction is logged
// before the range is checked, so a length can both warn and fail.
TEST(IntoTemplate, ScrollLengthIsRoundedToWholePixels) {
  struct Case {
    std::string length;
    // The pixels per scroll, or the error.
    std::string outcome;
    // The warning's scroll_len field, when there is a warning.
    std::optional<std::string> warned;
  };
  // Halves round away from zero: 2.5 gives 3, not 2. `3.7em` is 3.7 * 14, which as a double is
  // 51.800000000000004, and the warning shows that unrounded value. 0.4 and -0.4 both round to
  // zero and fail as not positive, while -1 fails as negative without a warning, being whole. NaN
  // is reported as negative. `1.4e18em` is 1.96e19 pixels, above 2^64 (about 1.84e19).
  const Case cases[] = {
      {"52px", "52", std::nullopt},
      {"3.7em", "52", "51.800000000000004"},
      {"0.5px", "1", "0.5"},
      {"2.5px", "3", "2.5"},
      {"0.4px", "scroll length must be positive", "0.4"},
      {"-0.4px", "scroll length must be positive", "-0.4"},
      {"0px", "scroll length must be positive", std::nullopt},
      {"-1px", "negative scroll length", std::nullopt},
      {"NaNpx", "negative scroll length", "NaN"},
      {"-infem", "negative scroll length", "-inf"},
      {"infpx", "scroll length is too large", "inf"},
      // 2^64 saturates to the largest integer; the next double above it fails.
      {"18446744073709551616px", "18446744073709551615", std::nullopt},
      {"18446744073709555712px", "scroll length is too large", std::nullopt},
      {"1.4e18em", "scroll length is too large", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Created anew for each row and before the conversion, so the events belong to this length
    // alone. The `warn` level keeps out the debug event that a successful conversion logs.
    tracing::testing::Capture logs("quendle::template=warn");
    // The value is joined with `=` because some lengths start with a dash and could be read as
    // options. `--scroll` is needed too: without it the options hold no scroll settings and the
    // dereference below would be invalid.
    auto options = options_of({"--scroll", "--scroll-len=" + c.length});
    const std::string outcome = options ? std::to_string(options->scroll->pixels_per_scroll.get()) : options.error();
    EXPECT_EQ(outcome, c.outcome);
    const auto events = logs.events();
    if (c.warned) {
      // Stops the test here on a wrong count, as the checks below index the first event.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].message, "scroll length is not integer, rounding");
      EXPECT_EQ(events[0].target, "quendle::template");
      EXPECT_EQ(events[0].field("scroll_len"), c.warned);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

// Each row pins down which check comes first. Where a row names files under `/missing`, a step
// that ran too early would fail to open them and give a different report.
TEST(IntoTemplate, FailsAtTheFirstBadStep) {
  struct Case {
    std::vector<std::string> words;
    std::string report;
  };
  // The limits are strict where the report says so: a scroll height of 14 equals the minimum
  // scrollbar height and is refused, and a dim opacity of exactly 1 is refused, while a blink
  // opacity may be 0 or 1. Fonts are counted over all `--embed-font` options together: two paths
  // and one more make 3, above the limit of 2.
  const Case cases[] = {
      {{"--scroll=14"},
       "template options are invalid\n\nCaused by:\n    0: invalid scroll options\n    1: min_scrollbar_height=14 "
       "must be lesser than max_height=14"},
      {{"--dim-opacity", "1"},
       "template options are invalid\n\nCaused by:\n    invalid dimmed text opacity (1.0), "
       "should be in (0, 1)"},
      {{"--blink-opacity", "1.5"},
       "template options are invalid\n\nCaused by:\n    0: invalid blink options\n    1: opacity must be in [0, 1]"},
      {{"--line-height", "0px"}, "template options are invalid\n\nCaused by:\n    line_height must be positive"},
      // Before any font file is read, even one that does not exist.
      {{"--embed-font", "/missing/a.ttf:/missing/b.ttf", "--embed-font", "/missing/c.ttf"},
       "Only 2 fonts can be embedded at the moment (regular + bold or italic)"},
      // The scroll length fails before the fonts are looked at.
      {{"--scroll", "--scroll-len=-1px", "--embed-font", "/missing/a.ttf:/missing/b.ttf:/missing/c.ttf"},
       "negative scroll length"},
      // Validation comes before the template file is read.
      {{"--dim-opacity", "0", "--tpl", "/missing/template.hbs"},
       "template options are invalid\n\nCaused by:\n    invalid dimmed text opacity (0.0), should be in (0, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // Uses output_of and not options_of, since the last row brings its own `--tpl`.
    auto output = output_of(c.words);
    // Has to stop the test on success, because an expected value that holds a result has no error
    // to read.
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), c.report);
  }
}

TEST(IntoTemplate, ReadsTheOptionsOfAConfigurationFile) {
  testing::ScratchDir dir;
  const std::string good = dir / "good.toml";
  // The unknown key at the top level must not make the file fail; the checks below find the other
  // values in place.
  testing::write_file_text(good, "width = 300\nunknown = 1\n[window]\ntitle = \"From file\"\n");
  tracing::testing::Capture logs("quendle::template=debug");
  // The fonts and the wrap mark that the parser lets through are ignored: no font file is opened.
  auto options = options_of({"--config-path", good, "--embed-font", "/missing/font.ttf", "--hard-wrap-mark", "~"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->width.get(), 300u);
  EXPECT_EQ(debug_text::debug_string(options->window), "Some(WindowOptions { title: \"From file\" })");
  EXPECT_EQ(debug_text::debug_string(options->wrap), "Some(HardBreakAt { chars: 80, mark: \"\u00bb\" })");
  EXPECT_EQ(options->font_embedder, nullptr);
  // Stricter than a check for fonts: at debug level even the event for options built from the
  // command line would appear, so a configuration file must bypass that step as well.
  EXPECT_TRUE(logs.events().empty());

  struct Case {
    std::string name;
    std::string text;
    std::string report;
  };
  // The two stages have different first lines: bytes that are not UTF-8 fail while reading, and a
  // bad key or value fails while deserializing. The misspelt `titel` is not itself reported; the
  // error is the missing `title`, placed at the table's header. In `width = 0` the zero is the
  // ninth character, hence column 9.
  const Case cases[] = {
      {"not UTF-8", "width = 300\n\xff = 1\n",
       "cannot read TOML config from `PATH`\n\nCaused by:\n    stream did not contain valid UTF-8"},
      {"a missing key", "[window]\ntitel = \"x\"\n",
       "failed deserializing TOML config from `PATH`\n\nCaused by:\n    TOML parse error at line 1, column 1\n      "
       "|\n    1 | [window]\n      | ^^^^^^^^\n    missing field `title`"},
      {"a zero width", "width = 0\n",
       "failed deserializing TOML config from `PATH`\n\nCaused by:\n    TOML parse error at line 1, column 9\n      "
       "|\n    1 | width = 0\n      |         ^\n    invalid value: integer `0`, expected a nonzero usize"},
      // The file's options are validated like the command line's.
      {"invalid options", "dim_opacity = 1.5\n",
       "template options are invalid\n\nCaused by:\n    invalid dimmed text opacity (1.5), should be in (0, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "config.toml";
    // The same path is written again for each row, so no text of an earlier row may remain when
    // the next one is read.
    testing::write_file_text(path, c.text);
    auto result = options_of({"--config-path", path});
    ASSERT_FALSE(result);
    std::string report = c.report;
    // The scratch folder is known only at run time, so the table says PATH and the real path
    // replaces those 4 characters here. The condition is needed because the report for invalid
    // options names no file.
    if (const auto at = report.find("PATH"); at != std::string::npos) report.replace(at, 4, path);
    EXPECT_EQ(result.error(), report);
  }
  auto missing = options_of({"--config-path", dir / "missing.toml"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot read TOML config from `" + (dir / "missing.toml") +
                                 "`\n\nCaused by:\n    No such file or directory (os error 2)");
}

// A set of faces is accepted when it has exactly one regular face and at most one other, in either
// order. The category comes from the font itself: the Oblique file counts as italic.
TEST(IntoTemplate, EmbedsOneRegularFaceWithAnOptionalBoldOrItalicOne) {
  const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
  const std::string regular = fonts + "DejaVuSansMono.ttf";
  const std::string bold = fonts + "DejaVuSansMono-Bold.ttf";
  const std::string italic = fonts + "DejaVuSansMono-Oblique.ttf";
  struct Case {
    std::string paths;
    // The embedder's family, or the error report.
    std::string outcome;
  };
  // Two faces are within the limit on their number, yet two regular ones, or a bold and an italic
  // one, are still refused. DejaVuSans.ttf loads but is proportional, so it fails later than the
  // missing file does and with another first line.
  const Case cases[] = {
      {regular, "DejaVu Sans Mono"},
      {regular + ":" + bold, "DejaVu Sans Mono"},
      {bold + ":" + regular, "DejaVu Sans Mono"},
      {italic + ":" + regular, "DejaVu Sans Mono"},
      {bold, "unsupported font categories in the provided font faces: [Bold]"},
      {regular + ":" + regular, "unsupported font categories in the provided font faces: [Regular, Regular]"},
      {bold + ":" + italic, "unsupported font categories in the provided font faces: [Bold, Italic]"},
      {fonts + "DejaVuSans.ttf",
       "invalid font at " + fonts + "DejaVuSans.ttf\n\nCaused by:\n    provided font is not monospace"},
      {"/missing/font.ttf",
       "failed loading font from /missing/font.ttf\n\nCaused by:\n    No such file or directory (os error 2)"},
      // The first failure in the order of the paths.
      {regular + ":/missing/font.ttf",
       "failed loading font from /missing/font.ttf\n\nCaused by:\n    No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths);
    auto options = options_of({"--embed-font", c.paths});
    std::string outcome;
    if (options) {
      ASSERT_NE(options->font_embedder, nullptr);
      // Ties the test to the concrete embedder: the cast to a reference throws `std::bad_cast` if
      // the options hold another type. The wrapper has to be opened with `inner()` to reach the
      // family name.
      const auto& embedder = dynamic_cast<const svg::BoxedErrorEmbedder<svg::FontSubsetter>&>(*options->font_embedder);
      outcome = embedder.inner().family_name();
      // The family of the text stays the default: the embedded font is declared by the template.
      EXPECT_EQ(options->font_family, svg::TemplateOptions::default_font_family());
    } else {
      outcome = options.error();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(IntoTemplate, LogsEachFontFileItReads) {
  tracing::testing::Capture logs("quendle::template=info");
  // The first path can be read and the second cannot, so one call yields both a logged result and
  // a logged error.
  ASSERT_FALSE(options_of({"--embed-font", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:/missing/b.ttf"}));
  const auto spans = logs.spans();
  // One span for each path, in the order given, including the file that fails.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].name, "read_font_face");
  EXPECT_EQ(spans[0].level, tracing::Level::Info);
  // The path is logged in its debug form, so the quotation marks are part of the field.
  EXPECT_EQ(spans[0].field("path"), "\"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf\"");
  EXPECT_EQ(spans[1].field("path"), "\"/missing/b.ttf\"");
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, tracing::Level::Info);
  // `value_or` turns an absent field into a failed comparison instead of an access to an empty
  // optional.
  EXPECT_TRUE(events[0].field("return").value_or("").starts_with("FontFace { family_name: \"DejaVu Sans Mono\""));
  EXPECT_EQ(events[0].spans, std::vector<std::string>{"read_font_face"});
  EXPECT_EQ(events[1].level, tracing::Level::Error);
  // Holds the outermost message alone: the operating system's reason, which the full error report
  // adds under `Caused by`, is not in this field.
  EXPECT_EQ(events[1].field("error"), "failed loading font from /missing/b.ttf");
}

TEST(IntoTemplate, ChoosesTheTemplate) {
  testing::ScratchDir dir;
  // A real file named `-`, to show that the whole argument is compared and not the file name at
  // its end.
  testing::write_file_text(dir / "-", "{{#each interactions}}{{input.text}}{{/each}}");
  // The block is never closed, so this file can be read but not compiled.
  testing::write_file_text(dir / "bad.hbs", "{{#each interactions}}");
  // The last byte would have to start a three-byte sequence in UTF-8, but the text ends there, so
  // reading it as text fails before compilation.
  testing::write_file_text(dir / "latin1.hbs", "caf\xe9");
  struct Case {
    std::vector<std::string> words;
    // "data", "image with N constants", or the error report.
    std::string outcome;
  };
  // The number of constants tells the embedded templates from a user's: both embedded ones carry
  // 8, a template from a file carries 0. A change to the set of layout constants has to be
  // followed here.
  const Case cases[] = {
      {{}, "image with 8 constants"},
      {{"--pure-svg"}, "image with 8 constants"},
      // Only the one-character path selects the data; a longer one names a file, whose template sees
      // no layout constants.
      {{"--tpl", "-", "-o", "-"}, "data"},
      {{"--tpl", dir / "-"}, "image with 0 constants"},
      {{"--tpl", dir / "missing.hbs"},
       "cannot read Handlebars template from `" + (dir / "missing.hbs") +
           "`\n\nCaused by:\n    No such file or directory (os error 2)"},
      {{"--tpl", dir / "latin1.hbs"},
       "cannot read Handlebars template from `" + (dir / "latin1.hbs") +
           "`\n\nCaused by:\n    stream did not contain valid UTF-8"},
      {{"--tpl", dir / "bad.hbs"},
       "cannot compile Handlebars template from `" + (dir / "bad.hbs") + "`\n\nCaused by:\n    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto output = output_of(c.words);
    std::string outcome;
    if (!output) {
      outcome = output.error();
    } else if (const auto* svg = std::get_if<OutputTemplate::Svg>(&output->template_.value)) {
      outcome = "image with " + std::to_string(svg->template_.constants().size()) + " constants";
    } else {
      outcome = "data";
    }
    // The engine's own wording of a compile error is not ours to fix.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome);
    // True for the row whose cause is left open. The prefix comparison would also accept a report
    // without any cause, so this asks for at least one more character.
    if (c.outcome.ends_with("Caused by:\n    ")) {
      EXPECT_GT(outcome.size(), c.outcome.size());
    }
  }
  auto data = output_of({"--tpl", "-", "-o", "-"});
  ASSERT_TRUE(data);
  // The dash is kept as an ordinary path at this stage; into_template does not turn it into
  // something else.
  EXPECT_EQ(data->out, std::filesystem::path("-"));
}

TEST(IntoTemplate, AdvanceWidthReachesThePureTemplate) {
  auto output = output_of({"--pure-svg", "--advance-width", "7px", "--line-height", "1.3em"});
  ASSERT_TRUE(output) << output.error();
  // Without `--tpl` the result holds the Svg alternative. The reference points into `output`,
  // which must therefore stay alive and unmoved.
  const svg::TemplateOptions& options = std::get<OutputTemplate::Svg>(output->template_.value).template_.options();
  // The advance width is stored relative to the font size: 7 / 14 = 0.5, which a double holds
  // exactly, so plain equality works. The line height is given in em and is not scaled.
  EXPECT_EQ(options.advance_width, 0.5);
  EXPECT_EQ(options.line_height, 1.3);
}

// The counterpart of the configuration file test, which expects no event: options built from the
// command line are logged once.
TEST(IntoTemplate, LogsTheOptionsItBuilt) {
  tracing::testing::Capture logs("quendle::template=debug");
  ASSERT_TRUE(options_of({"--width", "640"}));
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, tracing::Level::Debug);
  EXPECT_EQ(events[0].message, "created template options");
  // The field starts with the printed options, in which the width comes first, so the rest of the
  // options can change without breaking this check.
  EXPECT_TRUE(events[0].field("this").value_or("").starts_with("TemplateOptions { width: 640, "));
}

}  // namespace
}  // namespace quendle::cli
