// Transcripts rendered through both embedded images and read back by the snapshot reader come back as
// the images show them: every input's text, prompt and hidden flag, the exit status where the image
// writes it, and every output with its styles, under each of the options that change the markup (line
// numbers, hard wrapping, scrolling, the window frame). Rendering what was read back writes the same
// image again. The transcripts are hand-made, random, or captured from real programs at test time;
// every image is checked with xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <styled_text/rich_writer.hpp>
#include <xml/byte_source.hpp>

#include "quendle/shell/capture.hpp"
#include "quendle/snapshot/parse_error.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"
#include "support.hpp"

namespace {

using quendle::ExitStatus;
using quendle::Interaction;
using quendle::Transcript;
using quendle::UserInput;
using quendle::svg::Template;
using quendle::svg::TemplateOptions;
using styled_text::StyledString;

// An interaction whose output is given as terminal output; it loses its trailing line feeds, as capture
// leaves it.
Interaction interaction(std::string input, std::optional<std::string> prompt, bool hidden, std::string_view ansi,
                        std::optional<ExitStatus> status) {
  // The function returns a value, so no ASSERT can stop it here: output that does not parse is
  // reported as a failure and replaced by an empty one.
  auto output = StyledString::from_ansi(ansi);
  EXPECT_TRUE(output) << output.error().message();
  Interaction i = Interaction::create(UserInput(std::move(input), std::move(prompt), hidden),
                                      output ? std::move(*output) : StyledString());
  i.exit_status = status;
  return i;
}

// Clears the statuses in its own copy, so the caller's transcript keeps them. What is read from an
// image without statuses has none, and the image to compare with must be rendered without them
// too.
Transcript without_statuses(Transcript t) {
  for (auto& i : t.interactions()) i.exit_status.reset();
  return t;
}

// The output as the image shows it: a carriage return that ends a line is not shown, and with it the
// line feeds that end up last.
StyledString shown(const StyledString& output) {
  // The whole text is needed, since the look at the next byte may cross the end of a span: a
  // carriage return closing one span is dropped when the next span starts with the line feed.
  const std::string& text = output.text();
  styled_text::StyledStringBuilder builder;
  for (const auto& span : output.spans()) {
    std::string piece;
    for (std::uint64_t i = span.start; i < span.start + span.len; ++i) {
      // A carriage return stays only when a byte other than a line feed follows. "lone\rcr" keeps
      // its own, a last one goes, and of two in a row before a line feed only the second goes.
      if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) piece += text[i];
    }
    builder.set_style(span.style);
    EXPECT_TRUE(builder.push_text(piece));
  }
  StyledString out = std::move(builder).build();
  // Trimming has to come last, because dropping a carriage return can leave a line feed at the
  // end: "a\n\r" becomes "a\n" and then "a".
  quendle::trim_trailing_newlines(out);
  return out;
}

// The style of every byte of a styled text.
std::vector<styled_text::TextStyle> styles_of(const StyledString& s) {
  // Bytes that no span covers keep the default style, so a gap between spans and a span of default
  // style compare as equal.
  std::vector<styled_text::TextStyle> out(s.text().size());
  for (const auto& span : s.spans()) {
    for (std::uint64_t i = span.start; i < span.start + span.len; ++i) out[i] = span.style;
  }
  return out;
}

// Equal texts with equal styles, except on line feeds: the images break lines outside the styled
// runs, so a line feed reads back unstyled (the snapshot comparison leaves line breaks out too).
::testing::AssertionResult same_output(const StyledString& read, const StyledString& expected) {
  // The texts go first: once they are equal, both style lists have the same length and the loop
  // below can index them with one counter.
  if (read.text() != expected.text()) {
    return ::testing::AssertionFailure() << "text " << styled_text::to_rich(read) << " vs "
                                         << styled_text::to_rich(expected);
  }
  const auto a = styles_of(read);
  const auto b = styles_of(expected);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Comparing bytes and not spans lets one run that came back as two spans of the same style
    // still count as equal.
    if (read.text()[i] != '\n' && !(a[i] == b[i])) {
      return ::testing::AssertionFailure()
             << "style at byte " << i << ": " << styled_text::to_rich(read) << " vs " << styled_text::to_rich(expected);
    }
  }
  return ::testing::AssertionSuccess();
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
  // When false, expect_round_trips asks for no status in what it reads and renders the expected
  // image through without_statuses.
  bool writes_exit_status;
};

