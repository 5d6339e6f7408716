// A corpus of varied transcripts under varied options, rendered through both embedded images and
// compared with the images recorded in render_corpus.golden (a hash and the size of each). The
// templates and the engine may be changed for speed; the images they make may not. Every case is
// generated from a fixed seed, so the corpus is the same on every machine.
//
// After a deliberate change of the images, write the new records with
//   QUENDLE_RENDER_CORPUS_UPDATE=1 build/lib/quendle_template_tests --gtest_filter='RenderCorpus.*'
// and set QUENDLE_RENDER_CORPUS_DIR=dir to keep every image as dir/NAME.svg (to compare two builds).
//
// The record says only that an image changed, so the build folder keeps the images themselves: every
// image that matches its record (or is written as it) in build/render_corpus/recorded/NAME.svg, every
// one that does not in build/render_corpus/new/NAME.svg. A mismatch names the new image and, when the
// recorded one was kept by an earlier run of this build, the first line where the two differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <debug_text/debug_string.hpp>
#include <tracing/testing.hpp>

#include <json/writer.hpp>

#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"
#include "support.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/helpers/register_helpers.hpp"
#include "svg/template/embedded_templates.hpp"
#include "svg/template/escape.hpp"
#include "svg/template/native_partials.hpp"
#include "svg/template/render_session.hpp"

