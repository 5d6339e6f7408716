// The default image: its layout numbers, the markup the snapshot reader reads back, escaping, the
// style sheet, and how it looks in Chromium. Every image is checked with xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <json/parse.hpp>
#include <json/writer.hpp>
#include <tracing/testing.hpp>
#include <tracing/tracing.hpp>

#include "../fixture.hpp"
#include "quendle/svg/data/data.hpp"
#include "quendle/svg/template/template.hpp"
#include "styled_text/styled_string.hpp"
#include "support.hpp"
#include "svg/template/embedded_templates.hpp"

namespace {

using Json = json::Value;
using quendle::Transcript;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;
using svg_test::Step;
using template_test::find;
using template_test::render;
using template_test::render_with_partials;
using template_test::step;

// Renders with the default template. The options are taken by value and moved into the template,
// as they may own a font embedder; a test that renders twice builds them twice.
std::string render_default(const Transcript& t, TemplateOptions options = {}) {
  return render(Template(std::move(options)), t);
}

// Counts matches that overlap as well, because the search goes on one byte after the last match:
// "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The content of the output blocks' text <pre> (the second <pre> when there are line numbers).
std::vector<std::string> output_pres(const std::string& svg) {
  // In these patterns `[^]` matches any character, line breaks included, and `*?` stops at the
  // first closing tag. Text is escaped in the markup, so an output cannot contain a closing tag of
  // its own. A block written with a style attribute does not match and is left out of the result.
  std::vector<std::string> out;
  // The blocks hold nothing but their <pre>s: the snapshot reader takes every text inside them.
  const std::regex block(
      R"re(<div class="output">(?:<pre class="line-numbers">[^]*?</pre>)?<pre>([^]*?)</pre></div>)re");
  // The iterator keeps a pointer to the regex, so the regex has to be a named object that outlives
  // the loop.
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), block); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Collects the number columns of inputs and outputs alike, in document order.
std::vector<std::string> line_number_pres(const std::string& svg) {
  std::vector<std::string> out;
  const std::regex pre(R"re(<pre class="line-numbers">([^]*?)</pre>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pre); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

TEST(EmbeddedTexts, CrLfLineBreaksOnly) {
  // Both directions are checked, so neither a lone LF nor a lone CR gets through. Expected markup
  // further down spells line breaks as CR LF and would stop matching if the templates' line breaks
  // changed.
  for (std::string_view text : {quendle::svg::embedded::helpers_partial(), quendle::svg::embedded::default_template(),
                                quendle::svg::embedded::pure_template()}) {
    ASSERT_FALSE(text.empty());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
      }
      if (text[i] == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
      }
    }
  }
}

// The program loads the compiled forms built into the library: each is its text's compiled form
// (which renders as the text does, support/handlebars tests it), and loads back to itself.
TEST(EmbeddedTexts, CompiledFormsAreTheTextsCompiled) {
  namespace embedded = quendle::svg::embedded;
  const std::pair<std::string_view, std::string_view> texts[] = {
      {embedded::helpers_partial(), embedded::compiled_helpers_partial()},
      {embedded::default_template(), embedded::compiled_default_template()},
      {embedded::pure_template(), embedded::compiled_pure_template()},
  };
  // The forms are compared inside EXPECT_TRUE, so a mismatch prints the short message and not two
  // whole serialized templates. A changed template text without a rebuilt compiled form fails
  // here.
  for (const auto& [text, compiled] : texts) {
    auto from_text = handlebars::Template::compile(text);
    ASSERT_TRUE(from_text) << from_text.error().message();
    EXPECT_TRUE(from_text->serialize() == compiled) << "the built-in compiled form is stale";
    auto loaded = handlebars::Template::load(compiled);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_TRUE(loaded->serialize() == compiled);
  }
}

TEST(LayoutConstants, TheEight) {
  // Layout numbers in the tests below are worked out from these values, so changing one of them
  // changes many expected strings.
  const quendle::svg::LayoutConstants expected = {
      {"BLOCK_MARGIN", 6},         {"USER_INPUT_PADDING", 2}, {"WINDOW_PADDING", 10}, {"FONT_SIZE", 14},
      {"WINDOW_FRAME_HEIGHT", 22}, {"LN_WIDTH", 22},          {"LN_PADDING", 7},      {"SCROLLBAR_RIGHT_OFFSET", 7},
  };
  EXPECT_EQ(quendle::svg::layout_constants(), expected);
  EXPECT_EQ(Template(TemplateOptions{}).constants(), expected);
  // A custom template gets no constants at all, not the default ones.
  EXPECT_TRUE(Template::custom(*Template::compile("x"), TemplateOptions{}).constants().empty());
}