const std::vector<Image> images = {
    {"default image", [](TemplateOptions o) { return Template(std::move(o)); }, true},
    {"pure SVG image", [](TemplateOptions o) { return Template::pure(std::move(o)); }, false},
};

// A named way to build options. They are made anew for each template, which takes them by move,
// and one case needs two or three: for the first image, for the image of what was read and, where
// statuses are not written, for the expected one.
struct OptionSet {
  const char* name;
  TemplateOptions (*make)();
};

const std::vector<OptionSet> option_sets = {
    {"defaults", [] { return TemplateOptions{}; }},
    {"narrow hard wrap",
     [] {
       TemplateOptions o;
       // The mark is U+00BB in UTF-8. Neither it nor the breaks may come back as text, since the
       // outputs are compared with the unwrapped originals.
       o.wrap = quendle::svg::HardBreakAt{7, "\xc2\xbb"};
       return o;
     }},
    {"continuous line numbers",
     [] {
       TemplateOptions o;
       // The numbers belong to the image and not to the transcript: the reader has to leave them
       // out, or the texts would differ.
       o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous, {}};
       return o;
     }},
    {"continuous line numbers, wrap at 40, continued mark",
     [] {
       TemplateOptions o;
       o.wrap = quendle::svg::HardBreakAt{40, "\xc2\xbb"};
       o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                           quendle::svg::ContinuedLineNumbers::with_mark("+")};
       return o;
     }},
    {"numbers per output, wrap at 40, continued mark",
     [] {
       TemplateOptions o;
       o.wrap = quendle::svg::HardBreakAt{40, "\xc2\xbb"};
       o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::EachOutput,
                                                           quendle::svg::ContinuedLineNumbers::with_mark("+")};
       return o;
     }},
    {"numbers per output, wrap at 9, continued mark",
     [] {
       TemplateOptions o;
       o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::EachOutput,
                                                           {std::string("\xE2\x80\xA6")}};
       o.wrap = quendle::svg::HardBreakAt{9, "\xC2\xBB"};
       return o;
     }},
    {"continuous output numbers, empty marks",
     [] {
       TemplateOptions o;
       o.line_numbers =
           quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::ContinuousOutputs, {std::string()}};
       o.wrap = quendle::svg::HardBreakAt{5, ""};
       return o;
     }},
    {"window with markup in its title, scrolling",
     [] {
       TemplateOptions o;
       // The title holds characters with a meaning in XML; written unescaped, they would make the
       // image fail xmllint in render.
       o.window = quendle::svg::WindowOptions{"a <title> & more"};
       o.scroll = quendle::svg::ScrollOptions{};
       return o;
     }},
    {"window, scrolling, no wrapping",
     [] {
       TemplateOptions o;
       o.window = quendle::svg::WindowOptions{"title"};
       o.scroll = quendle::svg::ScrollOptions{};
       // Resetting the optional turns the breaking off whatever the default is, so long lines stay
       // whole.
       o.wrap.reset();
       return o;
     }},
    {"no wrapping",
     [] {
       TemplateOptions o;
       o.wrap.reset();
       return o;
     }},
};

std::string first_difference(const std::string& a, const std::string& b) {
  // With both ends given, mismatch stops at the end of the shorter string, so the place found is
  // within either string and both substr calls stay in range. Each excerpt starts up to 80 bytes
  // before it and holds at most 160: for byte 200, bytes 120 to 279.
  const std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return "first difference at byte " + std::to_string(at) +
         ":\n  first:  " + ::testing::PrintToString(a.substr(at > 80 ? at - 80 : 0, 160)) +
         "\n  again:  " + ::testing::PrintToString(b.substr(at > 80 ? at - 80 : 0, 160));
}