namespace {

using quendle::Transcript;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;

// splitmix64: the same numbers with every standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// One SGR sequence: a reset, an effect on or off, or a colour of any of the three kinds.
std::string random_sgr(Rng& rng) {
  const auto n = [&](unsigned below) { return std::to_string(rng.below(below)); };
  switch (rng.below(12)) {
    case 0: return "\x1b[0m";
    case 1:
    case 2: {
      static const char* const effects[] = {"1", "2", "3", "4", "5", "7", "8", "9"};
      return std::string("\x1b[") + effects[rng.below(8)] + "m";
    }
    case 3: {
      static const char* const off[] = {"22", "23", "24", "25", "27", "28", "29", "39", "49"};
      return std::string("\x1b[") + off[rng.below(9)] + "m";
    }
    case 4: return "\x1b[3" + n(8) + "m";
    case 5: return "\x1b[9" + n(8) + "m";
    case 6: return "\x1b[4" + n(8) + "m";
    case 7: return "\x1b[10" + n(8) + "m";
    case 8: return "\x1b[38;5;" + n(256) + "m";
    case 9: return "\x1b[48;5;" + n(256) + "m";
    case 10: return "\x1b[38;2;" + n(256) + ";" + n(256) + ";" + n(256) + "m";
    default: return "\x1b[" + n(2) + ";48;2;" + n(256) + ";" + n(256) + ";" + n(256) + "m";
  }
}

// Pieces of text: plain words, markup characters, wide and combining characters, emoji sequences,
// C0 controls, characters XML forbids, tabs and carriage returns.
std::string random_text(Rng& rng) {
  static const char* const pieces[] = {"word",
                                       "ab",
                                       "x",
                                       " ",
                                       "  ",
                                       "<tag>",
                                       "a&b",
                                       "\"q\"",
                                       "'s'",
                                       "`=`",
                                       "]]>",
                                       "--",
                                       "\t",
                                       "\r",
                                       "\r\n",
                                       "\x07",
                                       "\x08",
                                       "\x0c",
                                       "\x01",
                                       "\x7f",
                                       "\x1f",
                                       "\xef\xbf\xbe",
                                       "\xef\xbf\xbf",
                                       "\xc3\xa9t\xc3\xa9",
                                       "e\xcc\x81",
                                       "\xe4\xb8\xad\xe6\x96\x87",
                                       "\xf0\x9f\x98\x80",
                                       "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
                                       "\xe2\x9c\x93\xef\xb8\x8f",
                                       "\xc2\xa0",
                                       "1234567890"};
  std::string out = pieces[rng.below(std::size(pieces))];
  if (rng.chance(10)) out = std::string(20 + rng.below(120), static_cast<char>('a' + rng.below(26)));
  return out;
}

// Terminal output: runs of text in random SGR states over some lines, sometimes blank lines,
// sometimes a trailing line feed.
std::string random_ansi(Rng& rng) {
  std::string out;
  const unsigned lines = rng.below(8);
  for (unsigned l = 0; l < lines; ++l) {
    if (l > 0) out += '\n';
    if (rng.chance(10)) continue;
    for (unsigned runs = 1 + rng.below(12); runs > 0; --runs) {
      if (rng.chance(60)) out += random_sgr(rng);
      out += random_text(rng);
    }
  }
  if (rng.chance(20)) out += "\n";
  return out;
}

std::string random_input(Rng& rng) {
  static const char* const inputs[] = {"ls -al",
                                       "echo '<a> & \"b\"'",
                                       "",
                                       "multi\nline\ninput",
                                       "  indented",
                                       "tab\there",
                                       "\xe4\xb8\xad \xf0\x9f\x98\x80",
                                       "ctl\x07",
                                       "cr\rlf"};
  return inputs[rng.below(std::size(inputs))];
}

Transcript random_transcript(Rng& rng) {
  static const char* const prompts[] = {"$", "", ">>>", "...", "<&>", "\xe2\x9d\xaf", "\x01$"};
  Transcript t;
  for (unsigned i = rng.below(6); i > 0; --i) {
    std::optional<std::string> prompt;
    if (!rng.chance(15)) prompt = prompts[rng.below(std::size(prompts))];
    auto output = styled_text::StyledString::from_ansi(random_ansi(rng));
    EXPECT_TRUE(output) << output.error().message();
    std::optional<quendle::ExitStatus> status;
    static const std::int32_t statuses[] = {0, 0, 1, 2, -2, 127};
    if (!rng.chance(25)) status = quendle::ExitStatus(statuses[rng.below(std::size(statuses))]);
    quendle::Interaction interaction(quendle::UserInput(random_input(rng), prompt, rng.chance(20)),
                                     output ? std::move(*output) : styled_text::StyledString(), status);
    if (rng.chance(70)) quendle::trim_trailing_newlines(interaction.output);
    t.add_interaction(std::move(interaction));
  }
  return t;
}

// A transcript long enough to scroll, with hidden inputs between.
Transcript long_transcript(Rng& rng) {
  Transcript t;
  for (int i = 0; i < 14; ++i) {
    auto output = styled_text::StyledString::from_ansi(random_ansi(rng) + "\n" + random_ansi(rng));
    t.add_interaction(quendle::Interaction(quendle::UserInput(random_input(rng), "$", i % 3 == 2),
                                           output ? std::move(*output) : styled_text::StyledString(),
                                           quendle::ExitStatus(i % 4 == 1 ? 1 : 0)));
  }
  return t;
}

// Option sets that change the markup: numbering of every scope with every kind of continued mark,
// wrapping with and without a mark, window, scrolling, fonts and metrics, palettes, opacities.
struct OptionSet {
  const char* name;
  TemplateOptions (*make)();
};

using quendle::svg::ContinuedLineNumbers;
using quendle::svg::HardBreakAt;
using quendle::svg::LineNumberingOptions;
using quendle::svg::LineNumberingScope;

const std::vector<OptionSet>& option_sets() {
  static const std::vector<OptionSet> sets = {
      {"defaults", [] { return TemplateOptions{}; }},
      {"no_wrap",
       [] {
         TemplateOptions o;
         o.wrap.reset();
         return o;
       }},
      {"narrow_wrap_numbers_continuous",
       [] {
         TemplateOptions o;
         o.wrap = HardBreakAt{9, "\xc2\xbb"};
         o.line_numbers = LineNumberingOptions{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("+")};
         return o;
       }},
      {"wrap_empty_mark_numbers_each_output",
       [] {
         TemplateOptions o;
         o.wrap = HardBreakAt{7, ""};
         o.line_numbers = LineNumberingOptions{LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("")};
         return o;
       }},
      {"numbers_continuous_outputs_inherit",
       [] {
         TemplateOptions o;
         o.wrap = HardBreakAt{12, "<&>"};
         o.line_numbers = LineNumberingOptions{LineNumberingScope::ContinuousOutputs, ContinuedLineNumbers::inherit()};
         return o;
       }},
      {"numbers_continuous_no_wrap",
       [] {
         TemplateOptions o;
         o.wrap.reset();
         o.line_numbers =
             LineNumberingOptions{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("\xe2\x80\xa6")};
         return o;
       }},
      {"window_and_scroll",
       [] {
         TemplateOptions o;
         o.window = quendle::svg::WindowOptions{"a <title> & \"more\"\x07"};
         o.scroll = quendle::svg::ScrollOptions{};
         return o;
       }},
      {"scroll_no_elision_untitled_window",
       [] {
         TemplateOptions o;
         o.window = quendle::svg::WindowOptions{""};
         quendle::svg::ScrollOptions s;
         s.max_height = 120;
         s.pixels_per_scroll = 37;
         s.elision_threshold = 0.0;
         s.interval = 1.5;
         o.scroll = s;
         return o;
       }},
      {"font_metrics",
       [] {
         TemplateOptions o;
         o.font_embedder = std::make_unique<template_test::StubEmbedder>(true, 0.0125);
         return o;
       }},
      {"font_with_advance_and_line_height",
       [] {
         TemplateOptions o;
         o.font_embedder = std::make_unique<template_test::StubEmbedder>();
         o.advance_width = 0.55;
         o.line_height = 1.4;
         o.line_numbers = LineNumberingOptions{LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("~")};
         return o;
       }},
      {"metrics_options_palette_styles",
       [] {
         TemplateOptions o;
         o.advance_width = 0.5;
         o.line_height = 1.25;
         o.width = 500;
         o.palette = quendle::svg::Palette::from_named(quendle::svg::NamedPalette::Dracula);
         o.dim_opacity = 0.35;
         o.blink = quendle::svg::BlinkOptions{0.5, 1.0};
         o.additional_styles = ".extra { fill: red; } /* \"q\" 's' */";
         o.font_family = "Fira Code, \"DejaVu\" <mono>";
         return o;
       }},
      {"xterm_palette_blink",
       [] {
         TemplateOptions o;
         o.palette = quendle::svg::Palette::from_named(quendle::svg::NamedPalette::Xterm);
         o.blink = quendle::svg::BlinkOptions{2.0, 0.25};
         o.wrap = HardBreakAt{30, "\xe2\x86\xb5"};
         return o;
       }},
  };
  return sets;
}

struct Image {
  const char* name;
  Template (*make)(TemplateOptions);
};

const Image IMAGES[] = {
    {"default", [](TemplateOptions o) { return Template(std::move(o)); }},
    {"pure", [](TemplateOptions o) { return Template::pure(std::move(o)); }},
};

// The transcripts of one option set: an empty one, random ones and a long one.
std::vector<std::pair<std::string, Transcript>> transcripts(std::size_t set_index) {
  std::vector<std::pair<std::string, Transcript>> out;
  out.emplace_back("empty", Transcript());
  for (unsigned i = 0; i < 6; ++i) {
    Rng rng(1000 * set_index + i);
    out.emplace_back("random" + std::to_string(i), random_transcript(rng));
  }
  Rng rng(1000 * set_index + 999);
  out.emplace_back("long", long_transcript(rng));
  return out;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

// The creator's version and address are not part of what the corpus pins down.
std::string without_creator(std::string svg) {
  const quendle::svg::CreatorData creator = quendle::svg::CreatorData::current();
  for (const auto& [text, placeholder] :
       {std::pair{std::string(creator.repo), std::string("REPO")},
        std::pair{" v" + std::string(creator.version) + " ", std::string(" vVERSION ")}}) {
    for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + placeholder.size()))
      svg.replace(at, text.size(), placeholder);
  }
  return svg;
}

