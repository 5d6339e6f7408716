// What the snapshot reader takes back from both embedded images: every input's text, prompt,
// hidden flag and (default image) exit status, and every output with its styles, whatever the
// text holds. Rendering what was read back writes the same image again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <xml/byte_source.hpp>

#include "../fixture.hpp"
#include "quendle/snapshot/parse_error.hpp"
#include "quendle/svg/json_form.hpp"
#include "styled_text/builder.hpp"
#include "quendle/svg/template.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"
#include "support.hpp"

namespace {

using quendle::Transcript;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;

struct Step {
  std::string input;
  std::optional<std::string> prompt = "$";
  bool hidden = false;
  std::string ansi_output;
  std::optional<std::int32_t> exit_status = std::nullopt;
};

// Outputs lose their trailing line feeds, as capture leaves them.
Transcript transcript(const std::vector<Step>& steps, bool with_status) {
  std::vector<svg_test::Step> out;
  for (const Step& s : steps) {
    auto output = *styled_text::StyledString::from_ansi(s.ansi_output);
    quendle::trim_trailing_newlines(output);
    out.push_back({.input = s.input,
                   .prompt = s.prompt,
                   .hidden = s.hidden,
                   .output = std::move(output),
                   .exit_status = with_status ? s.exit_status : std::nullopt});
  }
  return svg_test::transcript(std::move(out));
}

// The output as the image shows it: lines without the carriage return that ends them.
std::string shown(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    out += line + "\n";
    start = end + 1;
  }
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

std::expected<Transcript, std::string> read_back(const std::string& svg) {
  xml::MemorySource source(svg);
  xml::BufferedReader reader(source);
  auto t = Transcript::from_svg(reader);
  if (!t) return std::unexpected(t.error().message());
  return std::move(*t);
}

// The embedded images and what each keeps of a transcript.
struct Image {
  const char* name;
  Template (*make)(TemplateOptions options);
  bool keeps_exit_status;
  // An input is written line by line, so an empty input has no line to hold its prompt.
  bool writes_inputs_by_line;
};

const std::vector<Image> images = {
    {"default image", [](TemplateOptions o) { return Template(std::move(o)); }, true, false},
    {"pure image", [](TemplateOptions o) { return Template::pure(std::move(o)); }, false, true},
};

void expect_round_trip(const std::vector<Step>& steps, const std::function<TemplateOptions()>& options) {
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    const auto make = [&] { return image.make(options()); };
    const Transcript t = transcript(steps, image.keeps_exit_status);
    const std::string svg = template_test::render(make(), t);
    const auto back = read_back(svg);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
      const quendle::Interaction& want = t[i];
      const quendle::Interaction& got = (*back)[i];
      EXPECT_EQ(got.input.text, want.input.text) << i;
      EXPECT_EQ(got.input.hidden, want.input.hidden) << i;
      // A missing prompt is written as an empty one.
      const bool no_prompt_line = image.writes_inputs_by_line && want.input.text.empty();
      EXPECT_EQ(got.input.prompt, no_prompt_line ? std::nullopt : std::optional(want.input.prompt.value_or(""))) << i;
      EXPECT_EQ(got.output.text(), shown(want.output.text())) << i;
      EXPECT_EQ(got.exit_status, want.exit_status) << i;
    }
    // The styles come back too: the image of what was read is the image itself.
    const std::string again = template_test::render(make(), *back);
    const std::size_t at = std::mismatch(svg.begin(), svg.end(), again.begin(), again.end()).first - svg.begin();
    EXPECT_EQ(again, svg) << "first difference at byte " << at << ":\n  first:  "
                          << ::testing::PrintToString(svg.substr(at > 80 ? at - 80 : 0, 160)) << "\n  again:  "
                          << ::testing::PrintToString(again.substr(at > 80 ? at - 80 : 0, 160));
  }
}

const std::vector<Step> tricky = {
    {"ls -al", "$", false, "\x1b[1;34mdir\x1b[0m  file\nsecond line", 0},
    {"echo '<a> & \"b\"'", "$", false, "<a> & \"b\" `c` d=e", 1},
    {"  two leading blanks", ">>>", false, "  leading blanks kept\n\n\nafter blank lines  "},
    {"multi\nline\ninput", "...", false, "tab\there\r\ncr lf\nlone\rcr"},
    {"hidden", "$", true, "out of a hidden input", -1},
    {"no output", "$", false, ""},
    {"", "", false, "empty input and prompt"},
    {"no prompt", std::nullopt, false, "x"},
    {"wide", "$", false, "\xe4\xb8\xad\xe6\x96\x87 and \xf0\x9f\x98\x80 \x1b[7minverted\x1b[0m \x1b[2;5mdim blink\x1b[0m"},
    {"colours", "$", false,
     "\x1b[38;5;208m256\x1b[0m \x1b[38;2;1;2;3;48;2;255;255;255mrgb\x1b[0m \x1b[7;31;44minv\x1b[0m \x1b[7;38;2;9;9;9mx\x1b[0m "
     "\x1b[1;3;4;9;8mall\x1b[0m \x1b[97;100mbright\x1b[0m"},
    {"trailing", "$", false, "ends with line feeds\n\n"},
};

TEST(RoundTrip, PlainOptions) {
  expect_round_trip(tricky, [] { return TemplateOptions{}; });
}

