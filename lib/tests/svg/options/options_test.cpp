/*
 * Pins down which TemplateOptions pass validation, and their defaults, debug text and move
 * behaviour. The main test is a table: each row changes a default object, validates it under a
 * tracing capture, and names the expected error chain and warnings. An error ends validation while
 * a warning does not, and the rows also fix an order: line_height and advance_width come before
 * scroll, and scroll before blink. The chain function flattens a nested error, so that wrapped
 * scroll and blink failures can be compared as a list.
 */
#include "quendle/svg/options/options.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tracing/testing.hpp>

namespace {

using quendle::svg::BlinkOptions;
using quendle::svg::ContinuedLineNumbers;
using quendle::svg::HardBreakAt;
using quendle::svg::LineNumberingOptions;
using quendle::svg::LineNumberingScope;
using quendle::svg::NonZero;
using quendle::svg::ScrollOptions;
using quendle::svg::TemplateOptions;
using quendle::svg::WindowOptions;

// NaN compares false with any number, so a check written as `value <= 0` would let it through; the
// rows using it demand a refusal.
constexpr double QUIET_NAN = std::numeric_limits<double>::quiet_NaN();
// Infinity is not refused everywhere: line_height and advance_width accept it with a warning, and
// the blink interval without one, while dim_opacity rejects it.
constexpr double INF = std::numeric_limits<double>::infinity();

// Walks from the error down to its innermost cause, so the list starts with the outermost message
// and holds at least one entry.
std::vector<std::string> chain(const error_chain::Error& error) {
  std::vector<std::string> out;
  for (const error_chain::Error* e = &error; e != nullptr; e = e->cause()) out.push_back(e->message());
  return out;
}

// Starts from the default ScrollOptions, so a row can break one rule while the others still hold.
// It returns a whole value because o.scroll is empty by default and has no member to change yet.
ScrollOptions scroll_with(std::function<void(ScrollOptions&)> change) {
  ScrollOptions s;
  change(s);
  return s;
}

struct Warning {
  std::string message;
  std::string field;
  std::string value;
};

// The change function gets a fresh default object. The warnings must list each event that
// validation emits, in order, because their number is compared too.
struct Case {
  const char* name;
  std::function<void(TemplateOptions&)> change;
  std::vector<std::string> errors;  // outermost first; empty: valid
  std::vector<Warning> warnings;
};

const std::string TOO_LARGE_LH = "line_height is too large, the produced SVG may look broken";
const std::string TOO_LARGE_AW = "advance_width is too large, the produced SVG may look broken";
const std::string TOO_SMALL_AW = "advance_width is too small, the produced SVG may look broken";

// The bounds differ between similar options: dim_opacity excludes 0 and 1, blink.opacity includes
// both, and elision_threshold includes 0 but not 1. Scroll and blink failures come wrapped, so
// their rows list two messages. Negative zero is treated as zero: refused for line_height,
// accepted for elision_threshold.
TEST(TemplateOptionsValidate, MessagesWarningsAndNonFiniteValues) {
  const std::string bad_scroll = "invalid scroll options";
  const std::string bad_blink = "invalid blink options";
  const std::vector<Case> cases = {
      {"defaults", [](TemplateOptions&) {}, {}, {}},
      {"dim 0",
       [](TemplateOptions& o) { o.dim_opacity = 0; },
       {"invalid dimmed text opacity (0.0), should be in (0, 1)"},
       {}},
      {"dim 1",
       [](TemplateOptions& o) { o.dim_opacity = 1; },
       {"invalid dimmed text opacity (1.0), should be in (0, 1)"},
       {}},
      {"dim NaN",
       [](TemplateOptions& o) { o.dim_opacity = QUIET_NAN; },
       {"invalid dimmed text opacity (NaN), should be in (0, 1)"},
       {}},
      {"dim inf",
       [](TemplateOptions& o) { o.dim_opacity = INF; },
       {"invalid dimmed text opacity (inf), should be in (0, 1)"},
       {}},
      {"dim -inf",
       [](TemplateOptions& o) { o.dim_opacity = -INF; },
       {"invalid dimmed text opacity (-inf), should be in (0, 1)"},
       {}},
      {"dim -0.2",
       [](TemplateOptions& o) { o.dim_opacity = -0.2; },
       {"invalid dimmed text opacity (-0.2), should be in (0, 1)"},
       {}},
      {"dim tiny", [](TemplateOptions& o) { o.dim_opacity = 1e-5; }, {}, {}},
      {"lh 2.0", [](TemplateOptions& o) { o.line_height = 2.0; }, {}, {}},
      {"lh 2.5", [](TemplateOptions& o) { o.line_height = 2.5; }, {}, {{TOO_LARGE_LH, "line_height", "2.5"}}},
      {"lh inf", [](TemplateOptions& o) { o.line_height = INF; }, {}, {{TOO_LARGE_LH, "line_height", "inf"}}},
      {"lh 0", [](TemplateOptions& o) { o.line_height = 0.0; }, {"line_height must be positive"}, {}},
      {"lh -0", [](TemplateOptions& o) { o.line_height = -0.0; }, {"line_height must be positive"}, {}},
      {"lh -1", [](TemplateOptions& o) { o.line_height = -1.0; }, {"line_height must be positive"}, {}},
      {"lh NaN", [](TemplateOptions& o) { o.line_height = QUIET_NAN; }, {"line_height must be positive"}, {}},
      {"aw 0.5", [](TemplateOptions& o) { o.advance_width = 0.5; }, {}, {}},
      {"aw 0.7", [](TemplateOptions& o) { o.advance_width = 0.7; }, {}, {}},
      {"aw 0.71", [](TemplateOptions& o) { o.advance_width = 0.71; }, {}, {{TOO_LARGE_AW, "advance_width", "0.71"}}},
      {"aw 0.49", [](TemplateOptions& o) { o.advance_width = 0.49; }, {}, {{TOO_SMALL_AW, "advance_width", "0.49"}}},
      {"aw inf", [](TemplateOptions& o) { o.advance_width = INF; }, {}, {{TOO_LARGE_AW, "advance_width", "inf"}}},
      {"aw 0", [](TemplateOptions& o) { o.advance_width = 0.0; }, {"advance_width must be positive"}, {}},
      {"aw NaN", [](TemplateOptions& o) { o.advance_width = QUIET_NAN; }, {"advance_width must be positive"}, {}},
      {"scroll defaults", [](TemplateOptions& o) { o.scroll = ScrollOptions{}; }, {}, {}},
      {"scroll max 10",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.max_height = 10; }); },
       {bad_scroll, "min_scrollbar_height=14 must be lesser than max_height=10"},
       {}},
      {"scroll equal heights",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.max_height = 14; }); },
       {bad_scroll, "min_scrollbar_height=14 must be lesser than max_height=14"},
       {}},
      {"scroll elision 0",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.elision_threshold = 0; }); },
       {},
       {}},
      {"scroll elision -0",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.elision_threshold = -0.0; }); },
       {},
       {}},
      {"scroll elision 1",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.elision_threshold = 1; }); },
       {bad_scroll, "elision_threshold must be in [0, 1)"},
       {}},
      {"scroll elision NaN",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.elision_threshold = QUIET_NAN; }); },
       {bad_scroll, "elision_threshold must be in [0, 1)"},
       {}},
      {"scroll interval 0",
       [](TemplateOptions& o) { o.scroll = scroll_with([](ScrollOptions& s) { s.interval = 0; }); },
       {bad_scroll, "interval must be positive"},
       {}},
      {"scroll interval NaN before heights",
       [](TemplateOptions& o) {
         // Both values are bad: the interval is NaN, and a max_height of 1 lies under the default
         // minimum of 14. Only the interval is reported, so its check has to come before the one
         // on heights.
         o.scroll = scroll_with([](ScrollOptions& s) {
           s.interval = QUIET_NAN;
           s.max_height = 1;
         });
       },
       {bad_scroll, "interval must be positive"},
       {}},
      {"blink opacity 0", [](TemplateOptions& o) { o.blink.opacity = 0; }, {}, {}},
      {"blink opacity 1", [](TemplateOptions& o) { o.blink.opacity = 1; }, {}, {}},
      {"blink opacity 1.0000001",
       [](TemplateOptions& o) { o.blink.opacity = 1.0000001; },
       {bad_blink, "opacity must be in [0, 1]"},
       {}},
      {"blink opacity NaN",
       [](TemplateOptions& o) { o.blink.opacity = QUIET_NAN; },
       {bad_blink, "opacity must be in [0, 1]"},
       {}},
      {"blink opacity -0.1",
       [](TemplateOptions& o) { o.blink.opacity = -0.1; },
       {bad_blink, "opacity must be in [0, 1]"},
       {}},
      {"blink interval 0",
       [](TemplateOptions& o) { o.blink.interval = 0; },
       {bad_blink, "interval must be positive"},
       {}},
      {"blink interval NaN",
       [](TemplateOptions& o) { o.blink.interval = QUIET_NAN; },
       {bad_blink, "interval must be positive"},
       {}},
      {"blink interval inf", [](TemplateOptions& o) { o.blink.interval = INF; }, {}, {}},
      {"first failure only",
       [](TemplateOptions& o) {
         // Three settings are invalid here, but validation returns at the first, so neither scroll
         // nor blink shows up in the chain.
         o.line_height = -1.0;
         o.scroll = scroll_with([](ScrollOptions& s) { s.interval = 0; });
         o.blink.opacity = 5;
       },
       {"line_height must be positive"},
       {}},
      {"warning, then a later failure",
       [](TemplateOptions& o) {
         // 3.0 and 0.1 are positive, so they only warn, and validation goes on to fail at scroll,
         // where 14 is not below 2. The warnings already emitted remain, line_height's first.
         o.line_height = 3.0;
         o.advance_width = 0.1;
         o.scroll = scroll_with([](ScrollOptions& s) { s.max_height = 2; });
       },
       {bad_scroll, "min_scrollbar_height=14 must be lesser than max_height=2"},
       {{TOO_LARGE_LH, "line_height", "3.0"}, {TOO_SMALL_AW, "advance_width", "0.1"}}},
      {"scroll before blink",
       [](TemplateOptions& o) {
         o.scroll = scroll_with([](ScrollOptions& s) { s.elision_threshold = 2; });
         o.blink.interval = -1;
       },
       {bad_scroll, "elision_threshold must be in [0, 1)"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateOptions options;
    c.change(options);
    // Created anew for each row, just before validate, so events from one row cannot be counted in
    // the next.
    tracing::testing::Capture capture{"trace"};
    const auto result = options.validate();
    if (c.errors.empty()) {
      // GoogleTest evaluates the streamed part only on failure, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(result.has_value()) << result.error().report();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(chain(result.error()), c.errors);
    }
    const auto events = capture.events();
    // Equal sizes let events and c.warnings share an index below; an unexpected extra warning
    // fails here too.
    ASSERT_EQ(events.size(), c.warnings.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].level, tracing::Level::Warn);
      EXPECT_EQ(events[i].target, "quendle::svg::options");
      EXPECT_EQ(events[i].message, c.warnings[i].message);
      EXPECT_EQ(events[i].field(c.warnings[i].field), c.warnings[i].value);
    }
  }
}