std::string golden_path() { return std::string(QUENDLE_SOURCE_DIR) + "/lib/tests/svg/template/render_corpus.golden"; }

// "NAME SIZE HASH" per line; lines starting with # are comments.
std::map<std::string, std::string> read_golden() {
  std::map<std::string, std::string> out;
  std::ifstream in(golden_path());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

// "SIZE HASH", as the record holds it.
std::string record_of(std::string_view svg) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(svg)));
  return std::to_string(svg.size()) + " " + hash;
}

// The images kept in the build folder between runs.
const std::filesystem::path KEPT = std::filesystem::path(QUENDLE_BINARY_DIR) / "render_corpus";

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first line where two images differ: its number and column, and both lines around that column.
std::string first_difference(std::string_view recorded, std::string_view now) {
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(recorded.begin(), recorded.end(), now.begin(), now.end()).first - recorded.begin());
  const std::size_t line_start = recorded.substr(0, at).rfind('\n') + 1;  // npos + 1 is 0
  const std::size_t column = at - line_start;
  const std::size_t from = column > 40 ? column - 40 : 0;
  const auto shown = [&](std::string_view image) {
    if (line_start >= image.size()) return std::string("(the end of the image)");
    std::string_view line = image.substr(line_start);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view piece = line.substr(std::min(from, line.size()), 120);
    return std::string(from > 0 ? "..." : "") + debug_text::quoted(piece) +
           (from + piece.size() < line.size() ? "..." : "");
  };
  const auto line = std::count(recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t>(line_start), '\n') + 1;
  return "first difference at line " + std::to_string(line) + ", column " + std::to_string(column + 1) +
         ":\n  recorded: " + shown(recorded) + "\n  new:      " + shown(now);
}