// Renders `transcript` through every image under every option set and reads each image back.
void expect_round_trips(const Transcript& transcript) {
  // A failing ASSERT leaves this function, and with it the images and option sets still to come,
  // while an EXPECT records the failure and goes on.
  for (const OptionSet& set : option_sets) {
    for (const Image& image : images) {
      SCOPED_TRACE(std::string(set.name) + ", " + image.name);
      const std::string svg = template_test::render(image.make(set.make()), transcript);
      // render hands an error back as text with this prefix, so it has to be caught before the
      // text is read as an image.
      ASSERT_FALSE(svg.starts_with("error: ")) << svg;
      const auto back = read_back(svg);
      ASSERT_TRUE(back) << back.error() << "\n" << svg;
      // The loop below indexes both transcripts with one counter, which needs equal sizes.
      ASSERT_EQ(back->size(), transcript.size()) << svg;
      for (std::size_t i = 0; i < transcript.size(); ++i) {
        const Interaction& want = transcript[i];
        const Interaction& got = (*back)[i];
        EXPECT_EQ(got.input.text, want.input.text) << "input " << i;
        EXPECT_EQ(got.input.hidden, want.input.hidden) << "input " << i;
        // A missing prompt is written as an empty one.
        EXPECT_EQ(got.input.prompt, std::optional(want.input.prompt.value_or(""))) << "input " << i;
        EXPECT_EQ(got.exit_status, image.writes_exit_status ? want.exit_status : std::nullopt) << "input " << i;
        EXPECT_TRUE(same_output(got.output, shown(want.output))) << "output " << i;
      }
      // The image of what was read is the image itself (of the transcript without its exit statuses,
      // for an image that does not write them).
      const std::string expected =
          image.writes_exit_status ? svg : template_test::render(image.make(set.make()), without_statuses(transcript));
      // What was read has an empty prompt where the original had none, and its line feeds may have
      // lost their styles. This comparison also asks that such differences leave no trace in the
      // image.
      const std::string again = template_test::render(image.make(set.make()), *back);
      EXPECT_EQ(again, expected) << first_difference(expected, again);
    }
  }
}

// All cases share one transcript, so each also has to keep its place among the others; the
// messages name a wrong one by its index.
TEST(RoundTrip, TextsThatTheMarkupMustCarry) {
  Transcript t;
  t.add_interaction(interaction("ls -al", "$", false, "\x1b[1;34mdir\x1b[0m  file\nsecond line", ExitStatus(0)));
  t.add_interaction(interaction("echo '<a> & \"b\"'", "$", false, "<a> & \"b\" `c` d=e", ExitStatus(1)));
  t.add_interaction(interaction("  two leading blanks", ">>>", false, "  leading blanks kept\n\n\nafter blank lines  ",
                                std::nullopt));
  // Both kinds of carriage return: the one before a line feed is left out by shown, the lone one
  // has to come back.
  t.add_interaction(interaction("multi\nline\ninput", "...", false, "tab\there\r\ncr lf\nlone\rcr", std::nullopt));
  t.add_interaction(interaction("tabs\tin\n\tan input\t", "$", false,
                                "\x1b[1mtabs\tin\x1b[0m \x1b[2;44m\ta\tstyled\x1b[0m\t\x1b[5mrun\t\x1b[0m",
                                std::nullopt));
  t.add_interaction(interaction("hidden", "$", true, "out of a hidden input", ExitStatus(-1)));
  t.add_interaction(interaction("no output", "$", false, "", std::nullopt));
  // An interaction with little or nothing to show in its input must still be found by the reader,
  // or the sizes would differ.
  t.add_interaction(interaction("", "", false, "empty input and prompt", std::nullopt));
  t.add_interaction(interaction("", "$", false, "empty input", std::nullopt));
  t.add_interaction(interaction("", "$", true, "empty hidden input", std::nullopt));
  t.add_interaction(interaction("no prompt", std::nullopt, false, "x", std::nullopt));
  // Characters of three and four bytes stand before the styled words, so an offset counted in
  // characters and used as one in bytes would shift the styles.
  t.add_interaction(interaction(
      "wide", "$", false,
      "\xe4\xb8\xad\xe6\x96\x87 and \xf0\x9f\x98\x80 \x1b[7minverted\x1b[0m \x1b[2;5mdim blink\x1b[0m", std::nullopt));
  t.add_interaction(interaction("colours", "$", false,
                                "\x1b[38;5;208m256\x1b[0m \x1b[38;2;1;2;3;48;2;255;255;255mrgb\x1b[0m "
                                "\x1b[7;31;44minv\x1b[0m \x1b[7;38;2;9;9;9mx\x1b[0m "
                                "\x1b[1;3;4;9;8mall\x1b[0m \x1b[97;100mbright\x1b[0m",
                                std::nullopt));
  t.add_interaction(interaction("trailing", "$", false, "ends with line feeds\n\n", std::nullopt));
  // Lines that the hard wrap breaks, some of them in a styled run.
  t.add_interaction(
      interaction("long", "$", false, std::string(200, 'x') + "\n\x1b[32m" + std::string(81, 'y'), std::nullopt));
  t.add_interaction(interaction("long", "$", false, std::string(100, 'x'), std::nullopt));
  // Enough inputs to scroll, every other one hidden.
  for (int i = 0; i < 20; ++i) t.add_interaction(interaction("seq 3", "$", i % 2 == 0, "1\n2\n3", ExitStatus(0)));
  expect_round_trips(t);
}

