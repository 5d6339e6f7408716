// The images' style vocabulary is the one table that the writers and the snapshot reader spell their
// names from; the template texts spell some of them too. Both images, written by the native partials
// and by the partials' bodies (as a traced rendering writes them), spell every style as the table
// does and no class outside it, the data's records use its keys, and the reader takes every name
// back.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <styled_text/hex_color.hpp>
#include <tracing/testing.hpp>
#include <xml/byte_source.hpp>

#include "quendle/snapshot/parse_error.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "support.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/data/style_vocabulary.hpp"

namespace {

namespace vocabulary = quendle::svg::vocabulary;
using quendle::Transcript;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;
using styled_text::ColorSpec;
using styled_text::EffectFlags;
using styled_text::TextStyle;

// An image under test: a label for failure messages and a factory. A plain function pointer
// suffices because the factories capture nothing, and each call builds a new template from the
// options it is handed.
struct Image {
  const char* name;
  Template (*make)(TemplateOptions options);
};

// The tests below loop over both entries. The colour test picks its expectations by comparing the
// name with "pure", so renaming that entry would silently give it the default image's
// expectations.
const Image IMAGES[] = {
    {"default", [](TemplateOptions o) { return Template(std::move(o)); }},
    {"pure", [](TemplateOptions o) { return Template::pure(std::move(o)); }},
};

// The image as the native partials write it, and as the partials' bodies do.
std::vector<std::string> both_roads(const Image& image, TemplateOptions (*options)(), const Transcript& t) {
  // The order matters: the first rendering has to finish before the capture exists. The capture
  // then lives until the function returns, so only the second rendering runs with tracing on.
  // `options` is a function so that each template gets its own fresh set.
  std::vector<std::string> out;
  out.push_back(template_test::render(image.make(options()), t));
  const tracing::testing::Capture traced("quendle::svg=trace");
  out.push_back(template_test::render(image.make(options()), t));
  return out;
}

TemplateOptions defaults() { return {}; }

// Every token of every class attribute.
std::multiset<std::string> class_tokens(const std::string& svg) {
  // A multiset keeps repeats, so callers can count how often a class is written.
  std::multiset<std::string> out;
  static const std::regex attribute(R"re(class="([^"]*)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), attribute), end; it != end; ++it) {
    const std::string value = (*it)[1];
    std::size_t i = 0;
    while (i < value.size()) {
      // Without a further space, find gives npos and min makes that the end of the value. Runs of
      // spaces yield no empty tokens: for "a  b", i = 0 takes "a", i = 2 finds a space at once and
      // takes nothing, i = 3 takes "b" and i = 5 ends the loop.
      const std::size_t next = std::min(value.find(' ', i), value.size());
      if (next > i) out.insert(value.substr(i, next - i));
      i = next + 1;
    }
  }
  return out;
}

// The class names the style sheet's selectors name.
std::set<std::string> selector_classes(const std::string& svg) {
  std::set<std::string> out;
  const std::size_t begin = svg.find("<style>");
  const std::size_t end = svg.find("</style>");
  // An image without a style sheet gives an empty set, so a check that a selector is there fails
  // instead of reading past the text.
  if (begin == std::string::npos || end == std::string::npos) return out;
  const std::string css = svg.substr(begin, end - begin);
  // A dot after a digit is a number's.
  static const std::regex selector(R"re(\.([A-Za-z][A-Za-z0-9_-]*))re");
  for (std::sregex_iterator it(css.begin(), css.end(), selector), stop; it != stop; ++it) {
    const auto at = static_cast<std::size_t>(it->position());
    // The pattern wants a letter after the dot, so "1.5em" never matches. The test of `at` comes
    // first because css[at - 1] needs a character before the dot. The captured name goes in
    // without its dot.
    if (at == 0 || css[at - 1] < '0' || css[at - 1] > '9') out.insert((*it)[1]);
  }
  return out;
}

// The three colours stay unset, so whatever the image shows for the run comes from the effect
// alone.
TextStyle with_effect(EffectFlags effect) { return TextStyle{std::nullopt, std::nullopt, std::nullopt, effect}; }

// One interaction with one styled span: exactly the shape that read_back_style insists on.
Transcript one_run(const TextStyle& style) {
  return svg_test::transcript({{.input = "ls", .output = svg_test::styled({{"x", style}})}});
}

// The style of the run read back from the image.
std::optional<TextStyle> read_back_style(const std::string& svg) {
  xml::MemorySource source(svg);
  xml::BufferedReader reader(source);
  auto t = Transcript::from_svg(reader);
  // A failed parse, or any count other than one interaction with one span, gives nothing. The
  // sizes are checked before the indexing, and a run split in two on its way through the image
  // counts as a failure too.
  if (!t || t->interactions().size() != 1 || t->interactions()[0].output.spans().size() != 1) return std::nullopt;
  return t->interactions()[0].output.spans()[0].style;
}

std::string json_text(const TemplateOptions& options, const Transcript& t) {
  std::string out;
  quendle::svg::append_json_text(out, *options.render_data(t));
  return out;
}

// Follows each effect through the data's JSON, the class attributes, the style sheet and the
// reader. Every effect is rendered four times: two images, each by both roads.
TEST(StyleVocabulary, EachEffectIsSpeltAsTheTableSaysEverywhere) {
  for (const vocabulary::Effect& e : vocabulary::EFFECTS) {
    const std::string css_class(e.css_class);
    SCOPED_TRACE(css_class);
    const Transcript t = one_run(with_effect(e.effect));
    // Matches the compact spelling, with no space between the colon and the value.
    EXPECT_NE(json_text(TemplateOptions{}, t).find("\"" + std::string(e.key) + "\":true"), std::string::npos);
    for (const Image& image : IMAGES) {
      for (const std::string& svg : both_roads(image, defaults, t)) {
        SCOPED_TRACE(image.name);
        EXPECT_GE(class_tokens(svg).count(css_class), 1u);
        EXPECT_TRUE(selector_classes(svg).contains(css_class));
        const auto style = read_back_style(svg);
        // An assertion, not an expectation, because the next line dereferences the style. It ends
        // the whole test, leaving the remaining effects unchecked.
        ASSERT_TRUE(style);
        EXPECT_TRUE(style->effects.contains(e.effect)) << styled_text::debug_form(*style);
      }
    }
  }
}

// Each case states what either image should write for one style, since the two spell RGB colours
// differently. An empty class list or an empty declaration means that nothing is checked there.
TEST(StyleVocabulary, ColorsAreSpeltAsTheTableSaysEverywhere) {
  const std::string fg(vocabulary::FG_PREFIX);
  const std::string bg(vocabulary::BG_PREFIX);
  const ColorSpec rgb = ColorSpec::rgb(0xa7, 0x57, 0xff);
  struct Case {
    TextStyle style;
    std::vector<std::string> default_classes, pure_classes;  // of the run's text
    std::string default_style, pure_style;                   // a declaration of its style attribute
  };
  std::vector<Case> cases;
  for (std::uint8_t n = 0; n < 16; ++n) {
    const std::string i = std::to_string(n);
    // Pairing n with 15 - n covers all sixteen colours on both sides, and the two never coincide:
    // 0 goes with 15, 7 with 8. A mix-up of text and background would therefore show.
    cases.push_back({{ColorSpec::ansi(n), ColorSpec::ansi(15 - n), {}, {}},
                     {fg + i, bg + std::to_string(15 - n)},
                     {fg + i, bg + std::to_string(15 - n)},
                     "",
                     ""});
  }
  const std::string color(vocabulary::COLOR_PROPERTY), background(vocabulary::BACKGROUND_PROPERTY);
  const std::string fill(vocabulary::FILL_PROPERTY);
  // RGB colours have no numbered class. The default image is expected to put them in the style
  // attribute, while the pure one fills the text by a declaration but names the background in a
  // class ending in "#a757ff".
  cases.push_back({{rgb, rgb, {}, {}}, {}, {bg + "#a757ff"}, color + ": #a757ff;", fill + ": #a757ff;"});
  cases.push_back({{std::nullopt, rgb, {}, {}}, {}, {bg + "#a757ff"}, background + ": #a757ff;", ""});
  // Inversion without colours has nothing to swap, so both images mark the missing ones by classes
  // of their own. The reader must still report both colours as unset.
  cases.push_back({{std::nullopt, std::nullopt, {}, EffectFlags::INVERT},
                   {std::string(vocabulary::FG_NONE), std::string(vocabulary::BG_NONE)},
                   {std::string(vocabulary::FG_NONE), std::string(vocabulary::BG_NONE)},
                   "",
                   ""});
  // A dimmed run with a background takes an extra class in the default image, beside the numbered
  // one.
  cases.push_back({{std::nullopt, ColorSpec::ansi(4), {}, EffectFlags::DIMMED},
                   {std::string(vocabulary::DIMMED_BG), bg + "4"},
                   {bg + "4"},
                   "",
                   ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(styled_text::debug_form(c.style));
    const Transcript t = one_run(c.style);
    for (const Image& image : IMAGES) {
      // The name is a C string; comparing it directly with a literal would compare addresses.
      const bool pure = std::string_view(image.name) == "pure";
      for (const std::string& svg : both_roads(image, defaults, t)) {
        SCOPED_TRACE(image.name);
        const auto tokens = class_tokens(svg);
        const auto selectors = selector_classes(svg);
        for (const std::string& token : pure ? c.pure_classes : c.default_classes) {
          EXPECT_GE(tokens.count(token), 1u) << token;
          // Two kinds of class are looked for on the text only and need no selector: backgrounds
          // named by a hex colour, in either image, and every background class of the pure image.
          if (!token.starts_with(bg + "#") && !(pure && token.starts_with(bg))) {
            EXPECT_TRUE(selectors.contains(token)) << token;
          }
        }
        const std::string& declaration = pure ? c.pure_style : c.default_style;
        if (!declaration.empty()) {
          EXPECT_NE(svg.find(declaration), std::string::npos) << declaration;
        }
        const auto style = read_back_style(svg);
        ASSERT_TRUE(style);
        // Only the colours are compared here; the effects are the previous test's matter.
        EXPECT_EQ(style->fg, c.style.fg);
        EXPECT_EQ(style->bg, c.style.bg);
      }
    }
  }
}

// Every class the images write, and every class their style sheets style, is the table's; every
// class of the table but those of earlier images is written somewhere.
TEST(StyleVocabulary, ImagesSpellNoClassOutsideIt) {
  // The set works both ways: a written class must be in it, and the last loop demands that each of
  // its names was written. A name that no image writes any more must therefore stay out.
  std::set<std::string> known = {std::string(vocabulary::FG_NONE), std::string(vocabulary::BG_NONE),
                                 std::string(vocabulary::DIMMED_BG)};
  for (const vocabulary::Effect& e : vocabulary::EFFECTS) known.emplace(e.css_class);
  for (const std::string_view name :
       {vocabulary::CONTAINER, vocabulary::INPUT, vocabulary::INPUT_HIDDEN, vocabulary::PROMPT, vocabulary::OUTPUT,
        vocabulary::HARD_BREAK, vocabulary::LINE_NUMBERS}) {
    known.emplace(name);
  }
  for (const std::string_view name : vocabulary::LAYOUT_CLASSES) known.emplace(name);
  for (int n = 0; n < 16; ++n) {
    known.insert(std::string(vocabulary::FG_PREFIX) + std::to_string(n));
    known.insert(std::string(vocabulary::BG_PREFIX) + std::to_string(n));
  }
  // Hex backgrounds are too many to list, so they are recognised by form: the prefix, then a
  // colour that parses. As they are not in `known`, the last loop does not ask for any of them.
  const auto is_known = [&](const std::string& name) {
    return known.contains(name) || (name.starts_with(vocabulary::BG_PREFIX) &&
                                    styled_text::parse_hex_color(name.substr(vocabulary::BG_PREFIX.size())));
  };

  // The runs are chosen to bring out the conditional classes: every effect at once, inversion
  // without colours, dimming over a background. Together they form a single line of over 70
  // characters, which the wrap at 20 has to cut.
  std::vector<std::pair<std::string, TextStyle>> runs;
  const EffectFlags all = EffectFlags::BOLD | EffectFlags::DIMMED | EffectFlags::ITALIC | EffectFlags::UNDERLINE |
                          EffectFlags::BLINK | EffectFlags::INVERT | EffectFlags::HIDDEN | EffectFlags::STRIKETHROUGH;
  runs.push_back({"all", {ColorSpec::ansi(1), ColorSpec::rgb(1, 2, 3), {}, all}});
  runs.push_back({" inv", with_effect(EffectFlags::INVERT)});
  runs.push_back({" dim", {std::nullopt, ColorSpec::ansi(2), {}, EffectFlags::DIMMED}});
  runs.push_back({" a long line that the hard wrap cuts at its width, and further", {}});
  Transcript t = svg_test::transcript({{.input = "ls", .output = svg_test::styled(runs), .exit_status = 1},
                                       {.input = "hidden", .hidden = true, .output = svg_test::plain("a\nb")},
                                       {.input = "hidden too", .hidden = true, .output = svg_test::plain("c")}});
  const auto options = [] {
    TemplateOptions o;
    o.wrap = quendle::svg::HardBreakAt{20, "\xc2\xbb"};
    o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                        quendle::svg::ContinuedLineNumbers::with_mark("~")};
    o.window = quendle::svg::WindowOptions{"title"};
    o.scroll = quendle::svg::ScrollOptions{};
    o.scroll->max_height = 40;
    return o;
  };

  // Gathered over all four renderings, so a class may belong to one image alone. Selectors count
  // as well as attributes: the runs use only the numbered colours 1 and 2, and the other numbers
  // can come only from the style sheets.
  std::set<std::string> written;
  for (const Image& image : IMAGES) {
    // The plus turns the lambda into the plain function pointer that both_roads takes, which works
    // only while the lambda captures nothing.
    for (const std::string& svg : both_roads(image, +options, t)) {
      SCOPED_TRACE(image.name);
      for (const std::string& token : class_tokens(svg)) {
        EXPECT_TRUE(is_known(token)) << token;
        written.insert(token);
      }
      for (const std::string& name : selector_classes(svg)) {
        EXPECT_TRUE(is_known(name)) << name;
        written.insert(name);
      }
    }
  }
  for (const std::string& name : known) EXPECT_TRUE(written.contains(name)) << name;
}

// A style and its record of the data make the same style for the images.
TEST(StyleVocabulary, StylesAndTheirRecordsAgree) {
  const std::vector<TextStyle> styles = {
      {},
      with_effect(EffectFlags::BOLD | EffectFlags::BLINK | EffectFlags::HIDDEN),
      {ColorSpec::ansi(9), ColorSpec::indexed(9), {}, EffectFlags::INVERT},
      {ColorSpec::indexed(208), ColorSpec::rgb(255, 255, 255), ColorSpec::ansi(1), EffectFlags::STRIKETHROUGH},
      {ColorSpec::rgb(1, 2, 3), std::nullopt, {}, EffectFlags::DIMMED | EffectFlags::UNDERLINE | EffectFlags::ITALIC},
  };
  for (const TextStyle& style : styles) {
    SCOPED_TRACE(styled_text::debug_form(style));
    const vocabulary::SpanStyle from_style = vocabulary::span_style(style);
    const vocabulary::SpanStyle from_record = vocabulary::span_style(quendle::svg::detail::make_span(style, "x"));
    EXPECT_EQ(from_style.flags, vocabulary::flags_of(style.effects));
    EXPECT_EQ(from_style.flags, from_record.flags);
    EXPECT_EQ(from_style.styled, from_record.styled);
    // A style counts as styled when it has an effect, a foreground or a background. The third
    // colour does not count, and the empty first style is the case that must come out unstyled.
    EXPECT_EQ(from_style.styled, !(style.effects.is_empty() && !style.fg && !style.bg));
    EXPECT_EQ(vocabulary::style_key(from_style), vocabulary::style_key(from_record));
    EXPECT_EQ(vocabulary::style_key(style), vocabulary::style_key(from_style));
    // NO_KEY has to differ from every real style's key, the plain style's included.
    EXPECT_NE(vocabulary::style_key(style), vocabulary::NO_KEY);
  }
  // Basic and palette colours of one number are one colour to the images; an RGB one is another.
  EXPECT_EQ(vocabulary::style_key(vocabulary::span_style(TextStyle{ColorSpec::ansi(3)})),
            vocabulary::style_key(vocabulary::span_style(TextStyle{ColorSpec::indexed(3)})));
  // Both colours carry the number 3, so the key must also tell the kind of colour apart.
  EXPECT_NE(vocabulary::style_key(vocabulary::span_style(TextStyle{ColorSpec::indexed(3)})),
            vocabulary::style_key(vocabulary::span_style(TextStyle{ColorSpec::rgb(0, 0, 3)})));
}

}  // namespace