// What a mismatch says beyond the records: where the new image is, and how it differs from the recorded
// one when that is kept.
std::string mismatch_details(const std::string& name, const std::string& svg, const std::string* record) {
  const std::filesystem::path written = KEPT / "new" / (name + ".svg");
  write_file(written, svg);
  std::string out = "\n  the new image: " + written.string() + "\n  ";
  const std::filesystem::path kept = KEPT / "recorded" / (name + ".svg");
  const std::optional<std::string> recorded = read_file(kept);
  if (record == nullptr) return out + "no image is recorded under this name";
  if (!recorded)
    return out + "the recorded image is not kept in this build folder (a run in which it matches keeps it)";
  if (record_of(*recorded) != *record) return out + "the image kept in " + kept.string() + " is of another record";
  return out + "the recorded image: " + kept.string() + "\n  " + first_difference(*recorded, svg);
}

TEST(RenderCorpus, ImagesAreUnchanged) {
  const char* dump_dir = std::getenv("QUENDLE_RENDER_CORPUS_DIR");
  if (dump_dir) std::filesystem::create_directories(dump_dir);
  const bool update = std::getenv("QUENDLE_RENDER_CORPUS_UPDATE") != nullptr;
  const std::map<std::string, std::string> golden = read_golden();
  std::ostringstream records;
  records << "# Images of the render corpus (render_corpus_test.cpp): NAME SIZE FNV-1a-64\n";
  std::size_t checked = 0;
  for (std::size_t s = 0; s < option_sets().size(); ++s) {
    const OptionSet& set = option_sets()[s];
    for (const auto& [transcript_name, transcript] : transcripts(s)) {
      for (const Image& image : IMAGES) {
        const std::string name = std::string(image.name) + "." + set.name + "." + transcript_name;
        // template_test::render checks that the image is well-formed.
        const std::string svg = without_creator(template_test::render(image.make(set.make()), transcript));
        ASSERT_FALSE(svg.starts_with("error: ")) << name << ": " << svg;
        if (dump_dir) std::ofstream(std::string(dump_dir) + "/" + name + ".svg", std::ios::binary) << svg;
        const std::string record = record_of(svg);
        records << name << " " << record << "\n";
        const auto it = golden.find(name);
        const bool matches = it != golden.end() && it->second == record;
        if (update || matches) {
          write_file(KEPT / "recorded" / (name + ".svg"), svg);
          std::filesystem::remove(KEPT / "new" / (name + ".svg"));
        } else {
          ADD_FAILURE() << name << ": " << record << ", recorded " << (it == golden.end() ? "nothing" : it->second)
                        << mismatch_details(name, svg, it == golden.end() ? nullptr : &it->second);
        }
        ++checked;
      }
    }
  }
  if (update) {
    std::ofstream(golden_path(), std::ios::binary) << records.str();
  } else {
    EXPECT_EQ(checked, golden.size()) << "the recorded corpus has other cases";
  }
}