TEST(DefaultLayout, OneInteraction) {
  const std::string svg = render_default(svg_test::transcript({step("ls", "a\nb")}));
  // 3 lines of 16.8, one margin of 6 between the blocks, the input's padding of 2 above and below.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 80.4");
  // Without line numbers the width is the plain 720.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="[^"]*" width="([^"]*)")re"), "720");
  // The image is the content plus the window padding of 10 above and below: 60.4 + 20 = 80.4.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="[^"]*" width="[^"]*" height="([^"]*)")re"), "80.4");
  // The HTML gets the content height alone, without the window padding.
  EXPECT_EQ(find(svg, R"re(<foreignObject width="720" height="([^"]*)")re"), "60.4");
  // The inner svg starts below the top padding and clips what overflows. Without scrolling its
  // view box is as high as the content.
  EXPECT_EQ(
      find(svg, R"re(<svg x="0" y="10" width="720" height="([^"]*)" viewBox="0 0 720 60.4" overflow="hidden">)re"),
      "60.4");
  // 16.8 is the font size of 14 times 1.2.
  EXPECT_EQ(find(svg, R"re(line-height: ([0-9.]*)px;)re"), "16.8");
  EXPECT_EQ(find(svg, R"re(<text x="10" y="([^"]*)")re"), "16.8");
  // A failure prints the first 80 bytes, not the whole image.
  EXPECT_TRUE(svg.starts_with("<!-- Created with quendle v")) << svg.substr(0, 80);
}

TEST(DefaultLayout, WindowFrameAndLineNumbers) {
  const Transcript t = svg_test::transcript({step("ls", "a\nb")});
  TemplateOptions framed;
  // The title holds markup characters, so this also shows that it is escaped.
  framed.window = quendle::svg::WindowOptions{"My & <title>"};
  std::string svg = render_default(t, std::move(framed));
  // The frame is put above the origin: the view box starts at -22 and grows from 80.4 to 102.4,
  // while the content stays at y 10 as it does without a frame.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 -22 720 102.4");
  EXPECT_EQ(find(svg, R"re(<svg x="0" y="([^"]*)")re"), "10");
  EXPECT_NE(svg.find(R"re(<rect width="100%" height="100%" y="-22" rx="4.5")re"), std::string::npos);
  EXPECT_EQ(count(svg, "<circle "), 3u);
  EXPECT_NE(svg.find(">My &amp; &lt;title&gt;</text>"), std::string::npos);

  // An empty title still asks for a frame: the circles are drawn and just the centred text is left
  // out.
  TemplateOptions untitled;
  untitled.window = quendle::svg::WindowOptions{""};
  svg = render_default(t, std::move(untitled));
  EXPECT_EQ(count(svg, "<circle "), 3u);
  EXPECT_EQ(svg.find("text-anchor: middle"), std::string::npos);

  TemplateOptions numbered;
  numbered.line_numbers = quendle::svg::LineNumberingOptions{};
  svg = render_default(t, std::move(numbered));
  // The number column adds its width and padding: 720 + 22 + 7 = 749. The height does not change.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 749 80.4");
  EXPECT_EQ(find(svg, R"re(<foreignObject width="([^"]*)")re"), "749");
}

// Each height is lines x 16.8, plus 6 for each margin between blocks, plus 4 for each shown input
// (2 above and 2 below).
TEST(DefaultLayout, ContentHeight) {
  const auto hidden = [](std::string input, std::string output) {
    Step s = step(std::move(input), std::move(output));
    s.hidden = true;
    return s;
  };
  struct Row {
    std::vector<Step> steps;
    std::string content_height;
    const char* what;
  };
  std::vector<Row> rows;
  // 8 x 16.8 + 3 x 6 + 2 x 4 = 134.4 + 18 + 8 = 160.4.
  rows.push_back({{step("a", "1\n2\n3"), step("b", "4\n5\n6")}, "160.4", "8 lines, 3 margins, 2 paddings"});
  // 7 lines, 2 margins, 1 padding.
  rows.push_back(
      {{step("a", "1\n2\n3"), hidden("b", "4\n5\n6")}, "133.6", "a hidden input adds no line, margin or padding"});
  // 3 lines, 2 margins, 2 paddings.
  rows.push_back({{step("a", ""), step("b", "1")}, "70.4", "an empty output adds no margin"});
  // Two input lines and one output line: 3 x 16.8 + 6 + 4 = 60.4.
  rows.push_back({{step("two\nlines", "x")}, "60.4", "input lines count"});
  // 4 lines, 1 margin, 1 padding: the console shows the prompt of an empty input on a line of its own.
  rows.push_back({{step("", "1\n2\n3")}, "77.2", "an empty input takes one line"});
  // The hidden input takes no room, so what remains is the single output line.
  rows.push_back({{hidden("", "1")}, "16.8", "unless it is hidden"});
  rows.push_back({{}, "0", "no interactions"});
  // The reference is not const because the steps are moved into the transcript, which leaves the
  // row's steps used up.
  for (Row& r : rows) {
    const std::string svg = render_default(svg_test::transcript(std::move(r.steps)));
    EXPECT_EQ(find(svg, R"re(<foreignObject width="720" height="([^"]*)")re"), r.content_height) << r.what;
  }
}

TEST(DefaultLayout, LineHeight) {
  const Transcript t = svg_test::transcript({step("ls", "a")});
  TemplateOptions option;
  // The option is a factor of the font size: 14 x 1.4 = 19.6.
  option.line_height = 1.4;
  EXPECT_EQ(find(render_default(t, std::move(option)), R"re(line-height: ([0-9.]*)px;)re"), "19.6");
  // From the font: round(14 * (1900 + 500) / 2048, 1).
  TemplateOptions font;
  // With a font and no line height option, the font's metrics decide the height.
  font.font_embedder = std::make_unique<template_test::StubEmbedder>();
  const std::string svg = render_default(t, std::move(font));
  EXPECT_EQ(find(svg, R"re(line-height: ([0-9.]*)px;)re"), "16.4");
  // The embedded family comes first and the generic one stays as its fallback.
  EXPECT_NE(svg.find(R"re(font: 14px "Stub Mono", monospace;)re"), std::string::npos);
}

// compute_scroll_animation: content 500 high in 342, steps of 52; the step at 156 is dropped.
TEST(ScrollAnimation, Keyframes) {
  // Runs the partial by itself. Its result is kept in a scoped variable and then written field by
  // field with bars between, or as "null" when there is nothing to scroll. The `_helpers` partial
  // has to come first, as it brings in the partial called here.
  const auto scroll = [](double content_height, double threshold) {
    const Json data = Json::object({{"scroll", Json::object({{"max_height", 342},
                                                             {"min_scrollbar_height", 14},
                                                             {"pixels_per_scroll", 52},
                                                             {"interval", 4.0},
                                                             {"elision_threshold", threshold}})}});
    return render_with_partials(
        "{{>_helpers~}}{{#scope a=0}}{{#set @a}}{{>compute_scroll_animation width=720 content_height=" +
            json::to_json_text(Json(content_height)) +
            "}}{{/set}}{{#if @a}}{{@a.duration}}|{{@a.view_box}}|{{@a.scrollbar_height}}|{{@a.scrollbar_x}}|"
            "{{@a.scrollbar_y}}{{else}}null{{/if}}{{/scope}}",
        data);
  };
  // Each keyframe shows for one interval: four of them, 16 seconds.
  EXPECT_EQ(scroll(500, 0.25), "16|0 0 720 342;0 52 720 342;0 104 720 342;0 158 720 342|234|708|10;45.5;81.1;118");
  // A threshold of 0 keeps the short step, which makes five keyframes and 20 seconds. At 156 the
  // scrollbar stands at 10 + 108 x 156 / 158 = 116.6.
  EXPECT_EQ(scroll(500, 0),
            "20|0 0 720 342;0 52 720 342;0 104 720 342;0 156 720 342;0 158 720 342|234|708|"
            "10;45.5;81.1;116.6;118");
  // Content exactly as high as the view does not scroll; the animation starts above that height.
  EXPECT_EQ(scroll(342, 0.25), "null");
  EXPECT_EQ(scroll(300, 0.25), "null");
  // Just above the scroll height: the first and the last keyframe, an interval each.
  EXPECT_EQ(scroll(352.5, 0.25), "8|0 0 720 342;0 10.5 720 342|332|708|10;20");
  // The scrollbar never gets smaller than its minimum.
  EXPECT_EQ(find(scroll(100000, 0.25), R"re(\|([0-9]*)\|708\|)re"), "14");
}

TEST(ScrollAnimation, InTheImage) {
  std::vector<Step> steps;
  // 40 lines, 19 margins and 10 paddings make 672 + 114 + 40 = 826, well over the scroll height of
  // 342.
  for (int i = 0; i < 10; ++i) steps.push_back(step("seq 3", "1\n2\n3"));
  TemplateOptions options;
  options.scroll = quendle::svg::ScrollOptions{};
  const std::string svg = render_default(svg_test::transcript(std::move(steps)), std::move(options));
  // The image is as high as the view, not the content: 342 + 2 x 10 = 362.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 362");
  EXPECT_NE(svg.find(R"re(<svg id="scroll-container" x="0" y="10" width="720" height="342" viewBox="0 0 720 342")re"),
            std::string::npos);
  EXPECT_NE(svg.find(R"re(<rect id="scrollbar" class="scrollbar" x="708" y="10" width="5")re"), std::string::npos);
  EXPECT_NE(
      svg.find(R"re(<animate id="scroll" href="#scroll-container" attributeName="viewBox" values="0 0 720 342;)re"),
      std::string::npos);
  // The scrollbar's y starts at the window padding, level with the top of the view.
  EXPECT_NE(svg.find(R"re(<animate href="#scrollbar" attributeName="y" values="10;)re"), std::string::npos);
  EXPECT_NE(svg.find(".scrollbar { fill: #fff; fill-opacity: 0.35; }"), std::string::npos);
  // A discrete animation shows each value for an equal share of its duration: each keyframe one interval.
  const std::string values = find(svg, R"re(attributeName="viewBox" values="([^"]*)")re");
  // Values are separated by semicolons, so there is one more value than there are separators.
  const auto keyframes = std::count(values.begin(), values.end(), ';') + 1;
  EXPECT_EQ(find(svg, R"re(attributeName="viewBox" values="[^"]*" begin="0s" dur="([^"]*)")re"),
            std::to_string(4 * keyframes) + "s");
  // The scrollbar begins with the view box animation and lasts as long. With another duration the
  // bar would drift away from the content it stands for.
  EXPECT_EQ(find(svg, R"re(attributeName="y" values="[^"]*" begin="scroll.begin" dur="([^"]*)")re"),
            std::to_string(4 * keyframes) + "s");
}

// A status of 0 is written as an attribute but is no failure, a missing status writes nothing, and
// a negative one counts as a failure like a positive one.
TEST(DefaultMarkup, BlocksAndExitStatuses) {
  struct Row {
    std::optional<std::int32_t> status;
    std::string start_tag;
  };
  const std::vector<Row> rows = {
      {std::nullopt, R"re(<div class="input">)re"},
      {0, R"re(<div class="input" data-exit-status="0">)re"},
      {1,
       R"re(<div class="input input-failure" data-exit-status="1" title="This command exited with non-zero code">)re"},
      {-1,
       R"re(<div class="input input-failure" data-exit-status="-1" title="This command exited with non-zero code">)re"},
  };
  for (const Row& r : rows) {
    const std::string svg = render_default(svg_test::transcript({step("ls -al", "out", r.status)}));
    // The start tag is joined to the text that follows it, so a superfluous attribute or class
    // would break the match.
    EXPECT_NE(svg.find(r.start_tag + R"re(<pre><span class="prompt">$</span> ls -al</pre></div>)re"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find(R"re(<div xmlns="http://www.w3.org/1999/xhtml" class="container">)re"), std::string::npos);
    EXPECT_EQ(output_pres(svg), std::vector<std::string>{R"re(<span class="line">out</span>)re"});
    // The rule for failures is written just when an input failed; a missing status is treated as 0
    // here.
    EXPECT_EQ(svg.find(".input-failure {") != std::string::npos, r.status.value_or(0) != 0);
  }
}

TEST(DefaultMarkup, HiddenInputsAndSeparators) {
  Step first = step("one", "1");
  Step second = step("two", "2");
  Step third = step("three", "3");
  first.hidden = second.hidden = true;
  // An input without a prompt still gets its prompt element, left empty.
  first.prompt = std::nullopt;
  const std::string svg = render_default(svg_test::transcript({std::move(first), std::move(second), std::move(third)}));
  // The hidden inputs are written, for the snapshot, and hidden by the style sheet.
  EXPECT_NE(svg.find(R"re(<div class="input input-hidden"><pre><span class="prompt"></span> one</pre>)re"),
            std::string::npos);
  EXPECT_NE(svg.find(R"re(<div class="input input-hidden"><pre><span class="prompt">$</span> two</pre>)re"),
            std::string::npos);
  EXPECT_NE(svg.find(".input-hidden { display: none; }"), std::string::npos);
  // A separator before the second output, not before the first nor the third.
  EXPECT_EQ(count(svg, R"re(<div class="output-sep"></div>)re"), 1u);
  // The closing quote in the needle picks the class attribute in the markup; the name alone could
  // also match the style sheet, which stands elsewhere in the image.
  EXPECT_LT(svg.find("> two</pre>"), svg.find("output-sep\""));
  EXPECT_LT(svg.find("output-sep\""), svg.find(R"re(<span class="line">2</span>)re"));
  EXPECT_NE(svg.find("margin: -3px -10px 2px;"), std::string::npos);
}

TEST(DefaultMarkup, EmptyOutputsAndTranscripts) {
  // An empty output still yields one block with an empty <pre>, so the list has one empty string
  // and is not itself empty.
  std::string svg = render_default(svg_test::transcript({step("true", "")}));
  EXPECT_EQ(output_pres(svg), std::vector<std::string>{""});
  svg = render_default(Transcript{});
  // No content at all leaves the two window paddings: 10 + 10 = 20.
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 0 720 20");
  EXPECT_EQ(svg.find("class=\"input"), std::string::npos);
  // The container is still written, with nothing but white space in it.
  EXPECT_EQ(find(svg, R"re(class="container">(\s*)</div>)re"), "\r\n    ");
}

// An empty output takes no room where it would keep its margin (beside line numbers, or without a shown
// input), and no separator stands for it or before the first output shown.
TEST(DefaultMarkup, EmptyOutputsTakeNoRoom) {
  // The form that takes no room has no <pre> inside, while the plain form keeps an empty one. The
  // counts below tell which form the template chose.
  const std::string hidden_block = R"re(<div class="output" style="display: none;"></div>)re";
  const std::string plain_block = R"re(<div class="output"><pre></pre></div>)re";
  // Five steps, three of them with an empty output: one before the first text and two between the
  // texts.
  const auto session = [](bool hidden) {
    std::vector<Step> steps;
    for (const char* output : {"", "x", "", "", "y"}) {
      Step s = step(*output ? "echo" : "true", output);
      s.hidden = hidden;
      steps.push_back(std::move(s));
    }
    return svg_test::transcript(std::move(steps));
  };
  // Inputs shown and no numbers: the empty blocks may stay as they are.
  std::string svg = render_default(session(false));
  EXPECT_EQ(count(svg, plain_block), 3u);
  EXPECT_EQ(count(svg, hidden_block), 0u);
  TemplateOptions numbered;
  numbered.line_numbers = quendle::svg::LineNumberingOptions{};
  svg = render_default(session(false), std::move(numbered));
  // Beside a number column the same three outputs change to the hidden form.
  EXPECT_EQ(count(svg, hidden_block), 3u);
  EXPECT_EQ(count(svg, plain_block), 0u);
  // Hidden inputs: one separator, between the two outputs shown.
  svg = render_default(session(true));
  EXPECT_EQ(count(svg, hidden_block), 3u);
  // The two empty outputs between x and y add no separators of their own, and the leading one does
  // not put a separator before x.
  EXPECT_EQ(count(svg, R"re(<div class="output-sep"></div>)re"), 1u);
  EXPECT_LT(svg.find(R"re(<span class="line">x</span>)re"), svg.find("output-sep\""));
  EXPECT_LT(svg.find("output-sep\""), svg.find(R"re(<span class="line">y</span>)re"));
}

TEST(DefaultMarkup, HardBreaks) {
  TemplateOptions options;
  // Lines are cut after three characters. Escape sequences do not count towards them: the bold
  // `xyz` fills a line and `w` starts the next.
  options.wrap = quendle::svg::HardBreakAt{3, "\xc2\xbb"};
  const std::string svg =
      render_default(svg_test::transcript({step("x", "abcdefg\n\x1b[1mxyz\x1b[0mw\nz")}), std::move(options));
  // Each line's break stands inside its own span, and the last line has none. The wrap mark does
  // not appear in this markup, just an empty element; the mark itself is written by the style
  // sheet.
  EXPECT_EQ(output_pres(svg),
            std::vector<std::string>{
                "<span class=\"line\">abc<b class=\"hard-br\"></b>\r\n</span>"
                "<span class=\"line\">def<b class=\"hard-br\"></b>\r\n</span>"
                "<span class=\"line\">g\r\n</span>"
                "<span class=\"line\"><span class=\"bold\">xyz</span><b class=\"hard-br\"></b>\r\n</span>"
                "<span class=\"line\">w\r\n</span>"
                "<span class=\"line\">z</span>"});
  EXPECT_NE(svg.find(".hard-br { margin-left: 8px; }"), std::string::npos);
  EXPECT_NE(svg.find(".hard-br:before { content: '\xc2\xbb';"), std::string::npos);
  // 6 output lines after wrapping.
  EXPECT_EQ(find(svg, R"re(<foreignObject width="720" height="([^"]*)")re"), "127.6");
}

// The line-number column holds three digits (22 pixels); each further digit of the largest number shown
// widens it by a digit of the font and the image by the font's advance (0.6 em without a font).
TEST(DefaultMarkup, LineNumberColumnForTheLargestNumber) {
  // A count of output lines, whether a font is embedded, and the column and image widths to
  // expect.
  struct Row {
    int lines;
    bool font;
    const char* column;
    const char* width;
  };
  for (const Row& r : {Row{998, false, "22px", "749"}, Row{999, false, "calc(22px + 1ch)", "757.4"},
                       Row{99999, false, "calc(22px + 3ch)", "774.2"}, Row{999, true, "calc(22px + 1ch)", "757.4"}}) {
    SCOPED_TRACE(r.lines);
    std::string output;
    // The line break at the end does not start another line; if it did, 998 lines would already
    // need a fourth digit.
    for (int i = 0; i < r.lines; ++i) output += "x\n";
    TemplateOptions options;
    options.line_numbers = quendle::svg::LineNumberingOptions{};
    if (r.font) options.font_embedder = std::make_unique<template_test::StubEmbedder>();
    // The input is line 1 of the continuous numbering.
    const std::string svg = render_default(svg_test::transcript({step("seq", output)}), std::move(options));
    EXPECT_EQ(find(svg, R"re(pre.line-numbers \{\s*flex-grow: 0;\s*width: ([^;]*);)re"), r.column);
    // The view box and the HTML have to widen together, or the text would be cut or scaled against
    // the frame.
    EXPECT_EQ(find(svg, R"re(<svg viewBox="0 0 ([0-9.]*) )re"), r.width);
    EXPECT_EQ(find(svg, R"re(<foreignObject width="([0-9.]*)")re"), r.width);
  }
}

TEST(DefaultMarkup, LineNumbers) {
  using quendle::svg::ContinuedLineNumbers;
  using quendle::svg::LineNumberingOptions;
  using quendle::svg::LineNumberingScope;
  // The expected columns are listed in document order, so an input that gets numbers has an entry
  // of its own.
  struct Row {
    LineNumberingOptions numbering;
    std::vector<std::string> pres;
    const char* what;
  };
  // The session has an input of two lines, an output whose first line is cut into three pieces,
  // then a one-line input and output. A continued piece keeps its <br/> even when its mark is
  // empty; without it the numbers below would move up against their lines. Where outputs alone are
  // numbered, the inputs have no column, so there are two entries and not four.
  const std::vector<Row> rows = {
      {{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("\xe2\x80\xa6")},
       {"1<br/>2", R"re(3<br/><b class="cont"></b><br/><b class="cont"></b><br/>4)re", "5", "6"},
       "continuous: input lines too, one number for a wrapped line"},
      {{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("")},
       {"1<br/>2", "3<br/><br/><br/>4", "5", "6"},
       "an empty mark writes nothing"},
      {{LineNumberingScope::ContinuousOutputs, ContinuedLineNumbers::inherit()},
       {"1<br/>2<br/>3<br/>4", "5"},
       "continuous outputs, every piece numbered"},
      {{LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("+")},
       {R"re(1<br/><b class="cont"></b><br/><b class="cont"></b><br/>2)re", "1"},
       "each output from 1"},
  };
  for (const Row& r : rows) {
    TemplateOptions options;
    options.wrap = quendle::svg::HardBreakAt{3, "\xc2\xbb"};
    options.line_numbers = r.numbering;
    const std::string svg =
        render_default(svg_test::transcript({step("a\nb", "abcdefg\nh"), step("c", "i")}), std::move(options));
    EXPECT_EQ(line_number_pres(svg), r.pres) << r.what;
    // A column is present for each of the scopes, whatever marks are used.
    EXPECT_EQ(svg.find("class=\"line-numbers\"") != std::string::npos, true);
  }
  // An empty input shows its prompt on one line, and that line gets a number.
  TemplateOptions options;
  options.line_numbers = LineNumberingOptions{LineNumberingScope::Continuous, ContinuedLineNumbers::inherit()};
  const std::string svg = render_default(svg_test::transcript({step("", "x"), step("c", "y")}), std::move(options));
  // Input and output lines share one count: the empty input is 1, its output 2, the next input 3
  // and its output 4.
  EXPECT_EQ(line_number_pres(svg), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(DefaultMarkup, ContinuedMarkStyles) {
  TemplateOptions options;
  // The mark is a character that XML reserves. In the style sheet it stands as an entity, which
  // the XML parser turns back before the CSS is read.
  options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                            quendle::svg::ContinuedLineNumbers::with_mark("<")};
  const std::string svg = render_default(svg_test::transcript({step("a", "b")}), std::move(options));
  // The rule is written for the option alone; no line of this transcript is continued.
  EXPECT_NE(svg.find(".line-numbers .cont:before { content: '&lt;'; }"), std::string::npos);
  EXPECT_NE(svg.find(".input > pre { flex-grow: 1; }"), std::string::npos);
  EXPECT_NE(svg.find("pre.line-numbers {"), std::string::npos);
}

// The HTML of one span record.
TEST(HtmlSpan, Records) {
  struct Row {
    // Parsed for each row and handed to the partial as its context.
    std::string span;  // JSON text
    std::string html;
  };
  // Palette indices become classes and hex colours become inline styles. Inversion swaps the two:
  // `fg` 1 comes out as `bg1`, and a colour that was not given becomes `fg-none` or `bg-none`.
  // Dimmed and blinking text gets an inner span, which lets the style sheet act on the text apart
  // from its background. The row with `bg` 0 is there because index 0 is a colour, though it is
  // falsy in a template condition.
  const std::vector<Row> rows = {
      {R"js({"text": "x"})js", "x"},
      {R"js({"text": "a<b"})js", "a&lt;b"},
      {R"js({"bold": true, "fg": 2, "text": "ok"})js", R"re(<span class="bold fg2">ok</span>)re"},
      {R"js({"fg": "#ff8000", "text": "o"})js", R"re(<span style="color: #ff8000;">o</span>)re"},
      {R"js({"fg": "#ff8000", "bg": "#102030", "text": "o"})js",
       R"re(<span style="color: #ff8000; background: #102030;">o</span>)re"},
      {R"js({"inverted": true, "text": "i"})js", R"re(<span class="inv fg-none bg-none">i</span>)re"},
      {R"js({"inverted": true, "fg": 1, "text": "i"})js", R"re(<span class="inv fg-none bg1">i</span>)re"},
      {R"js({"inverted": true, "fg": 1, "bg": "#fed", "text": "i"})js",
       R"re(<span class="inv bg1" style="color: #fed;">i</span>)re"},
      {R"js({"dimmed": true, "bg": 4, "text": "d"})js",
       R"re(<span class="dimmed dimmed-bg bg4"><span>d</span></span>)re"},
      {R"js({"dimmed": true, "bg": 0, "text": "d"})js",
       R"re(<span class="dimmed dimmed-bg bg0"><span>d</span></span>)re"},
      // Dimmed and blinking text is escaped like any other.
      {R"js({"dimmed": true, "text": "<&>"})js", R"re(<span class="dimmed"><span>&lt;&amp;&gt;</span></span>)re"},
      {R"js({"blink": true, "fg": 196, "text": "\"b\""})js",
       R"re(<span class="blink fg196"><span>&quot;b&quot;</span></span>)re"},
      {R"js({"bold": true, "italic": true, "underline": true, "strikethrough": true, "concealed": true, "text": "e"})js",
       R"re(<span class="bold italic underline strike concealed">e</span>)re"},
  };
  for (const Row& r : rows) {
    // The `with` block makes the record the current context, which is where the partial looks for
    // its fields.
    EXPECT_EQ(render_with_partials("{{>_helpers~}}{{#with span}}{{>html_span}}{{/with}}",
                                   Json::object({{"span", *json::parse(r.span)}})),
              r.html)
        << r.span;
  }
}

TEST(DefaultStyles, OpacitiesFontsAndUserStyles) {
  const Transcript t = svg_test::transcript({step("a", "b")});
  std::string svg = render_default(t);
  // The two percentages are complements: text keeps 70% of its colour and the other rule gets 30%.
  // With the option at 0.45 below they become 45% and 55%.
  EXPECT_NE(svg.find("color: color-mix(in hsl, currentColor 70%, transparent); }"), std::string::npos);
  EXPECT_NE(svg.find("r g b / 30%); }"), std::string::npos);
  EXPECT_NE(svg.find("@keyframes blink"), std::string::npos);
  EXPECT_NE(svg.find(".blink > span { animation: 2s steps(2, jump-none) 0s infinite blink; }"), std::string::npos);
  EXPECT_NE(svg.find(".bold,.prompt { font-weight: bold; }"), std::string::npos);

  TemplateOptions options;
  options.dim_opacity = 0.45;
  // With these values blinking has no style at all: neither the keyframes nor the rule that uses
  // them is written.
  options.blink = quendle::svg::BlinkOptions{0.5, 1.0};
  // The `>` comes out as an entity, since the style sheet is XML text; a browser reads it back as
  // the child selector.
  options.additional_styles = ".x > .y { fill: red; }";
  options.font_embedder = std::make_unique<template_test::StubEmbedder>(true, 0.0625);
  svg = render_default(t, std::move(options));
  EXPECT_NE(svg.find("currentColor 45%, transparent); }"), std::string::npos);
  EXPECT_NE(svg.find("r g b / 55%); }"), std::string::npos);
  EXPECT_EQ(svg.find("@keyframes blink"), std::string::npos);
  EXPECT_EQ(svg.find(".blink > span"), std::string::npos);
  // The user's rules stand at the very start of the style element, after a blank line.
  EXPECT_NE(svg.find("<style>\r\n\r\n.x &gt; .y { fill: red; }\r\n"), std::string::npos);
  EXPECT_NE(
      svg.find("@font-face {\r\n  font-family: \"Stub Mono\";\r\n  src: url(\"data:font/woff2;base64,AQID\");\r\n}"),
      std::string::npos);
  // The second face is marked bold, whereas the first one carries no weight.
  EXPECT_NE(svg.find("src: url(\"data:font/woff2;base64,BAUG\");\r\n  font-weight: bold;\r\n}"), std::string::npos);
  EXPECT_EQ(svg.find("font-style: normal"), std::string::npos);
  // The embedder's 0.0625 comes out as letter spacing on bold text and prompts. In the default
  // image above the same rule has no spacing.
  EXPECT_NE(svg.find(".bold,.prompt { font-weight: bold; letter-spacing: 0.0625em; }"), std::string::npos);
  EXPECT_NE(svg.find(".italic { font-style: italic; }"), std::string::npos);
}

// Whatever the user's text holds, it comes out escaped and the image stays well-formed.
TEST(DefaultEscaping, UserText) {
  // Markup characters are put in each place a user can fill: input, output, prompt, title, wrap
  // mark and continued mark. The output also holds a closing span tag inside bold text, which
  // would end the real span early if it were written as it stands.
  Step s = step("cat <a> & \"b\" 'c' `d` e=f", "x<y & z\x1b[1m</span>\x1b[0m");
  s.prompt = "<$>";
  TemplateOptions options;
  options.window = quendle::svg::WindowOptions{"<\"t\">"};
  options.wrap = quendle::svg::HardBreakAt{80, "<&"};
  options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                            quendle::svg::ContinuedLineNumbers::with_mark("&")};
  const std::string svg = render_default(svg_test::transcript({std::move(s)}), std::move(options));
  EXPECT_NE(
      svg.find(
          R"re(<span class="prompt">&lt;$&gt;</span> cat &lt;a&gt; &amp; &quot;b&quot; &#x27;c&#x27; &#x60;d&#x60; e&#x3D;f</pre>)re"),
      std::string::npos);
  // The one closing tag from the output is text here, and the tags around it still pair up.
  EXPECT_EQ(output_pres(svg),
            std::vector<std::string>{
                R"re(<span class="line">x&lt;y &amp; z<span class="bold">&lt;/span&gt;</span></span>)re"});
  EXPECT_NE(svg.find(">&lt;&quot;t&quot;&gt;</text>"), std::string::npos);
  // Marks land in a CSS string inside XML, so they are escaped there as well, though no line of
  // this session is cut.
  EXPECT_NE(svg.find("content: '&lt;&amp;';"), std::string::npos);
  EXPECT_NE(svg.find(".line-numbers .cont:before { content: '&amp;'; }"), std::string::npos);
}

TEST(DefaultRender, Deterministic) {
  const Transcript t = svg_test::transcript({step("ls", "\x1b[31ma\x1b[0m\nb", 1), step("pwd", "/")});
  // One template renders twice, so a rendering that left something behind in it would show as a
  // difference.
  const Template tpl{TemplateOptions{}};
  EXPECT_EQ(render(tpl, t), render(tpl, t));
}

TEST(CustomTemplate, StrictModeAndNoConstants) {
  const Transcript t = svg_test::transcript({step("ls", "<")});
  // Returns the rendered text, or "error: " and the message. What was written before a failure is
  // dropped, so a row compares one or the other. The template text has to compile, as the result
  // is dereferenced unchecked.
  const auto custom = [&](std::string_view text) {
    std::string out;
    handlebars::StringWriter writer(out);
    const auto r = Template::custom(*Template::compile(text), TemplateOptions{}).render(t, writer);
    return r ? out : "error: " + r.error().message();
  };
  EXPECT_EQ(custom("{{width}}"), "720");
  // Strict mode turns a missing path into an error where it is written out; as the condition of an
  // `if` it merely counts as false.
  EXPECT_EQ(custom("{{const.FONT_SIZE}}"), "error: Variable `const.FONT_SIZE` not found in strict mode");
  EXPECT_EQ(custom("{{missing.path}}"), "error: Variable `missing.path` not found in strict mode");
  EXPECT_EQ(custom("{{#if missing.path}}x{{/if}}"), "");
  // `const` itself exists in a custom template as an empty collection, so looping over it and
  // taking its length both work.
  EXPECT_EQ(custom("{{#each const}}x{{/each}}{{len const}}"), "0");
  // The common partials are there; those that read a constant fail in a custom template.
  EXPECT_EQ(custom("{{>_helpers~}}{{#each interactions.0.output.0.spans}}{{>html_span}}{{/each}}"), "&lt;");
  // The height partial adds up margins and paddings from the constants. Without them it hands
  // something that is no number to the arithmetic, hence this message.
  EXPECT_EQ(
      custom("{{>_helpers~}}{{#scope h=0}}{{#set @h}}{{>compute_content_height line_height=16.8}}{{/set}}{{/scope}}"),
      "error: all args must be numbers");
  EXPECT_EQ(custom("{{add 1 2}} {{typeof interactions}} {{interactions.0.input.text}}"), "3 array ls");
}

TEST(DefaultRender, FontEmbeddingFailure) {
  // The capture has to exist before the rendering, as it sees just the events logged while it is
  // in place.
  tracing::testing::Capture capture("quendle::svg=info");
  TemplateOptions options;
  options.font_embedder = std::make_unique<template_test::FailingEmbedder>();
  const Template tpl(std::move(options));
  std::string out;
  handlebars::StringWriter writer(out);
  const auto r = tpl.render(svg_test::transcript({step("ls", "a")}), writer);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "font embedding error: no font today");
  // The template's error puts its own words in front, and the embedder's message stays reachable
  // as the cause.
  EXPECT_EQ(error_chain::Error::from(r.error()).cause()->message(), "no font today");
  // The failure comes before anything is written, so the caller does not end up with half an
  // image.
  EXPECT_TRUE(out.empty());
  std::size_t errors = 0;
  for (const auto& e : capture.events()) {
    if (e.level != tracing::Level::Error) continue;
    ++errors;
    EXPECT_EQ(e.field("error"), "font embedding error: no font today");
    // The innermost span is the rendering, also for the event logged by render_data.
    EXPECT_EQ(e.spans.back(), "render");
  }
  EXPECT_EQ(errors, 2u);  // once by render_data, once by render
}

TEST(DefaultRender, SpansAndEvents) {
  tracing::testing::Capture capture("quendle::svg=debug");
  const Template tpl{TemplateOptions{}};
  // Checked first, because a failed rendering would log other events and make the checks below
  // misleading.
  ASSERT_FALSE(render(tpl, svg_test::transcript({step("ls", "a")})).starts_with("error"));
  std::vector<std::string> spans;
  for (const auto& s : capture.spans()) spans.push_back(s.name);
  EXPECT_EQ(std::count(spans.begin(), spans.end(), "render"), 1);
  EXPECT_EQ(std::count(spans.begin(), spans.end(), "render_to_write"), 1);
  std::vector<std::string> messages;
  for (const auto& e : capture.events()) messages.push_back(e.message);
  // These are the messages of a rendering without a font or a line height option.
  for (const char* m : {"using Handlebars data", "using default line height", "computed line height",
                        "computed params for content height", "computed content height"}) {
    EXPECT_NE(std::find(messages.begin(), messages.end(), m), messages.end()) << m;
  }
  // A loop over events passes when none match, but the check above has already made sure that both
  // messages occur. The height is 2 x 16.8 + 6 + 4 = 43.6.
  for (const auto& e : capture.events()) {
    if (e.message == "computed content height") {
      EXPECT_EQ(e.field("values"), "{\"content_height\": 43.6}");
    }
    if (e.message == "using Handlebars data") {
      EXPECT_TRUE(e.field("data")->starts_with("CompleteHandlebarsData {"));
    }
  }
}

// The data is logged as its records show it, though the value is built straight from the transcript.
TEST(DefaultRender, LogsTheDataAsItsRecordsShowIt) {
  // The session mixes a long line, styled text, a failed command and a hidden input with an empty
  // output, so a field that one form shows differently has a chance to appear.
  const Transcript t = svg_test::transcript({step("ls", std::string(200, 'x') + "\n\x1b[1mb\x1b[0m", 1),
                                             {.input = "hidden", .hidden = true, .output = svg_test::plain("")}});
  // Builds the options anew for each of the two uses, since each needs an embedder of its own.
  const auto options = [] {
    TemplateOptions o;
    o.font_embedder = std::make_unique<template_test::StubEmbedder>();
    return o;
  };
  const quendle::svg::LayoutConstants constants = quendle::svg::layout_constants();
  const TemplateOptions records_options = options();
  // Worked out before the capture starts, so events logged while building the expected text are
  // not counted. The data holds a pointer to the constants, which therefore live in a named
  // variable.
  const std::string expected =
      debug_form(quendle::svg::CompleteHandlebarsData{*records_options.render_data(t), &constants});
  tracing::testing::Capture capture("quendle::svg=debug");
  ASSERT_FALSE(render(Template(options()), t).starts_with("error"));
  std::size_t logged = 0;
  for (const auto& e : capture.events()) {
    if (e.message != "using Handlebars data") continue;
    ++logged;
    EXPECT_EQ(e.field("data"), expected);
    // The event lies directly in the render span, not in the one for writing.
    EXPECT_EQ(e.spans, std::vector<std::string>{"render"});
  }
  // Without this count the test would pass if the event were never logged.
  EXPECT_EQ(logged, 1u);
}

TEST(DefaultRender, WriterFailureStopsTheRendering) {
  // Refuses each write, so the first one already fails.
  class Failing final : public handlebars::Writer {
   public:
    std::expected<void, std::string> write(std::string_view) override {
      return std::unexpected(std::string("disk full"));
    }
  };
  Failing out;
  std::vector<Step> steps;
  // Two million output characters in all, which leaves a great deal to write once the first write
  // has been refused.
  for (int i = 0; i < 200; ++i) steps.push_back(step("seq 100", std::string(10000, 'x')));
  const auto r = Template(TemplateOptions{}).render(svg_test::transcript(std::move(steps)), out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Cannot write the output: disk full");
}

// Chromium lays out the HTML: the rows where the text stands are lit, and so is the frame.
TEST(DefaultInChromium, ShowsTextAndFrame) {
  TemplateOptions options;
  options.window = quendle::svg::WindowOptions{"Chromium"};
  const std::string svg =
      render_default(svg_test::transcript({step("ls -l", "\x1b[32mtotal 4\x1b[0m\n-rw-r--r-- 1 user  42 file.txt"),
                                           step("echo done", "done")}),
                     std::move(options));
  // The frame above (22), the window padding (10), then: input 2 + 16.8 + 2, margin 6, output
  // 2 x 16.8, margin 6, input 2 + 16.8 + 2, margin 6, output 16.8; the padding below (10).
  EXPECT_EQ(find(svg, R"re(<svg viewBox="([^"]*)")re"), "0 -22 720 152");
  const auto image = template_test::chromium_screenshot(svg, 720, 152);
  ASSERT_TRUE(image);
  // A sample of the console's colour: x 715 lies in the right padding, and y 95 in the margin
  // between the first output (ending at 92.4) and the second input (starting at 98.4), so no glyph
  // can stand there.
  const std::uint32_t background = image->pixel(715, 95);
  // The frame's bar, lighter than the console, with its circles and title.
  EXPECT_GT(image->lit(2, 20, background), 2000u);
  // Glyphs stand in every text row.
  for (double top : {34.0, 58.8, 75.6, 100.4, 125.2}) {
    EXPECT_GT(image->lit(static_cast<std::size_t>(top) + 3, static_cast<std::size_t>(top) + 14, background), 100u)
        << "row at " << top;
  }
  // Nothing in the margin between the first output and the second input.
  EXPECT_EQ(image->lit(93, 98, background), 0u);
}

// The HTML as Chromium lays it out is as high as the partials reckon, whatever outputs are empty,
// however lines are numbered and whether inputs are shown: the container fills the foreignObject
// (no margin left over at its top or bottom) and no output line lies below it.
TEST(DefaultInChromium, LayoutHeightIsTheComputedHeight) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> sessions = {
      {"empty first", {"", "x", "two\nlines"}},
      {"empty in the middle", {"x", "", "y"}},
      {"empty last", {"x", "y", ""}},
      {"several in a row", {"", "", "x", "", "", "y\nz", "", ""}},
      {"only empty ones", {"", ""}},
  };
  using quendle::svg::LineNumberingScope;
  // No scope means that the line number option is left unset.
  const std::vector<std::pair<std::string, std::optional<LineNumberingScope>>> scopes = {
      {"no numbers", std::nullopt},
      {"each output", LineNumberingScope::EachOutput},
      {"continuous outputs", LineNumberingScope::ContinuousOutputs},
      {"continuous", LineNumberingScope::Continuous}};
  // Yields four numbers: the height of the foreignObject, the container's top measured from it,
  // the container's height, and the bottom of the lowest output line. The 0 passed to Math.max
  // covers sessions without any output line, for which it would otherwise give -Infinity.
  const std::string measure =
      "const fo = document.querySelector('foreignObject').getBoundingClientRect();"
      "const c = document.querySelector('.container').getBoundingClientRect();"
      "const bottoms = [...document.querySelectorAll('.line')].map(l => l.getBoundingClientRect().bottom - fo.top);"
      "return [fo.height, c.top - fo.top, c.height, Math.max(0, ...bottoms)].join(' ');";
  for (const auto& [name, outputs] : sessions) {
    for (const auto& [scope_name, scope] : scopes) {
      // Five sessions, four numberings and two kinds of input make 40 pages loaded in Chromium.
      for (const bool hidden : {false, true}) {
        SCOPED_TRACE(name + ", " + scope_name + (hidden ? ", hidden inputs" : ""));
        Transcript t;
        for (const std::string& output : outputs) {
          t.add_interaction(
              quendle::Interaction::create(quendle::UserInput(output.empty() ? "true" : "echo", "$", hidden),
                                           *styled_text::StyledString::from_ansi(output)));
        }
        TemplateOptions options;
        if (scope) options.line_numbers = quendle::svg::LineNumberingOptions{*scope, {}};
        const auto seen = template_test::chromium_evaluate(render_default(t, std::move(options)), measure);
        ASSERT_TRUE(seen);
        double fo = 0, top = 0, height = 0, lowest = 0;
        // Reads the numbers in the order in which the script joins them.
        std::istringstream(*seen) >> fo >> top >> height >> lowest;
        // A margin that escapes the container would push its top down. The tolerance of half a
        // pixel allows for rounding in the layout.
        EXPECT_NEAR(top, 0, 0.5) << *seen;
        EXPECT_NEAR(height, fo, 0.5) << *seen;
        EXPECT_LE(lowest, fo + 0.5) << *seen;
      }
    }
  }
}

// A wrap mark or continued mark is a CSS string in the default image's style sheet and text in the
// pure image: whatever it holds, the style sheet keeps its later rules (the palette's red stays red)
// and the mark is what Chromium shows.
TEST(Marks, WhateverTheyHoldInBothImages) {
  // The red is read from the default palette, so the test keeps working when the palette changes.
  const TemplateOptions defaults;
  const styled_text::Rgb red = defaults.palette.colors.red;
  const std::string rgb =
      "rgb(" + std::to_string(red.r) + ", " + std::to_string(red.g) + ", " + std::to_string(red.b) + ")";
  // How Chromium writes a CSS string.
  const auto css_string = [](const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  // The line is longer than the wrap of 10, which gives a cut and a continued piece; both marks
  // are then present. Its first word carries the palette colour.
  const Transcript t = svg_test::transcript({step("x", "\x1b[31mred\x1b[0m and a line the wrap cuts")});
  // Written into a quoted CSS string unchanged, a backslash would swallow the closing quote and a
  // quote could end the string early, spoiling the rules after it; the last mark does the same to
  // XML.
  for (const std::string mark : {"\\", "'", "\"", "}", "\u00bb", "\\'", "<&"}) {
    for (const bool pure : {false, true}) {
      SCOPED_TRACE(mark + (pure ? " (pure image)" : " (default image)"));
      TemplateOptions options;
      options.wrap = quendle::svg::HardBreakAt{10, mark};
      options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                                quendle::svg::ContinuedLineNumbers::with_mark(mark)};
      const std::string svg =
          pure ? template_test::render(Template::pure(std::move(options)), t) : render_default(t, std::move(options));
      // The pure image has its marks as text elements, and its continued marks are what remains in
      // the number column after the plain numbers are filtered out. The default image shows them
      // through `::before`, so there the computed `content` is read.
      const auto seen = template_test::chromium_evaluate(
          svg, pure ? "const cont = [...document.querySelectorAll('g.line-numbers text')]"
                      "  .map(e => e.textContent).filter(s => !/^[0-9]+$/.test(s));"
                      "return [getComputedStyle(document.querySelector('text.fg1')).fill,"
                      "  document.querySelector('g.hard-br text').textContent, cont[0]].join('|');"
                    : "return [getComputedStyle(document.querySelector('.fg1')).color,"
                      "  getComputedStyle(document.querySelector('.hard-br'), '::before').content,"
                      "  getComputedStyle(document.querySelector('.cont'), '::before').content].join('|');");
      ASSERT_TRUE(seen);
      // Text content comes back as it is, computed `content` as a quoted CSS string.
      const std::string shown = pure ? mark : css_string(mark);
      EXPECT_EQ(*seen, rgb + "|" + shown + "|" + shown);
    }
  }
}

// rsvg-convert has no HTML: it shows the notice, whose sentences are apart as its words are.
TEST(DefaultInRsvg, NoticeInWords) {
  const std::string svg = render_default(svg_test::transcript({step("ls", "x")}));
  const auto image = template_test::rsvg_render(svg);
  ASSERT_TRUE(image);
  // Gaps of at least a blank between lit columns of the notice's line.
  std::size_t gaps = 0;
  std::size_t blank = 0;
  bool seen = false;
  for (std::size_t x = 0; x < image->width; ++x) {
    bool lit = false;
    // A column is lit when one of its top 25 rows, where the notice stands, has a pixel whose
    // lowest byte is above 60.
    for (std::size_t y = 0; y < 25 && y < image->height; ++y) lit = lit || (image->pixel(x, y) & 0xff) > 60;
    if (lit) {
      // A gap is counted when the next lit column is reached, so the blanks before the first
      // letter and after the last add nothing. Runs under 8 columns are the spaces between
      // letters.
      if (seen && blank >= 8) ++gaps;
      seen = true;
      blank = 0;
    } else {
      ++blank;
    }
  }
  // "HTML embedding not supported. Consult quendle docs for details."
  EXPECT_EQ(gaps, 8u);
}

}  // namespace