TEST(RoundTrip, EveryStyleAndControlCharacter) {
  std::string controls;
  // The escape character is left out because from_ansi would take it for the start of a sequence.
  // NUL is in, which a std::string carries along where a C string would end.
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\r' && c != '\x1b') controls += c;
  }
  std::string styles;
  // Each attribute is switched on alone and reset after its word, so one that is lost or taken for
  // another shows by itself. Code 4 gives ESC[4m, fx4, ESC[0m.
  for (const char* sgr : {"1", "2", "3", "4", "5", "7", "8", "9"}) {
    styles += std::string("\x1b[") + sgr + "mfx" + sgr + "\x1b[0m ";
  }
  for (int c = 0; c < 8; ++c) {
    // For c = 2 this writes ESC[32;45m, n, ESC[92;102m, b and a reset. Nothing is reset between
    // the two letters, so the bright pair has to replace the normal one.
    styles += "\x1b[3" + std::to_string(c) + ";4" + std::to_string(7 - c) + "mn\x1b[9" + std::to_string(c) + ";10" +
              std::to_string(c) + "mb\x1b[0m";
  }
  Transcript t;
  t.add_interaction(interaction("printf styles", "$", false, styles, ExitStatus(0)));
  // Colours and inversion are added to runs still in force: background 17 joins foreground 208
  // without a reset in between, so a style has to carry both.
  t.add_interaction(interaction("colours", ">>>", false,
                                "\x1b[38;5;208m256\x1b[48;5;17mon\x1b[0m \x1b[38;5;3mlow\x1b[48;5;250m grey \x1b[0m"
                                "\x1b[38;2;167;87;255mtrue\x1b[48;2;16;32;48m on\x1b[7m inverted\x1b[0m\n"
                                "\x1b[7mplain inverted\x1b[0m \x1b[2;48;5;4mdim on blue\x1b[0m",
                                ExitStatus(1)));
  t.add_interaction(interaction("controls", std::nullopt, false, "before " + controls + " after\x7f", std::nullopt));
  t.add_interaction(
      interaction("  markup <a href=\"x\"> & 'q' `=`", "...", false, "<b>&amp;</b> \"'`=", ExitStatus(-2)));
  t.add_interaction(interaction("hidden\nand two lines", "$", true, "out of a hidden input", ExitStatus(127)));
  t.add_interaction(interaction("no output", "$", false, "", ExitStatus(0)));
  // The tab stops the trimming, so only the last line feed goes and the output ends in a line that
  // holds a single tab.
  t.add_interaction(interaction("blank lines", "$", false, "a\n\n\n  b  \n\t\n", std::nullopt));
  // The wide characters come after 80 narrow ones (50 bold, 30 plain), and a break at 40 falls
  // inside the bold run, which then has to be joined again.
  t.add_interaction(interaction("long", "custom>", false,
                                "\x1b[1m" + std::string(50, 'w') + "\x1b[0m" + std::string(30, 'x') +
                                    "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80" + std::string(100, 'y'),
                                ExitStatus(0)));
  expect_round_trips(t);
}