TEST(RoundTrip, HardWrapJoinsAgain) {
  std::vector<Step> wide = tricky;
  wide.push_back({"long", "$", false, std::string(200, 'x') + "\n\x1b[32m" + std::string(81, 'y')});
  expect_round_trip(wide, [] {
    TemplateOptions options;
    options.wrap = quendle::svg::HardBreakAt{7, "\xc2\xbb"};
    return options;
  });
}

TEST(RoundTrip, LineNumbers) {
  for (const auto scope : {quendle::svg::LineNumberingScope::Continuous, quendle::svg::LineNumberingScope::EachOutput}) {
    std::vector<Step> wide = tricky;
    wide.push_back({"long", "$", false, std::string(100, 'x')});
    expect_round_trip(wide, [scope] {
      TemplateOptions options;
      options.wrap = quendle::svg::HardBreakAt{40, "\xc2\xbb"};
      options.line_numbers =
          quendle::svg::LineNumberingOptions{scope, quendle::svg::ContinuedLineNumbers::with_mark("+")};
      return options;
    });
  }
}

TEST(RoundTrip, WindowAndScroll) {
  std::vector<Step> many = tricky;
  for (int i = 0; i < 20; ++i) many.push_back({"seq 3", "$", i % 2 == 0, "1\n2\n3"});
  expect_round_trip(many, [] {
    TemplateOptions options;
    options.window = quendle::svg::WindowOptions{"title"};
    options.scroll = quendle::svg::ScrollOptions{};
    options.wrap.reset();
    return options;
  });
}

// Terminal output may hold any C0 control character; XML forbids all but tab, LF and CR, raw or
// as references. The images show them as control pictures (U+2400 + code), which the reader turns
// back; U+FFFE and U+FFFF, forbidden too, become U+FFFD.
TEST(ControlCharacters, ImagesStayWellFormedAndReadBack) {
  std::string controls;
  for (char c = 0; c < 0x20; ++c)
    if (c != '\n' && c != 0x1b) controls += c;
  const std::string text = "a" + controls + "b\xef\xbf\xbe\xef\xbf\xbf";
  const std::string read_text = "a" + controls + "b\xef\xbf\xbd\xef\xbf\xbd";
  styled_text::StyledStringBuilder builder;
  ASSERT_TRUE(builder.push_text(text));
  builder.set_style(styled_text::TextStyle{styled_text::ColorSpec::ansi(2), std::nullopt, std::nullopt, {}});
  ASSERT_TRUE(builder.push_text("\x07" "bell\x08"));
  auto output = std::move(builder).build();
  Transcript t;
  t.add_interaction(quendle::Interaction(quendle::UserInput(text, "\x01$"), output, std::nullopt));
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    TemplateOptions options;
    options.window = quendle::svg::WindowOptions{"title\x07"};
    options.wrap = quendle::svg::HardBreakAt{80, "\x1b>"};
    options.line_numbers =
        quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                            quendle::svg::ContinuedLineNumbers::with_mark("\x0c")};
    // render() checks every image with xmllint.
    const std::string svg = template_test::render(image.make(std::move(options)), t);
    for (char c = 0; c < 0x20; ++c) {
      if (c == '\t' || c == '\n' || c == '\r') continue;
      EXPECT_EQ(svg.find(c), std::string::npos) << "raw control character " << int(c);
    }
    EXPECT_NE(svg.find("a\u2400\u2401"), std::string::npos);
    EXPECT_NE(svg.find("\u2407bell\u2408"), std::string::npos);
    EXPECT_NE(svg.find("title\u2407"), std::string::npos);
    EXPECT_EQ(svg.find("\xef\xbf\xbe"), std::string::npos);
    const auto back = read_back(svg);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].input.text, read_text);
    EXPECT_EQ((*back)[0].input.prompt, "\x01$");
    EXPECT_EQ((*back)[0].output.text(), read_text + "\x07" "bell\x08");
  }
  // The JSON-data mode writes the text as it is (in JSON's escapes).
  const TemplateOptions options;
  const auto data = options.render_data(t);
  ASSERT_TRUE(data);
  std::string json_text;
  quendle::svg::append_json_text(json_text, *data);
  EXPECT_NE(json_text.find(R"("text":"a\u0000\u0001\u0002)"), std::string::npos) << json_text;
  EXPECT_NE(json_text.find("b\xef\xbf\xbe\xef\xbf\xbf"), std::string::npos);
}

// The engine hands long texts to the escaping in pieces; a piece never ends inside a character.
TEST(ControlCharacters, LongTextsEscapedInPieces) {
  for (std::size_t before : {2045u, 2046u, 2047u, 2048u, 4095u}) {
    styled_text::StyledStringBuilder builder;
    ASSERT_TRUE(builder.push_text(std::string(before, 'x') + "\xef\xbf\xbf\x07" + std::string(3000, 'y')));
    Transcript t;
    t.add_interaction(quendle::Interaction(quendle::UserInput("x", "$"), std::move(builder).build(), std::nullopt));
    TemplateOptions one_line;
    one_line.wrap.reset();
    const std::string svg = template_test::render(Template(std::move(one_line)), t);
    EXPECT_EQ(svg.find("\xef\xbf\xbf"), std::string::npos) << before;
    EXPECT_NE(svg.find(std::string(50, 'x') + "\ufffd\u2407y"), std::string::npos) << before;
  }
}

}  // namespace