// The value templates render is built straight from the transcript; it is the value of the data's
// records, which the JSON text is written from.
TEST(RenderCorpus, DataValuesBuiltStraightAreTheSame) {
  const quendle::svg::LayoutConstants constants = quendle::svg::layout_constants();
  for (std::size_t s = 0; s < option_sets().size(); ++s) {
    const TemplateOptions options = option_sets()[s].make();
    for (const auto& [transcript_name, transcript] : transcripts(s)) {
      SCOPED_TRACE(std::string(option_sets()[s].name) + "." + transcript_name);
      auto data = options.render_data(transcript);
      ASSERT_TRUE(data);
      const auto by_records = quendle::svg::to_json_value({std::move(*data), &constants});
      ASSERT_TRUE(by_records);
      const auto straight = quendle::svg::template_value(options, transcript, constants);
      ASSERT_TRUE(straight);
      EXPECT_EQ(json::to_json_text(straight->root()), json::to_json_text(by_records->root()));
    }
  }
  // A failing embedder fails both ways.
  TemplateOptions failing;
  failing.font_embedder = std::make_unique<template_test::FailingEmbedder>();
  const auto straight = quendle::svg::template_value(failing, transcripts(0)[1].second, constants);
  ASSERT_FALSE(straight);
  EXPECT_EQ(straight.error().message(), failing.render_data(transcripts(0)[1].second).error().message());
}

// Rendering with the data logged writes the same images.
TEST(RenderCorpus, LoggedRenderingsAreTheSame) {
  for (const std::size_t s : {1u, 3u, 8u}) {
    const OptionSet& set = option_sets()[s];
    for (const auto& [transcript_name, transcript] : transcripts(s)) {
      for (const Image& image : IMAGES) {
        SCOPED_TRACE(std::string(image.name) + "." + set.name + "." + transcript_name);
        const std::string plain = template_test::render(image.make(set.make()), transcript);
        const tracing::testing::Capture capture("quendle::svg=debug");
        EXPECT_EQ(template_test::render(image.make(set.make()), transcript), plain);
        bool logged = false;
        for (const auto& event : capture.events()) logged = logged || event.message == "using Handlebars data";
        EXPECT_TRUE(logged);
      }
    }
  }
}

// While the helpers trace their calls, the span partials run through the engine rather than
// natively: the images are the same either way.
TEST(RenderCorpus, TracedRenderingsAreTheSame) {
  for (const std::size_t s : {0u, 2u, 4u, 6u, 9u, 10u}) {
    const OptionSet& set = option_sets()[s];
    for (const auto& [transcript_name, transcript] : transcripts(s)) {
      if (transcript_name == "long") continue;
      for (const Image& image : IMAGES) {
        SCOPED_TRACE(std::string(image.name) + "." + set.name + "." + transcript_name);
        const std::string plain = template_test::render(image.make(set.make()), transcript);
        const tracing::testing::Capture capture("quendle::svg=trace");
        EXPECT_EQ(template_test::render(image.make(set.make()), transcript), plain);
      }
    }
  }
}