// Random ANSI output: words in random SGR states with the control characters and markup characters
// among them.
std::string random_ansi(std::mt19937& rng) {
  // Draws from 0 to n - 1. How the distribution maps the generator's numbers is left to the
  // standard library, so a seed may give another text with another library.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static const char* const words[] = {"word",         "<tag>", "a&b", "\"q\"", "'s'",  "`=`",  "\xC3\xA9t\xC3\xA9",
                                      "\xE2\x9C\x93", "\t",    "  ",  "\x07",  "\x0c", "\x01", "\x7f",
                                      "]]>",          "--"};
  std::string out;
  // 8 to 47 steps. Styles pile up over them until a step writes the reset or replaces a colour.
  for (int n = 8 + pick(40); n > 0; --n) {
    switch (pick(9)) {
      case 0: out += "\x1b[0m"; break;
      case 1: out += "\x1b[" + std::to_string(1 + pick(9)) + "m"; break;
      case 2: out += "\x1b[" + std::to_string(30 + pick(8)) + "m"; break;
      case 3: out += "\x1b[" + std::to_string(100 + pick(8)) + "m"; break;
      case 4: out += "\x1b[38;5;" + std::to_string(pick(256)) + "m"; break;
      case 5:
        out += "\x1b[48;2;" + std::to_string(pick(256)) + ";" + std::to_string(pick(256)) + ";" +
               std::to_string(pick(256)) + "m";
        break;
      case 6: out += "\n"; break;
      // Draws 7 and 8 both land here, so two steps in nine add a text on average. The bound 16 is
      // the number of entries in words and has to change with it.
      default: out += words[pick(16)]; break;
    }
  }
  return out;
}

TEST(RoundTrip, RandomStyledTranscripts) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Transcript t;
    for (int n = 1 + pick(5); n > 0; --n) {
      static const std::optional<std::string> prompts[] = {"$", ">>>", "...", "#", std::nullopt};
      static const std::optional<ExitStatus> statuses[] = {ExitStatus(0), ExitStatus(1), ExitStatus(-1), std::nullopt};
      // One input in three starts with a blank and one in four gets a second line with markup
      // characters, on average.
      std::string input = pick(3) == 0 ? " lead" : "cmd";
      input += std::to_string(pick(1000)) + (pick(4) == 0 ? "\nnext <&> line" : "");
      // The bounds 5 and 4 are the sizes of the arrays above and have to follow them.
      t.add_interaction(interaction(input, prompts[pick(5)], pick(4) == 0, random_ansi(rng), statuses[pick(4)]));
    }
    expect_round_trips(t);
  }
}

