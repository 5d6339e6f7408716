// The pure-SVG image: positions of every run, backgrounds, line numbers, hard breaks, hidden
// inputs and failures; well-formed, drawn by rsvg-convert, and lit like the default image in
// Chromium.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../fixture.hpp"
#include "quendle/svg/font/subset.hpp"
#include "quendle/svg/template/template.hpp"
#include "styled_text/styled_string.hpp"
#include "support.hpp"

namespace {

using quendle::Transcript;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;
using svg_test::Step;
using template_test::find;
using template_test::step;

std::string render_pure(const Transcript& t, TemplateOptions options = {}) {
  return template_test::render(Template::pure(std::move(options)), t);
}

// The content of the group with this start tag (groups inside it included).
std::string group(const std::string& svg, const std::string& start_tag) {
  const std::size_t at = svg.find(start_tag);
  if (at == std::string::npos) return "<none>";
  std::size_t depth = 0;
  for (std::size_t i = at; i < svg.size(); ++i) {
    if (svg.compare(i, 3, "<g ") == 0) ++depth;
    if (svg.compare(i, 4, "</g>") == 0 && --depth == 0)
      return svg.substr(at + start_tag.size(), i - at - start_tag.size());
  }
  return "<unclosed>";
}

const std::string crlf_text = "<text>\r\n</text>";

TEST(PureLayout, OneLineInputAndOutput) {
  const std::string svg = render_pure(svg_test::transcript({step("ls", "a")}));
  // Content 2 x 16.8 + 6 + 4 = 43.6; baseline offset (16.8 + 9) / 2 = 12.9; advance 8.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 63.6");
  EXPECT_EQ(find(svg, R"re(line-height: ([0-9.]*)px;)re"), "16.8");
  EXPECT_EQ(group(svg, R"re(<g class="input-bg">)re"), R"re(<rect x="0" y="0" width="100%" height="20.8" />)re");
  EXPECT_EQ(group(svg, R"re(<g class="container fg7">)re"),
            R"re(<g class="input"><g transform="translate(10 14.9)"><text class="prompt" textLength="8">$</text>)re"
            R"re(<text x="8" textLength="24"> ls</text>)re" +
                crlf_text + "</g></g>" +
                R"re(<g class="output"><g transform="translate(10 39.7)" clip-path="xywh(0 0 100% 16.8px)">)re"
                R"re(<text x="0">a</text>)re" +
                crlf_text + "</g></g>");
  EXPECT_EQ(svg.find("data-exit-status"), std::string::npos);
  EXPECT_EQ(svg.find("<g class=\"output-bg\">"), std::string::npos);
}

TEST(PureLayout, AdvanceWidth) {
  const Transcript t = svg_test::transcript({step("ls", "abc")});
  // A font's own advance is exact: no textLength anywhere.
  TemplateOptions font;
  font.font_embedder = std::make_unique<template_test::StubEmbedder>();
  std::string svg = render_pure(t, std::move(font));
  EXPECT_EQ(svg.find("textLength"), std::string::npos);
  // 14 * 1229 / 2048 = 8.4013671875; baseline (16.4 + 12.98828125 - 3.41796875) / 2.
  EXPECT_EQ(find(svg, R"re(<text x="([^"]*)"> ls</text>)re"), "8.4");
  EXPECT_EQ(find(svg, R"re(<g class="input"><g transform="translate\(10 ([^)]*)\)">)re"), "14.99");

  TemplateOptions half_em;
  half_em.advance_width = 0.5;
  svg = render_pure(t, std::move(half_em));
  EXPECT_EQ(find(svg, R"re(<text x="([^"]*)" textLength="[^"]*"> ls</text>)re"), "7");
  EXPECT_EQ(find(svg, R"re(<text x="0" textLength="([^"]*)">abc</text>)re"), "21");

  // With a font and the option, the option wins and runs are stretched to it.
  TemplateOptions both;
  both.advance_width = 0.5;
  both.font_embedder = std::make_unique<template_test::StubEmbedder>();
  svg = render_pure(t, std::move(both));
  EXPECT_EQ(find(svg, R"re(<text x="0" textLength="([^"]*)">abc</text>)re"), "21");
}

TEST(PureMarkup, RunsAndBackgrounds) {
  const std::string svg = render_pure(svg_test::transcript({step(
      "x", "\x1b[7mab\x1b[0m\x1b[48;2;16;32;48mc\x1b[0m\xe4\xb8\xad\x1b[1;31md\x1b[0m\x1b[44m\x1b[30me\x1b[0m")}));
  const std::string runs = group(svg, R"re(<g class="output">)re");
  // Inverted without colours: white background; classes read back as inverted.
  EXPECT_NE(runs.find(R"re(<text x="0" textLength="16" class="inv fg-none bg-none">ab</text>)re"), std::string::npos);
  EXPECT_NE(runs.find(R"re(<text x="16" class="bg#102030">c</text>)re"), std::string::npos);
  // The wide character takes two columns.
  EXPECT_NE(runs.find(R"re(<text x="24" textLength="16">)re"
                      "\xe4\xb8\xad"
                      "</text>"),
            std::string::npos);
  EXPECT_NE(runs.find(R"re(<text x="40" class="bold fg1">d</text>)re"), std::string::npos);
  EXPECT_NE(runs.find(R"re(<text x="48" class="fg0 bg4">e</text>)re"), std::string::npos);
  EXPECT_EQ(group(svg, R"re(<g class="output-bg">)re"),
            R"re(<rect x="10" y="26.8" width="16" height="16.8" class="fg7" />)re"
            R"re(<rect x="26" y="26.8" width="8" height="16.8" style="fill: #102030; stroke: #102030;" />)re"
            R"re(<rect x="58" y="26.8" width="8" height="16.8" class="fg4" />)re");
}

TEST(PureMarkup, HardBreaksAndLineNumbers) {
  TemplateOptions options;
  options.wrap = quendle::svg::HardBreakAt{3, "\xc2\xbb"};
  options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                            quendle::svg::ContinuedLineNumbers::with_mark("+")};
  const std::string svg = render_pure(svg_test::transcript({step("a", "abcdefg\n\nh")}), std::move(options));
  const std::string output = group(svg, R"re(<g class="output">)re");
  // Text starts after the line-number column; a wrapped piece ends with a hard-br line break.
  EXPECT_EQ(output.find(R"re(<g transform="translate(39 )re"), 0u);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 5);
  EXPECT_NE(output.find("abc</text><text class=\"hard-br\">\r\n</text></g>"), std::string::npos);
  EXPECT_NE(output.find("g</text>" + crlf_text + "</g>" + crlf_text + "<g transform"), std::string::npos);
  // The marks, 8 pixels right of the last column: 39 + 8 + 3 x 8.
  EXPECT_EQ(group(svg, R"re(<g class="container fg7 hard-br">)re"),
            "<text x=\"71\" y=\"39.7\">\xc2\xbb</text><text x=\"71\" y=\"56.5\">\xc2\xbb</text>");
  // The input's number, then one for each line, the continued mark for the pieces after a break.
  EXPECT_EQ(std::regex_replace(group(svg, R"re(<g class="container fg7 line-numbers">)re"), std::regex(">\\s+<"), "><"),
            "\r\n<text x=\"32\" y=\"14.9\">1</text><text x=\"32\" y=\"39.7\">2</text>"
            "<text x=\"35\" y=\"56.5\">+</text><text x=\"35\" y=\"73.3\">+</text>"
            "<text x=\"32\" y=\"90.1\">3</text><text x=\"32\" y=\"106.9\">4</text>");
  EXPECT_NE(svg.find(".hard-br { font-weight: bold; fill-opacity: 0.6; user-select: none; }"), std::string::npos);
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 749 130.8");
}

// The line-number column holds three digits; each digit of the largest number shown beyond that
// widens it (and the image) by an advance. The largest number is counted as each scope numbers, the
// pieces after a hard break not counted when they show the continued mark.
TEST(PureMarkup, LineNumberColumnForTheLargestNumber) {
  using quendle::svg::ContinuedLineNumbers;
  using quendle::svg::LineNumberingScope;
  const auto lines = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "x\n";
    return out;
  };
  struct Case {
    const char* name;
    LineNumberingScope scope;
    ContinuedLineNumbers continued;
    std::vector<Step> steps;
    std::string x;  // of the numbers, 10 + the column's width
  };
  const auto steps = [](std::vector<Step> s) { return s; };
  Case cases[] = {
      {"999 lines", LineNumberingScope::EachOutput, {}, steps({step("a", lines(999))}), "32"},
      {"1000 lines", LineNumberingScope::EachOutput, {}, steps({step("a", lines(1000))}), "40"},
      {"each output counts from 1",
       LineNumberingScope::EachOutput,
       {},
       steps({step("a", lines(600)), step("b", lines(600))}),
       "32"},
      {"outputs in one sequence",
       LineNumberingScope::ContinuousOutputs,
       {},
       steps({step("a", lines(600)), step("b", lines(400))}),
       "40"},
      {"inputs counted too", LineNumberingScope::Continuous, {}, steps({step("a", lines(998)), step("b", "")}), "40"},
      {"hidden inputs are not counted",
       LineNumberingScope::Continuous,
       {},
       steps({[&] {
                Step s = step("a", lines(998));
                s.hidden = true;
                return s;
              }(),
              step("b", "")}),
       "32"},
      {"10000 lines", LineNumberingScope::EachOutput, {}, steps({step("a", lines(10000))}), "48"},
      // 901 lines in 1000 pieces: 901 numbers with a continued mark, 1000 without.
      {"continued mark", LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("+"),
       steps({step("a", lines(900) + std::string(10000, 'y'))}), "32"},
      {"continued numbers", LineNumberingScope::EachOutput, ContinuedLineNumbers::inherit(),
       steps({step("a", lines(900) + std::string(10000, 'y'))}), "40"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateOptions options;
    options.wrap = quendle::svg::HardBreakAt{100, "\xc2\xbb"};
    options.line_numbers = quendle::svg::LineNumberingOptions{c.scope, c.continued};
    const std::string svg = render_pure(svg_test::transcript(std::move(c.steps)), std::move(options));
    EXPECT_EQ(find(svg, R"re(<g class="container fg7 line-numbers">\s*<text x="([0-9.]*)")re"), c.x);
    const int column = std::stoi(c.x) - 10;
    EXPECT_EQ(find(svg, R"re(<g class="output"><g transform="translate\(([0-9.]*) )re"),
              std::to_string(10 + column + 7));
    EXPECT_EQ(find(svg, R"re(<svg viewBox="0 0 ([0-9.]*) )re"), std::to_string(720 + column + 7));
  }
}

// In Chromium the numbers stand inside the image and clear of the text, in both images, however many
// digits the largest has.
TEST(LineNumbersInChromium, ClearOfTheTextAndInsideTheImage) {
  const std::string default_extent =
      "let left = Infinity, right = 0, text = Infinity;"
      "for (const block of document.querySelectorAll('.output')) {"
      "  const range = document.createRange(); range.selectNodeContents(block.querySelector('pre.line-numbers'));"
      "  const r = range.getBoundingClientRect(); left = Math.min(left, r.left); right = Math.max(right, r.right);"
      "  text = Math.min(text, block.querySelector('pre:not(.line-numbers)').getBoundingClientRect().left);"
      "}"
      "return [left, right, text].join(' ');";
  const std::string pure_extent =
      "let left = Infinity, right = 0;"
      "for (const t of document.querySelectorAll('g.line-numbers text')) {"
      "  const r = t.getBoundingClientRect(); left = Math.min(left, r.left); right = Math.max(right, r.right);"
      "}"
      "const text = document.querySelector('g.output text').getBoundingClientRect().left;"
      "return [left, right, text].join(' ');";
  for (const int n : {999, 1000, 10000}) {
    std::string output;
    for (int i = 0; i < n; ++i) output += "x\n";
    const Transcript t = svg_test::transcript({step("seq", output)});
    for (const bool pure : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (pure ? " lines, pure image" : " lines, default image"));
      TemplateOptions options;
      options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::EachOutput, {}};
      const std::string svg =
          pure ? render_pure(t, std::move(options)) : template_test::render(Template(std::move(options)), t);
      const auto seen = template_test::chromium_evaluate(svg, pure ? pure_extent : default_extent);
      ASSERT_TRUE(seen);
      double left = 0, right = 0, text = 0;
      std::istringstream(*seen) >> left >> right >> text;
      EXPECT_GE(left, 1) << *seen;
      EXPECT_LE(right + 3, text) << *seen;
    }
  }
}

TEST(PureMarkup, HiddenInputsAndFailures) {
  Step hidden = step("secret", "1");
  hidden.hidden = true;
  const std::string svg =
      render_pure(svg_test::transcript({step("false", "", 1), std::move(hidden), step("ok", "2", 0)}));
  const std::string text = group(svg, R"re(<g class="container fg7">)re");
  EXPECT_NE(text.find(R"re(<g class="input input-failure"><g transform="translate(10 14.9)">)re"), std::string::npos);
  // A hidden input is written where it stands, without advancing; its output follows directly.
  EXPECT_NE(text.find(R"re(<g class="input input-hidden"><g transform="translate(10 39.7)"><text class="prompt")re"),
            std::string::npos);
  EXPECT_NE(text.find(R"re(<g class="output"><g transform="translate(10 39.7)")re"), std::string::npos);
  // The separator in the middle of the margin before the hidden input's output... only after the first.
  EXPECT_NE(text.find(R"re(<line class="output-sep" x1="0" y1="24.8" x2="100%" y2="24.8" />)re"), std::string::npos);
  EXPECT_EQ(
      group(svg, R"re(<g class="input-bg">)re"),
      R"re(<rect x="0" y="0" width="100%" height="20.8" class="input-failure"><title>This command exited with non-zero code</title></rect>)re"
      R"re(<rect x="0" y="0" width="2" height="20.8" class="input-failure-hl" />)re"
      R"re(<rect x="100%" y="0" width="2" height="20.8" transform="translate(-2, 0)" class="input-failure-hl" />)re"
      R"re(<rect x="0" y="49.6" width="100%" height="20.8" />)re");
  EXPECT_EQ(svg.find("data-exit-status"), std::string::npos);
  EXPECT_NE(svg.find(".input-failure-hl { fill: #ff0041; fill-opacity: 1; }"), std::string::npos);
}

TEST(PureMarkup, EmptyTranscriptAndLines) {
  std::string svg = render_pure(Transcript{});
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 20");
  EXPECT_EQ(group(svg, R"re(<g class="container fg7">)re"), "");
  svg = render_pure(svg_test::transcript({step("x", "a\n\nb")}));
  EXPECT_NE(group(svg, R"re(<g class="output">)re").find("</g>" + crlf_text + "<g transform"), std::string::npos);
}

// An empty input is one empty line holding the prompt, as in the console, and is measured so.
TEST(PureMarkup, EmptyInputTakesOneLine) {
  using quendle::svg::ContinuedLineNumbers;
  using quendle::svg::LineNumberingOptions;
  using quendle::svg::LineNumberingScope;
  const Transcript t = svg_test::transcript({step("", "one\ntwo\nthree")});
  std::string svg = render_pure(t);
  // 4 lines, one margin, one input's padding.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 97.2");
  EXPECT_EQ(group(svg, R"re(<g class="input-bg">)re"), R"re(<rect x="0" y="0" width="100%" height="20.8" />)re");
  const std::string first_line =
      R"re(<text class="prompt" textLength="8">$</text><text x="8" textLength="8"> </text>)re" + crlf_text + "</g></g>";
  EXPECT_EQ(group(svg, R"re(<g class="container fg7">)re")
                .find(R"re(<g class="input"><g transform="translate(10 14.9)">)re" + first_line +
                      R"re(<g class="output"><g transform="translate(10 39.7)")re"),
            0u);

  const auto numbers = [&](LineNumberingScope scope) {
    TemplateOptions options;
    options.line_numbers = LineNumberingOptions{scope, ContinuedLineNumbers::inherit()};
    return std::regex_replace(
        group(render_pure(t, std::move(options)), R"re(<g class="container fg7 line-numbers">)re"), std::regex("\\s+<"),
        "<");
  };
  EXPECT_EQ(numbers(LineNumberingScope::Continuous),
            R"re(<text x="32" y="14.9">1</text><text x="32" y="39.7">2</text><text x="32" y="56.5">3</text>)re"
            R"re(<text x="32" y="73.3">4</text>)re");
  EXPECT_EQ(numbers(LineNumberingScope::EachOutput),
            R"re(<text x="32" y="39.7">1</text><text x="32" y="56.5">2</text><text x="32" y="73.3">3</text>)re");

  // Hidden, it keeps its prompt for the reader but takes no room.
  Step hidden = step("", "out");
  hidden.hidden = true;
  svg = render_pure(svg_test::transcript({std::move(hidden)}));
  EXPECT_EQ(group(svg, R"re(<g class="input-bg">)re"), "");
  EXPECT_NE(svg.find(R"re(<g class="input input-hidden"><g transform="translate(10 12.9)">)re" + first_line),
            std::string::npos);
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 36.8");
}

// A prompt-less input is drawn with an empty prompt instead of failing the rendering.
TEST(PureMarkup, InputWithoutPrompt) {
  Step s = step("ls", "a");
  s.prompt = std::nullopt;
  const std::string svg = render_pure(svg_test::transcript({std::move(s)}));
  EXPECT_NE(svg.find(R"re(<text class="prompt" textLength="0"></text><text x="0" textLength="24"> ls</text>)re"),
            std::string::npos);
}

TEST(PureEscaping, UserText) {
  Step s = step("a<b & \"c\"\nd>e", "x<y\x1b[1m&z\x1b[0m");
  s.prompt = "<$>";
  TemplateOptions options;
  options.window = quendle::svg::WindowOptions{"<t&>"};
  options.wrap = quendle::svg::HardBreakAt{1, "<"};
  const std::string svg = render_pure(svg_test::transcript({std::move(s)}), std::move(options));
  EXPECT_NE(svg.find(R"re(<text class="prompt" textLength="24">&lt;$&gt;</text>)re"), std::string::npos);
  EXPECT_NE(svg.find(R"re(> a&lt;b &amp; &quot;c&quot;</text>)re"), std::string::npos);
  EXPECT_NE(svg.find(R"re(>d&gt;e</text>)re"), std::string::npos);
  EXPECT_NE(svg.find(R"re(>&lt;</text>)re"), std::string::npos);
  EXPECT_NE(svg.find(R"re(class="bold">&amp;</text>)re"), std::string::npos);
  EXPECT_NE(svg.find(">&lt;t&amp;&gt;</text>"), std::string::npos);
}

TEST(PureStyles, Values) {
  TemplateOptions options;
  options.dim_opacity = 0.7;
  options.blink = quendle::svg::BlinkOptions{1.0, 1.0};
  const std::string svg = render_pure(svg_test::transcript({step("a", "b")}), std::move(options));
  EXPECT_NE(svg.find(".dimmed { fill-opacity: 0.7; }"), std::string::npos);
  EXPECT_NE(svg.find("100% { fill-opacity: 1.0; stroke-opacity: 1.0; }"), std::string::npos);
  EXPECT_NE(svg.find(".blink { animation: 2s steps(2, jump-none) 0s infinite blink; }"), std::string::npos);
  EXPECT_NE(svg.find(".fg0,.inv.fg-none { fill: #1c1c1c; } .output-bg .fg0 { stroke: #1c1c1c; }"), std::string::npos);
  EXPECT_NE(svg.find(".fg15 { fill: #f3f3f3; } .output-bg .fg15 { stroke: #f3f3f3; }"), std::string::npos);
  EXPECT_EQ(svg.find(".bg1"), std::string::npos);
}

const Transcript& sample() {
  static const Transcript t =
      svg_test::transcript({step("ls -l", "\x1b[32mtotal 4\x1b[0m\n-rw-r--r-- 1 user  42 \x1b[44mfile.txt\x1b[0m"),
                            step("echo done", "done")});
  return t;
}

// rsvg-convert knows no HTML: it draws the pure image, glyphs in every text row.
TEST(PureInViewers, RsvgDrawsTheText) {
  const std::string svg = render_pure(sample());
  const auto image = template_test::rsvg_render(svg);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 720u);
  const std::uint32_t background = image->pixel(715, 73);
  for (double top : {12.0, 36.8, 53.6, 78.4, 103.2}) {
    EXPECT_GT(image->lit(static_cast<std::size_t>(top) + 3, static_cast<std::size_t>(top) + 14, background), 100u)
        << "row at " << top;
  }
  EXPECT_EQ(image->lit(71, 76, background), 0u);
}

// Underlined and struck runs look so in rsvg (and in Chromium) too: their pixels are not those of plain
// text, and underlined and struck ones differ from each other.
TEST(PureInViewers, DecorationsInRsvgAndChromium) {
  const auto image_of = [](const std::string& sgr, bool rsvg) {
    const std::string svg = render_pure(svg_test::transcript({step("x", sgr + "decorated text\x1b[0m")}));
    auto image = rsvg ? template_test::rsvg_render(svg) : template_test::chromium_screenshot(svg, 720, 64);
    EXPECT_TRUE(image);
    return image ? image->rgba : std::vector<std::uint8_t>{};
  };
  for (const bool rsvg : {true, false}) {
    SCOPED_TRACE(rsvg ? "rsvg" : "chromium");
    const auto plain = image_of("", rsvg);
    const auto underlined = image_of("\x1b[4m", rsvg);
    const auto struck = image_of("\x1b[9m", rsvg);
    const auto both = image_of("\x1b[4;9m", rsvg);
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(underlined, plain);
    EXPECT_NE(struck, plain);
    EXPECT_NE(struck, underlined);
    EXPECT_NE(both, underlined);
    EXPECT_NE(both, struck);
  }
}

// Both images of one transcript light the same rows in Chromium.
TEST(PureInViewers, ChromiumMatchesTheDefaultImage) {
  const auto pure = template_test::chromium_screenshot(render_pure(sample()), 720, 130);
  const auto html =
      template_test::chromium_screenshot(template_test::render(Template(TemplateOptions{}), sample()), 720, 130);
  ASSERT_TRUE(pure && html);
  const std::uint32_t background = html->pixel(715, 73);
  // Glyphs in the same text rows (their edges differ by a pixel or two: the pure image places its
  // baseline by a rule of thumb, the HTML one by the font)...
  for (double top : {12.0, 36.8, 53.6, 78.4, 103.2}) {
    const auto y0 = static_cast<std::size_t>(top) + 3, y1 = static_cast<std::size_t>(top) + 14;
    EXPECT_GT(pure->lit(y0, y1, background), 100u) << "pure, row at " << top;
    EXPECT_GT(html->lit(y0, y1, background), 100u) << "default, row at " << top;
  }
  // ...and nothing in the margin between the first output and the second input.
  EXPECT_EQ(pure->lit(71, 76, background), 0u);
  EXPECT_EQ(html->lit(71, 76, background), 0u);
}

// The prompt of an empty input stands on a line of its own, so the last line of the console is
// still inside the image; nothing is drawn below it.
TEST(PureInViewers, EmptyInputKeepsTheLastLineInBothImages) {
  const Transcript t = svg_test::transcript({step("", "one\ntwo\nthree")});
  for (const bool pure : {false, true}) {
    SCOPED_TRACE(pure ? "pure image" : "default image");
    const std::string svg = pure ? render_pure(t) : template_test::render(Template(TemplateOptions{}), t);
    const auto image = template_test::chromium_screenshot(svg, 720, 98);
    ASSERT_TRUE(image);
    const std::uint32_t background = image->pixel(700, 50);
    // The prompt, then the three output lines, the last at 10 + 20.8 + 6 + 2 x 16.8.
    for (double top : {12.0, 36.8, 53.6, 70.4}) {
      EXPECT_GT(image->lit(static_cast<std::size_t>(top) + 3, static_cast<std::size_t>(top) + 14, background), 30u)
          << "row at " << top;
    }
    EXPECT_EQ(image->lit(87, 92, background), 0u);
  }
}

// The user's style sheet is CSS, which may hold "&" (nesting), "<" (in strings) or control
// characters: written escaped, the image stays well-formed, and its readers decode the
// references before the CSS is read.
TEST(UserStyles, EscapedInBothImages) {
  const Transcript t = svg_test::transcript({step("ls", "out text")});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".output { & span { color: red; } }", ".output { &amp; span { color: red; } }"},
      {".x::before { content: \"<\"; }", ".x::before { content: &quot;&lt;&quot;; }"},
      {"a\x07", "a&#x2407;"},
  };
  for (const auto& [css, written] : cases) {
    for (const bool pure : {false, true}) {
      SCOPED_TRACE(css + (pure ? " (pure image)" : " (default image)"));
      TemplateOptions options;
      options.additional_styles = css;
      // render() checks every image with xmllint.
      const std::string svg =
          pure ? render_pure(t, std::move(options)) : template_test::render(Template(std::move(options)), t);
      EXPECT_NE(svg.find("<style>\r\n\r\n" + written + "\r\n"), std::string::npos);
    }
  }

  // A rule with a child combinator still applies: the output text turns red.
  const auto red_pixels = [](const template_test::Image& image, std::size_t y0, std::size_t y1) {
    std::size_t n = 0;
    for (std::size_t y = y0; y < y1; ++y) {
      for (std::size_t x = 0; x < image.width; ++x) {
        const std::uint32_t p = image.pixel(x, y);
        if ((p >> 24) > 150 && ((p >> 16) & 0xff) < 90 && ((p >> 8) & 0xff) < 90) ++n;
      }
    }
    return n;
  };
  for (const bool pure : {false, true}) {
    SCOPED_TRACE(pure ? "pure image" : "default image");
    TemplateOptions options;
    options.additional_styles = pure ? ".output > g > text { fill: #f00; }" : ".output > pre { color: #f00; }";
    const std::string svg =
        pure ? render_pure(t, std::move(options)) : template_test::render(Template(std::move(options)), t);
    const auto image = template_test::chromium_screenshot(svg, 720, 64);
    ASSERT_TRUE(image);
    // The output line at 10 + 20.8 + 6; the input above it keeps its colour.
    EXPECT_GT(red_pixels(*image, 39, 51), 50u);
    EXPECT_EQ(red_pixels(*image, 13, 27), 0u);
  }
}

}  // namespace

namespace {

std::unique_ptr<quendle::svg::FontEmbedder> dejavu_mono() {
  const auto load = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto face = quendle::svg::FontFace::create(bytes);
    EXPECT_TRUE(face) << path;
    return std::move(*face);
  };
  auto subsetter =
      quendle::svg::FontSubsetter::from_faces(load("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                              load("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"));
  EXPECT_TRUE(subsetter);
  return std::make_unique<quendle::svg::BoxedErrorEmbedder<quendle::svg::FontSubsetter>>(std::move(*subsetter));
}

std::unique_ptr<quendle::svg::FontEmbedder> dejavu_mono();

// Pixels of one picture (RGBA rows `width` pixels wide) that no pixel of the other in the same row, at
// most a pixel to the side, roughly matches: a glyph placed a fraction of a pixel apart (positions are
// written to two digits; Chromium starts the text after a tab's span at a whole pixel) shades its
// edges differently, one a column away does not.
std::size_t differing_beyond_a_pixel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                     std::size_t width) {
  const auto close = [&](std::size_t i, std::size_t j) {
    int diff = 0;
    for (std::size_t k = 0; k < 4; ++k) diff += std::abs(int(a[i + k]) - int(b[j + k]));
    return diff <= 192;
  };
  std::size_t differing = 0;
  for (std::size_t p = 0; p < a.size() / 4; ++p) {
    const std::size_t x = p % width;
    bool matched = close(p * 4, p * 4);
    if (!matched && x > 0) matched = close(p * 4, (p - 1) * 4);
    if (!matched && x + 1 < width) matched = close(p * 4, (p + 1) * 4);
    if (!matched) ++differing;
  }
  return differing;
}

// A tab stops at the next multiple of 8 columns from the start of its line (of the piece after a hard
// break) in both images, styled or not, in outputs and inputs: each image of a text with tabs looks like
// the image of the same text with the blanks the tabs stand for, in Chromium for the default image and
// in rsvg-convert for the pure one (with a font embedded, whose advance rsvg-convert uses too).
TEST(Tabs, LookLikeTheBlanksTheyStandFor) {
  const struct {
    const char* name;
    std::string input, tabs, input_blanks, blanks;
    std::size_t wrap = 80;
  } cases[] = {
      {"plain", "x", "a\tb", "x", "a       b"},
      {"styled, in the middle of a line", "x", "xy\x1b[31mab\tc\x1b[0m|\n\x1b[1mu\t\x1b[0m\tv", "x",
       "xy\x1b[31mab    c\x1b[0m|\n\x1b[1mu       \x1b[0m        v"},
      {"on backgrounds, dimmed, several", "x", "\x1b[44ma\t\tb\x1b[2m\tc\x1b[0m\x1b[7m\td\x1b[0m", "x",
       "\x1b[44ma               b\x1b[2m       c\x1b[0m\x1b[7m       d\x1b[0m"},
      // The hard wrap counts a tab no column (and a blank one): both texts are cut after 10 characters.
      {"after a hard break", "x", "0123456789\x1b[32mab\tc\x1b[0m", "x", "0123456789\x1b[32mab      c\x1b[0m", 10},
      {"in inputs, the prompt counted", "ls\tdir\n\tnext", "", "ls    dir\n        next", ""},
  };
  for (const auto& c : cases) {
    for (const bool pure : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pure ? " (pure image, rsvg)" : " (default image, Chromium)"));
      std::vector<std::uint8_t> pixels[2];
      for (const bool with_tabs : {true, false}) {
        TemplateOptions options;
        options.wrap = quendle::svg::HardBreakAt{*quendle::svg::NonZero<std::size_t>::create(c.wrap), "\xc2\xbb"};
        if (pure) options.font_embedder = dejavu_mono();
        const Transcript t =
            svg_test::transcript({step(with_tabs ? c.input : c.input_blanks, with_tabs ? c.tabs : c.blanks)});
        const std::string svg =
            pure ? render_pure(t, std::move(options)) : template_test::render(Template(std::move(options)), t);
        const auto image = pure ? template_test::rsvg_render(svg) : template_test::chromium_screenshot(svg, 720, 140);
        ASSERT_TRUE(image);
        pixels[with_tabs ? 0 : 1] = image->rgba;
      }
      ASSERT_EQ(pixels[0].size(), pixels[1].size());
      EXPECT_EQ(differing_beyond_a_pixel(pixels[0], pixels[1], 720), 0u);
    }
  }
}

// A real font, subset and embedded: both images take their line height from it, the pure one its
// advance too, and Chromium draws the text in it.
TEST(EmbeddedFont, DejaVuSansMonoInBothImages) {
  for (const bool pure : {false, true}) {
    TemplateOptions options;
    options.font_embedder = dejavu_mono();
    const Template tpl = pure ? Template::pure(std::move(options)) : Template(std::move(options));
    const std::string svg = template_test::render(tpl, sample());
    EXPECT_NE(svg.find("@font-face {\r\n  font-family: \"DejaVu Sans Mono\";\r\n  src: url(\"data:font/woff2;base64,"),
              std::string::npos);
    EXPECT_NE(svg.find("font-weight: bold;\r\n}"), std::string::npos);
    // 14 * (ascent - descent) / units per em, to one digit.
    EXPECT_EQ(find(svg, R"re(line-height: ([0-9.]*)px;)re"), "16.3");
    if (pure) {
      EXPECT_EQ(svg.find("textLength"), std::string::npos);
    }
    const auto image = template_test::chromium_screenshot(svg, 720, 125);
    ASSERT_TRUE(image);
    const std::uint32_t background = image->pixel(715, 71);
    EXPECT_GT(image->lit(15, 26, background), 100u) << (pure ? "pure" : "default");
  }
}

}  // namespace