// The default image through a registry like the template set's: with the native partials over
// the value that holds only the outputs' line breaks (the native partials then take every output's
// text from the transcript), or with the bodies alone over the whole data.
std::string render_default(const TemplateOptions& options, const Transcript& transcript, bool native) {
  handlebars::Registry r;
  r.set_strict_mode(true);
  r.set_escape_fn(quendle::svg::append_svg_escaped);
  quendle::svg::helpers::register_helpers(r);
  r.register_template("main", *handlebars::Template::compile(quendle::svg::embedded::default_template()));
  r.register_template("_helpers", *handlebars::Template::compile(quendle::svg::embedded::helpers_partial()));
  namespace detail = quendle::svg::detail;
  if (native) quendle::svg::register_native_partials(r, quendle::svg::EmbeddedMain::Default);
  const auto value = detail::template_value(options, transcript, quendle::svg::layout_constants(),
                                            native ? detail::OutputLines::Breaks : detail::OutputLines::Records);
  EXPECT_TRUE(value);
  if (!value) return "";
  std::string out;
  handlebars::StringWriter writer(out);
  std::optional<detail::RenderSession> session;
  if (native) session.emplace(transcript, options, value->root());
  const auto status = r.render("main", value->root(), writer);
  return status ? out : "error: " + status.error().message();
}

// Outputs that the native rendering of output lines cuts and writes on its own: tabs in styled and
// plain runs, wide and combining characters at the wrap, carriage returns, empty outputs and lines,
// runs that cross a cut, every kind of style, lines longer than the chunks it writes in and outputs
// of many lines, with markup and characters that escape to other characters at every offset.
std::vector<std::pair<std::string, Transcript>> line_transcripts() {
  std::string markup_line;
  for (int i = 0; markup_line.size() < 40000; ++i) markup_line += i % 7 == 0 ? "<&\"\xef\xbf\xbe>" : "ab\xe4\xb8\xad ";
  std::string many_lines;
  for (int i = 0; i < 3000; ++i)
    many_lines += "\x1b[3" + std::to_string(i % 8) + "mline\x1b[0m " + std::to_string(i) + "\n";
  std::string styles;
  for (const char* sgr : {"1",
                          "2",
                          "3",
                          "4",
                          "5",
                          "7",
                          "8",
                          "9",
                          "31",
                          "91",
                          "41",
                          "101",
                          "38;5;208",
                          "48;5;17",
                          "38;2;255;0;0",
                          "48;2;1;2;3",
                          "7;31",
                          "7;48;5;4",
                          "2;44",
                          "2;48;2;16;32;48",
                          "5;2;33",
                          "1;3;4;9;38;2;17;34;51;48;2;255;255;255",
                          "4:3;58;5;1"}) {
    styles += std::string("\x1b[") + sgr + "mx" + sgr + "\x1b[0m|";
  }
  const std::vector<std::pair<std::string, std::vector<svg_test::Step>>> cases = {
      {"tabs",
       {template_test::step("t",
                            "\x1b[1ma\tb\x1b[0m\tc\x1b[31m\t\x1b[0m!\n\tx\x1b[44m\t\ty\x1b[0m\t\n"
                            "\xe4\xb8\xad\x1b[2;38;2;1;2;3m\tz\x1b[0m")}},
      {"wide_and_combining",
       {template_test::step("w",
                            "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87 "
                            "e\xcc\x81"
                            "e\xcc\x81"
                            "e\xcc\x81"
                            "e\xcc\x81"
                            "e\xcc\x81\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n"
                            "abcdefghi\xcc\x81j\x1b[7m\xe4\xb8\xad\x1b[0m")}},
      {"carriage_returns", {template_test::step("cr", "a\r\nb\r\r\nc\rd\r\n\r\ne\r\n\xe4\xb8\xad\r\nx\xe4\xb8\xad\r")}},
      {"empty_outputs",
       {template_test::step("one", ""), template_test::step("two", "\n"), template_test::step("three", "\n\n"),
        template_test::step("four", "\x1b[1m\x1b[0m"), template_test::step("five", "x", 1)}},
      {"styles_across_cuts",
       {template_test::step("s", "\x1b[1;31m" + std::string(30, 'r') + "\x1b[0m" + std::string(5, 'p') + "\x1b[44m" +
                                     std::string(14, 'b'))}},
      {"every_style", {template_test::step("st", styles + "\n" + styles)}},
      {"long_lines",
       {template_test::step("l", markup_line + "\n\x1b[1m" + markup_line + "\x1b[0m\n\x1b[2;44m" + markup_line)}},
      {"many_lines", {template_test::step("m", many_lines), template_test::step("n", many_lines)}},
  };
  std::vector<std::pair<std::string, Transcript>> out;
  for (const auto& [name, steps] : cases) out.emplace_back(name, svg_test::transcript(steps));
  return out;
}