// Output of real programs, captured through a shell.
TEST(RoundTrip, RealProgramOutput) {
  // mkdtemp writes the name it made over the six X's, so the pattern must be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/quendle-round-trip-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directory(dir / "subdir");
  std::ofstream(dir / "notes.txt") << "alpha\nbeta needle\ngamma\nneedle and needle\n";
  std::ofstream(dir / "run.sh") << "#!/bin/sh\n";
  // The executable bit is what makes ls pick the ex colour for the script and mark it under -F.
  std::filesystem::permissions(dir / "run.sh", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("notes.txt", dir / "link");
  // The commit gives git diff something to compare with; the rewrite then changes the second and
  // fourth lines. Name and address are passed with -c, so the commit does not depend on the
  // machine's git settings.
  const std::string git = "cd '" + dir.string() + "' && git init -q && git add notes.txt && " +
                          "git -c user.name=t -c user.email=t@t commit -qm init && " +
                          "printf 'alpha\\nBETA needle\\ngamma\\nnew\\n' > notes.txt";
  ASSERT_EQ(std::system(git.c_str()), 0);

  quendle::shell::ShellOptions<> options;
  options.command.current_dir(dir);
  options.command.env("LS_COLORS", "di=01;34:ln=01;36:ex=01;32");
  options.io_timeout = std::chrono::milliseconds(300);
  options.init_timeout = std::chrono::milliseconds(0);
  // The last command matches nothing, so it prints nothing and exits with 1: a real empty output
  // among the cases.
  auto transcript = Transcript::from_inputs(
      options,
      {UserInput::command("ls --color=always -F"), UserInput::command("git diff --color"),
       UserInput::command("grep --color=always -n needle notes.txt"), UserInput::command("grep -q nothing notes.txt")});
  // Removed before the checks, since a failing ASSERT would return and leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(transcript) << transcript.error().message();
  ASSERT_EQ(transcript->size(), 4u);
  // Without spans the diff came back without styles, and the round trip would pass without having
  // tried them.
  ASSERT_FALSE((*transcript)[1].output.spans().empty());
  expect_round_trips(*transcript);
}

// Terminal output may hold any C0 control character; XML forbids all but tab, LF and CR, raw or
// as references. The images show them as control pictures (U+2400 + code), written as references,
// which the reader turns back; a picture character of the text itself stays one. U+FFFE and U+FFFF,
// forbidden too, become U+FFFD.
TEST(ControlCharacters, ImagesStayWellFormedAndReadBack) {
  std::string controls;
  // The carriage return is in the list: 0x0e follows it, so it is a lone one and has to come back.
  // Escape is tried below, in the wrap mark.
  for (char c = 0; c < 0x20; ++c)
    if (c != '\n' && c != 0x1b) controls += c;
  const std::string pictures = "\u2407\u241b\u2400";
  const std::string text = "a" + controls + "b\xef\xbf\xbe\xef\xbf\xbf" + pictures;
  // Both forbidden characters come back as U+FFFD, which no longer tells which one it was. The
  // control characters and the pictures have to survive unchanged.
  const std::string read_text = "a" + controls + "b\xef\xbf\xbd\xef\xbf\xbd" + pictures;
  styled_text::StyledStringBuilder builder;
  ASSERT_TRUE(builder.push_text(text));
  builder.set_style(styled_text::TextStyle{styled_text::ColorSpec::ansi(2), std::nullopt, std::nullopt, {}});
  // The literal is split because a hex escape takes in all hex digits after it: in one piece, the
  // b and e of "bell" would join the 07.
  ASSERT_TRUE(
      builder.push_text("\x07"
                        "bell\x08"));
  auto output = std::move(builder).build();
  Transcript t;
  t.add_interaction(quendle::Interaction(quendle::UserInput(text, "\x01$"), output, std::nullopt));
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    TemplateOptions options;
    // Title, wrap mark and numbering mark come from the options and not from the transcript, and
    // need the same escaping.
    options.window = quendle::svg::WindowOptions{"title\x07"};
    options.wrap = quendle::svg::HardBreakAt{80, "\x1b>"};
    options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                              quendle::svg::ContinuedLineNumbers::with_mark("\x0c")};
    // render() checks every image with xmllint.
    const std::string svg = template_test::render(image.make(std::move(options)), t);
    // NUL is searched for as well: find gets a char here and not a C string, so it looks for the
    // byte itself.
    for (char c = 0; c < 0x20; ++c) {
      if (c == '\t' || c == '\n' || c == '\r') continue;
      EXPECT_EQ(svg.find(c), std::string::npos) << "raw control character " << int(c);
    }
    // The a of the text is followed by NUL and 0x01, so 0x2400 + 0 and 0x2400 + 1 have to follow
    // it as references.
    EXPECT_NE(svg.find("a&#x2400;&#x2401;"), std::string::npos);
    EXPECT_NE(svg.find("&#x2407;bell&#x2408;"), std::string::npos);
    EXPECT_NE(svg.find("title&#x2407;"), std::string::npos);
    // The text's own pictures have to stand there as raw characters, which is what tells them from
    // the references on reading.
    EXPECT_NE(svg.find(pictures), std::string::npos);
    EXPECT_EQ(svg.find("\xef\xbf\xbe"), std::string::npos);
    const auto back = read_back(svg);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].input.text, read_text);
    EXPECT_EQ((*back)[0].input.prompt, "\x01$");
    EXPECT_EQ((*back)[0].output.text(), read_text +
                                            "\x07"
                                            "bell\x08");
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
  // U+FFFF takes three bytes right after the letters. With 2045 it ends just before byte 2048,
  // with 2046 and 2047 it lies across that place, with 2048 it starts there, and with 4095 it lies
  // across byte 4096.
  for (std::size_t before : {2045u, 2046u, 2047u, 2048u, 4095u}) {
    styled_text::StyledStringBuilder builder;
    ASSERT_TRUE(builder.push_text(std::string(before, 'x') + "\xef\xbf\xbf\x07" + std::string(3000, 'y')));
    Transcript t;
    t.add_interaction(quendle::Interaction(quendle::UserInput("x", "$"), std::move(builder).build(), std::nullopt));
    TemplateOptions one_line;
    // A line break would put markup between the letters and the character searched for below.
    one_line.wrap.reset();
    const std::string svg = template_test::render(Template(std::move(one_line)), t);
    EXPECT_EQ(svg.find("\xef\xbf\xbf"), std::string::npos) << before;
    // This matches only if the three bytes were replaced as one unit; a character cut in two would
    // leave something else between the x and the y.
    EXPECT_NE(svg.find(std::string(50, 'x') + "\ufffd&#x2407;y"), std::string::npos) << before;
  }
}

}  // namespace