TEST(TemplateOptionsValidate, CallerContextGivesThreeLevels) {
  TemplateOptions options;
  options.scroll = ScrollOptions{};
  options.scroll->interval = 0;
  // The result of validate() is a temporary that lasts until the end of this statement, long
  // enough to move its error into context, which puts the new message in front of the two existing
  // ones.
  auto error = std::move(options.validate().error()).context("template options are invalid");
  EXPECT_EQ(chain(error), (std::vector<std::string>{"template options are invalid", "invalid scroll options",
                                                    "interval must be positive"}));
}

TEST(TemplateOptions, Defaults) {
  const TemplateOptions o;
  EXPECT_EQ(o.width.get(), 720u);
  EXPECT_FALSE(o.line_height);
  EXPECT_FALSE(o.advance_width);
  EXPECT_EQ(o.palette, quendle::svg::Palette::from_named(quendle::svg::NamedPalette::Vantrel));
  EXPECT_EQ(o.dim_opacity, 0.7);
  EXPECT_EQ(o.blink, (BlinkOptions{1.0, 0.7}));
  EXPECT_EQ(o.additional_styles, "");
  EXPECT_EQ(o.font_family, "SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace");
  EXPECT_EQ(TemplateOptions::default_font_family().size(), 59u);
  EXPECT_FALSE(o.window);
  EXPECT_FALSE(o.scroll);
  // Asserted because the next lines dereference wrap. std::get would throw if it held something
  // other than a HardBreakAt.
  ASSERT_TRUE(o.wrap);
  EXPECT_EQ(std::get<HardBreakAt>(*o.wrap).chars.get(), 80u);
  EXPECT_EQ(std::get<HardBreakAt>(*o.wrap).mark, "\xc2\xbb");
  EXPECT_FALSE(o.line_numbers);
  EXPECT_EQ(o.font_embedder, nullptr);

  // These defaults also have to satisfy validate, as the "scroll defaults" row requires: 14 is
  // below 342, and 0.25 lies in [0, 1).
  const ScrollOptions s;
  EXPECT_EQ(s.max_height.get(), 342u);
  EXPECT_EQ(s.min_scrollbar_height.get(), 14u);
  EXPECT_EQ(s.pixels_per_scroll.get(), 52u);
  EXPECT_EQ(s.interval, 4.0);
  EXPECT_EQ(s.elision_threshold, 0.25);
  const LineNumberingOptions n;
  EXPECT_EQ(n.scope, LineNumberingScope::Continuous);
  EXPECT_TRUE(n.continued.is_inherit());
}