// The option sets of the corpus, and the narrowest wrap.
std::vector<OptionSet> line_option_sets() {
  std::vector<OptionSet> sets = option_sets();
  sets.push_back(
      {"wrap_one_numbers_continuous", [] {
         TemplateOptions o;
         o.wrap = HardBreakAt{1, "~"};
         o.line_numbers = LineNumberingOptions{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("")};
         return o;
       }});
  return sets;
}

// A value of line breaks holds the lines of the whole data, each without its spans.
TEST(RenderCorpus, LineBreaksAreThoseOfTheRecords) {
  namespace detail = quendle::svg::detail;
  const std::vector<OptionSet> sets = line_option_sets();
  const auto lines = line_transcripts();
  const quendle::svg::LayoutConstants constants = quendle::svg::layout_constants();
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<std::pair<std::string, Transcript>> all = transcripts(s % option_sets().size());
    for (const auto& [name, transcript] : lines) all.emplace_back(name, transcript);
    const TemplateOptions options = sets[s].make();
    for (const auto& [transcript_name, transcript] : all) {
      SCOPED_TRACE(std::string(sets[s].name) + "." + transcript_name);
      const auto breaks = detail::template_value(options, transcript, constants, detail::OutputLines::Breaks);
      const auto records = detail::template_value(options, transcript, constants, detail::OutputLines::Records);
      ASSERT_TRUE(breaks);
      ASSERT_TRUE(records);
      const json::Value by_breaks = *breaks->root().find("interactions");
      const json::Value by_records = *records->root().find("interactions");
      ASSERT_EQ(by_breaks.size(), by_records.size());
      for (std::size_t i = 0; i < by_breaks.size(); ++i) {
        std::string stripped = "[";
        for (const json::Value& line : by_records[i].find("output")->items()) {
          if (stripped.size() > 1) stripped += ",";
          stripped += line.find("br") ? R"({"br":"hard"})" : "{}";
        }
        EXPECT_EQ(json::to_json_text(*by_breaks[i].find("output")), stripped + "]") << "interaction " << i;
      }
    }
  }
}

TEST(RenderCorpus, DefaultImagesFromTheTranscriptAreTheBodies) {
  const std::vector<OptionSet> sets = line_option_sets();
  const auto lines = line_transcripts();
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<std::pair<std::string, Transcript>> all = transcripts(s % option_sets().size());
    for (const auto& [name, transcript] : lines) all.emplace_back(name, transcript);
    for (const auto& [transcript_name, transcript] : all) {
      SCOPED_TRACE(std::string(sets[s].name) + "." + transcript_name);
      const TemplateOptions options = sets[s].make();
      const std::string by_bodies = render_default(options, transcript, false);
      ASSERT_FALSE(by_bodies.starts_with("error: ")) << by_bodies;
      EXPECT_EQ(render_default(options, transcript, true), by_bodies);
      EXPECT_EQ(template_test::render(Template(sets[s].make()), transcript), by_bodies);
    }
  }
}

// Transcripts that stress the pure image's layers beyond the random ones: no input shown at all,
// long lines of tabs, wide characters and backgrounds that wrap, empty outputs between, and
// backgrounds on line ends alone.
std::vector<std::pair<std::string, Transcript>> layer_transcripts() {
  const auto interaction = [](std::string input, bool hidden, std::string_view ansi) {
    auto output = styled_text::StyledString::from_ansi(ansi);
    EXPECT_TRUE(output);
    return quendle::Interaction(quendle::UserInput(std::move(input), "$", hidden),
                                output ? std::move(*output) : styled_text::StyledString(), quendle::ExitStatus(0));
  };
  std::string wide_tabs;
  for (int i = 0; i < 9; ++i)
    wide_tabs += "\x1b[4" + std::to_string(i % 8) + "ma\tb\xe4\xb8\xad\xe6\x96\x87\x1b[7m \x1b[0m\t";
  std::vector<std::pair<std::string, Transcript>> out;
  Transcript hidden;
  hidden.add_interaction(interaction("a", true, "\x1b[41mred\x1b[0m\n\nplain"));
  hidden.add_interaction(interaction("b", true, ""));
  hidden.add_interaction(interaction("c", true, wide_tabs));
  out.emplace_back("no_inputs", std::move(hidden));
  Transcript mixed;
  mixed.add_interaction(interaction("", false, wide_tabs + "\n" + wide_tabs));
  mixed.add_interaction(interaction("empty\noutput", false, ""));
  mixed.add_interaction(interaction("x", true, "\x1b[7m\t\x1b[0m" + std::string(300, 'w')));
  mixed.add_interaction(interaction("\tinput", false, "\n\n"));
  out.emplace_back("wrapped_layers", std::move(mixed));
  // Backgrounds that only line ends have, which no line shows; and one of line ends and a carriage
  // return that a line keeps.
  Transcript line_ends;
  line_ends.add_interaction(interaction("a", false, "plain\x1b[44m\r\n\x1b[0mnext\x1b[7m\n\x1b[0m"));
  out.emplace_back("backgrounds_of_line_ends", std::move(line_ends));
  Transcript kept_return;
  kept_return.add_interaction(interaction("b", false, "x\x1b[41m\r\n\r\x1b[0my"));
  out.emplace_back("background_of_a_kept_return", std::move(kept_return));
  return out;
}

// The native partials of the pure image write what its bodies write: every image of the corpus, and
// of the transcripts above (and, under a few option sets, of the long lines and outputs the native
// renderings write in pieces), rendered natively from the transcript equals the image the bodies
// alone render from the full template data.
TEST(RenderCorpus, PureImagesOfTheBodiesAloneAreTheSame) {
  handlebars::Registry bodies;
  bodies.set_strict_mode(true);
  bodies.set_escape_fn(quendle::svg::append_svg_escaped);
  quendle::svg::helpers::register_helpers(bodies);
  ASSERT_TRUE(bodies.register_template_string("main", quendle::svg::embedded::pure_template()));
  ASSERT_TRUE(bodies.register_template_string("_helpers", quendle::svg::embedded::helpers_partial()));
  const quendle::svg::LayoutConstants constants = quendle::svg::layout_constants();
  std::size_t compared = 0;
  for (std::size_t s = 0; s < option_sets().size(); ++s) {
    std::vector<std::pair<std::string, Transcript>> all = transcripts(s);
    for (auto& extra : layer_transcripts()) all.push_back(std::move(extra));
    if (s == 0 || s == 2 || s == 3 || s == 8) {
      for (auto& extra : line_transcripts()) all.push_back(std::move(extra));
    }
    for (const auto& [transcript_name, transcript] : all) {
      SCOPED_TRACE(std::string(option_sets()[s].name) + "." + transcript_name);
      const TemplateOptions options = option_sets()[s].make();
      const auto value = quendle::svg::template_value(options, transcript, constants);
      ASSERT_TRUE(value);
      const auto by_bodies = bodies.render_to_string("main", value->root());
      ASSERT_TRUE(by_bodies) << by_bodies.error().message();
      EXPECT_EQ(template_test::render(Template::pure(option_sets()[s].make()), transcript), *by_bodies);
      ++compared;
    }
  }
  EXPECT_EQ(compared, option_sets().size() * 12 + 4 * line_transcripts().size());
}

}  // namespace