TEST(NonZero, RejectsZeroAtRunTime) {
  // A zero is reported through an empty result, so code with an unknown number has to test the
  // result before reading it.
  EXPECT_FALSE(NonZero<std::size_t>::create(0));
  EXPECT_EQ(NonZero<std::size_t>::create(5)->get(), 5u);
}

// A minimal embedder to store in the options: its debug text shows up in the form checked below,
// and embed_font ignores its argument and gives a default font.
class NamedEmbedder final : public quendle::svg::FontEmbedder {
 public:
  std::string debug_form() const override { return "NamedEmbedder"; }
  std::expected<quendle::svg::EmbeddedFont, error_chain::Error> embed_font(quendle::svg::UsedChars) const override {
    return quendle::svg::EmbeddedFont{};
  }
};

TEST(TemplateOptions, DebugForms) {
  TemplateOptions o;
  // The whole string is compared, so renaming, adding or reordering a printed field, or changing a
  // default colour, breaks this check. Floating-point values keep a decimal, as in 1.0, and empty
  // optionals read None.
  EXPECT_EQ(quendle::svg::debug_form(o),
            "TemplateOptions { width: 720, line_height: None, advance_width: None, palette: Palette { colors: "
            "TermColors { black: Rgb(28, 28, 28), red: Rgb(255, 0, 91), green: Rgb(206, 227, 24), yellow: Rgb(255, "
            "231, 85), blue: Rgb(4, 138, 199), magenta: Rgb(131, 60, 159), cyan: Rgb(10, 193, 205), white: Rgb(229, "
            "229, 229) }, intense_colors: TermColors { black: Rgb(102, 102, 102), red: Rgb(255, 0, 160), green: "
            "Rgb(204, 255, 0), yellow: Rgb(255, 159, 0), blue: Rgb(72, 198, 255), magenta: Rgb(190, 103, 225), cyan: "
            "Rgb(99, 231, 240), white: Rgb(243, 243, 243) } }, dim_opacity: 0.7, blink: BlinkOptions { interval: 1.0, "
            "opacity: 0.7 }, additional_styles: \"\", font_family: \"SFMono-Regular, Consolas, Liberation Mono, "
            "Menlo, monospace\", window: None, scroll: None, wrap: Some(HardBreakAt { chars: 80, mark: \"\xc2\xbb\" "
            "}), line_numbers: None, font_embedder: None }");

  // Apart from advance_width, each optional is flipped: what read None above now reads Some, and
  // wrap goes the other way.
  o.line_height = 1.5;
  o.window = WindowOptions{"a \"t\""};
  o.scroll = ScrollOptions{};
  o.wrap.reset();
  o.line_numbers = LineNumberingOptions{LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("~")};
  o.font_embedder = std::make_unique<NamedEmbedder>();
  const std::string form = quendle::svg::debug_form(o);
  EXPECT_THAT(form, testing::HasSubstr("line_height: Some(1.5), "));
  EXPECT_THAT(form, testing::HasSubstr("window: Some(WindowOptions { title: \"a \\\"t\\\"\" }), "));
  EXPECT_THAT(form, testing::HasSubstr("scroll: Some(ScrollOptions { max_height: 342, min_scrollbar_height: 14, "
                                       "pixels_per_scroll: 52, interval: 4.0, elision_threshold: 0.25 }), "));
  EXPECT_THAT(form, testing::HasSubstr("wrap: None, "));
  EXPECT_THAT(form, testing::HasSubstr(
                        "line_numbers: Some(LineNumberingOptions { scope: EachOutput, continued: Mark(\"~\") }), "));
  // Matching the end also shows that font_embedder is printed last and that the text comes from
  // the embedder's own debug_form.
  EXPECT_THAT(form, testing::EndsWith("font_embedder: Some(NamedEmbedder) }"));
  EXPECT_EQ(quendle::svg::debug_form(ContinuedLineNumbers::inherit()), "Inherit");
}

TEST(TemplateOptions, MovesTheEmbedder) {
  TemplateOptions a;
  a.font_embedder = std::make_unique<NamedEmbedder>();
  // Taken before the move, since a no longer owns the embedder afterwards. An equal address shows
  // that the object was handed over and not rebuilt.
  const auto* embedder = a.font_embedder.get();
  TemplateOptions b = std::move(a);
  EXPECT_EQ(b.font_embedder.get(), embedder);
  // Checked at compile time: a change that made the options copyable would stop the build.
  static_assert(!std::is_copy_constructible_v<TemplateOptions>);
}

}  // namespace
