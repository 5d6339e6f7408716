// The main proof of snapshot reading: transcripts rendered through the embedded templates read back to
// the same transcript (texts, styles, prompts, hidden flags and exit statuses where the image has them) under the
// options that change the markup: line numbers, hard wrapping, scrolling, the window frame. The transcripts are
// captured from real programs at test time, or random.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <handlebars/writer.hpp>
#include <styled_text/rich_writer.hpp>
#include <unistd.h>
#include <xml/byte_source.hpp>

#include "quendle/shell/capture.hpp"
#include "quendle/snapshot/parse_error.hpp"
#include "quendle/svg/template.hpp"
#include "quendle/transcript.hpp"

namespace quendle {
namespace {

using styled_text::StyledString;
using svg::Template;
using svg::TemplateOptions;

// The style of every byte of a styled text.
std::vector<styled_text::TextStyle> styles_of(const StyledString& s) {
  // One entry per byte makes the comparison independent of how a text is cut into spans: two
  // adjacent spans of one style equal a single span over both. Bytes outside the spans keep the
  // default style.
  std::vector<styled_text::TextStyle> out(s.text().size());
  for (const auto& span : s.spans()) {
    for (std::uint64_t i = span.start; i < span.start + span.len; ++i) out[i] = span.style;
  }
  return out;
}

// Equal texts with equal styles, except on line feeds: the images break lines outside the styled
// runs, so a line feed reads back unstyled (the snapshot comparison leaves line breaks out too).
::testing::AssertionResult same_output(const StyledString& read, const StyledString& written) {
  // Texts are compared first because the loop below relies on it: with equal texts both style
  // lists have the same length and one index fits both.
  if (read.text() != written.text()) {
    return ::testing::AssertionFailure() << "text " << styled_text::to_rich(read) << " vs "
                                         << styled_text::to_rich(written);
  }
  const auto a = styles_of(read);
  const auto b = styles_of(written);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (read.text()[i] != '\n' && !(a[i] == b[i])) {
      return ::testing::AssertionFailure()
             << "style at byte " << i << ": " << styled_text::to_rich(read) << " vs " << styled_text::to_rich(written);
    }
  }
  return ::testing::AssertionSuccess();
}

// One way of rendering that must not change what is read back. The name appears in failure traces.
struct OptionSet {
  const char* name;
  // A function rather than a stored value, so each rendering gets fresh options that it may move
  // from.
  TemplateOptions (*make)();
};

const std::vector<OptionSet>& option_sets() {
  static const std::vector<OptionSet> sets = {
      {"defaults", [] { return TemplateOptions{}; }},
      {"continuous line numbers",
       [] {
         TemplateOptions o;
         o.line_numbers = svg::LineNumberingOptions{svg::LineNumberingScope::Continuous, {}};
         return o;
       }},
      {"numbers per output, narrow wrap, continued mark",
       [] {
         TemplateOptions o;
         // The mark for continued lines is printed in the line-number column, so it must not show
         // up in the text that is read back.
         o.line_numbers = svg::LineNumberingOptions{svg::LineNumberingScope::EachOutput, {std::string("\xE2\x80\xA6")}};
         // With such a small width nearly any output line is wrapped, and the wrap mark must
         // vanish on reading together with the break.
         o.wrap = svg::HardBreakAt{9, "\xC2\xBB"};
         return o;
       }},
      {"continuous output numbers, empty marks",
       [] {
         TemplateOptions o;
         o.line_numbers = svg::LineNumberingOptions{svg::LineNumberingScope::ContinuousOutputs, {std::string()}};
         // Empty marks are a case of their own: the reader must recognize a wrapped line without
         // any visible character to go by.
         o.wrap = svg::HardBreakAt{5, ""};
         return o;
       }},
      {"window and scrolling",
       [] {
         TemplateOptions o;
         // The title holds markup characters, so the image is well-formed only if the template
         // escapes them.
         o.window = svg::WindowOptions{"a <title> & more"};
         o.scroll = svg::ScrollOptions{};
         return o;
       }},
      {"no wrapping",
       [] {
         TemplateOptions o;
         o.wrap.reset();
         return o;
       }},
  };
  return sets;
}

// The embedded images, and whether they write exit statuses (the pure-SVG one does not).
struct Image {
  const char* name;
  // Takes the options by value and moves them into the template.
  Template (*make)(TemplateOptions);
  // Tells expect_round_trips() whether to expect the original status or none.
  bool writes_exit_status;
};

const std::vector<Image>& images() {
  static const std::vector<Image> all = {
      {"default image", [](TemplateOptions o) { return Template(std::move(o)); }, true},
      {"pure SVG image", [](TemplateOptions o) { return Template::pure(std::move(o)); }, false},
  };
  return all;
}

// Renders `transcript` through every image under every option set and reads each image back.
void expect_round_trips(const Transcript& transcript) {
  // Six option sets times two images make twelve renderings per transcript. The ASSERT checks
  // return from this helper only, so a failure skips the remaining combinations while the calling
  // test goes on.
  for (const OptionSet& set : option_sets()) {
    for (const Image& image : images()) {
      // Names the combination in any failure below, since the same checks run for all of them.
      SCOPED_TRACE(std::string(set.name) + ", " + image.name);
      const Template tpl = image.make(set.make());
      std::string svg;
      handlebars::StringWriter out(svg);
      const auto rendered = tpl.render(transcript, out);
      ASSERT_TRUE(rendered) << rendered.error().message();
      xml::MemorySource source(svg);
      xml::BufferedReader input(source);
      const auto read = Transcript::from_svg(input);
      // On failure the whole image is printed, because the byte range in the message means nothing
      // without it.
      ASSERT_TRUE(read) << read.error().message() << "\n" << svg;
      // Has to hold before the loop, which indexes both transcripts with the same number.
      ASSERT_EQ(read->size(), transcript.size()) << svg;
      for (std::size_t i = 0; i < transcript.size(); ++i) {
        const Interaction& want = transcript[i];
        const Interaction& got = (*read)[i];
        EXPECT_EQ(got.input.text, want.input.text) << "input " << i;
        // An absent prompt is written as an empty prompt element.
        EXPECT_EQ(got.input.prompt, want.input.prompt.value_or("")) << "input " << i;
        EXPECT_EQ(got.input.hidden, want.input.hidden) << "input " << i;
        // For the image without statuses the expected value is none, so a status appearing there
        // would fail as well.
        EXPECT_EQ(got.exit_status, image.writes_exit_status ? want.exit_status : std::nullopt) << "input " << i;
        EXPECT_TRUE(same_output(got.output, want.output)) << "output " << i;
      }
    }
  }
}

Interaction interaction(std::string input, std::optional<std::string> prompt, bool hidden, std::string_view ansi,
                        std::optional<ExitStatus> status) {
  auto output = StyledString::from_ansi(ansi);
  // EXPECT, since the ASSERT macros cannot be used in a function that returns a value. After a
  // failure the interaction gets an empty output and the test continues.
  EXPECT_TRUE(output) << output.error().message();
  Interaction i = Interaction::create(UserInput(std::move(input), std::move(prompt), hidden),
                                      output ? std::move(*output) : StyledString());
  i.exit_status = status;
  return i;
}

TEST(RoundTrip, EveryStyleAndControlCharacter) {
  std::string controls;
  // Collects the 32 control characters except two, 30 in all, NUL included. The escape character
  // is left out because from_ansi would take it as the start of a sequence.
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\r' && c != '\x1b') controls += c;
  }
  std::string styles;
  for (const char* sgr : {"1", "2", "3", "4", "5", "7", "8", "9"}) {
    // The reset after each word keeps the attributes apart, so one that gets lost in the image
    // cannot be covered up by another.
    styles += std::string("\x1b[") + sgr + "mfx" + sgr + "\x1b[0m ";
  }
  for (int c = 0; c < 8; ++c) {
    // Each colour appears in its normal and bright form, as text and as background. For c = 2 the
    // first letter gets 32;45, green on magenta, and the second 92;102, bright green on bright
    // green.
    styles += "\x1b[3" + std::to_string(c) + ";4" + std::to_string(7 - c) + "mn\x1b[9" + std::to_string(c) + ";10" +
              std::to_string(c) + "mb\x1b[0m";
  }
  Transcript t;
  t.add_interaction(interaction("printf styles", "$", false, styles, ExitStatus(0)));
  // Covers palette and 24-bit colours on either side, and inversion both with and without explicit
  // colours.
  t.add_interaction(interaction("colours", ">>>", false,
                                "\x1b[38;5;208m256\x1b[48;5;17mon\x1b[0m \x1b[38;5;3mlow\x1b[48;5;250m grey \x1b[0m"
                                "\x1b[38;2;167;87;255mtrue\x1b[48;2;16;32;48m on\x1b[7m inverted\x1b[0m\n"
                                "\x1b[7mplain inverted\x1b[0m \x1b[2;48;5;4mdim on blue\x1b[0m",
                                ExitStatus(1)));
  // Neither a prompt nor a status is given here, which checks the two absent cases together with
  // the control characters.
  t.add_interaction(interaction("controls", std::nullopt, false, "before " + controls + " after\x7f", std::nullopt));
  t.add_interaction(
      interaction("  markup <a href=\"x\"> & 'q' `=`", "...", false, "<b>&amp;</b> \"'`=", ExitStatus(-2)));
  // A hidden input still has its text in the image, so both of its lines must come back along with
  // the flag.
  t.add_interaction(interaction("hidden\nand two lines", "$", true, "out of a hidden input", ExitStatus(127)));
  t.add_interaction(interaction("no output", "$", false, "", ExitStatus(0)));
  t.add_interaction(interaction("blank lines", "$", false, "a\n\n\n  b  \n\t\n", std::nullopt));
  // A single line of 183 characters, long enough to be cut many times at widths 9 and 5. It must
  // read back without any of those cuts, also around the bold run and the multi-byte characters in
  // the middle.
  t.add_interaction(interaction("long", "custom>", false,
                                "\x1b[1m" + std::string(50, 'w') + "\x1b[0m" + std::string(30, 'x') +
                                    "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80" + std::string(100, 'y'),
                                ExitStatus(0)));
  expect_round_trips(t);
}

// Random ANSI output: words in random SGR states with the control characters and markup characters
// among them.
std::string random_ansi(std::mt19937& rng) {
  // Gives a number from 0 to n - 1, so n can be the length of the list being indexed.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The list has 16 entries, matching the pick(16) below; the two numbers have to change together.
  static const char* const words[] = {"word",         "<tag>", "a&b", "\"q\"", "'s'",  "`=`",  "\xC3\xA9t\xC3\xA9",
                                      "\xE2\x9C\x93", "\t",    "  ",  "\x07",  "\x0c", "\x01", "\x7f",
                                      "]]>",          "--"};
  std::string out;
  // Between 8 and 47 pieces.
  for (int n = 8 + pick(40); n > 0; --n) {
    // Seven of the nine numbers have a case of their own and the other two add a word, so words
    // come twice as often as any other piece. Styles accumulate until a reset is drawn, which
    // produces mixed states that the fixed test does not list.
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
      default: out += words[pick(16)]; break;
    }
  }
  return out;
}

TEST(RoundTrip, RandomStyledTranscripts) {
  // Fixed seeds give the same transcripts on each run of a build, and the trace names the seed
  // needed to replay a failure.
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Transcript t;
    for (int n = 1 + pick(5); n > 0; --n) {
      static const std::optional<std::string> prompts[] = {"$", ">>>", "...", "#", std::nullopt};
      static const std::optional<ExitStatus> statuses[] = {ExitStatus(0), ExitStatus(1), ExitStatus(-1), std::nullopt};
      // A third of the inputs begin with a blank. It has to survive although reading drops one
      // blank after the prompt.
      std::string input = pick(3) == 0 ? " lead" : "cmd";
      input += std::to_string(pick(1000)) + (pick(4) == 0 ? "\nnext <&> line" : "");
      t.add_interaction(interaction(input, prompts[pick(5)], pick(4) == 0, random_ansi(rng), statuses[pick(4)]));
    }
    expect_round_trips(t);
  }
}

// Output of real programs, captured through a shell.
TEST(RoundTrip, RealProgramOutput) {
  // A writable array, because mkdtemp replaces the X characters in place; the path is therefore
  // built from it only after the call.
  char pattern[] = "/tmp/quendle-round-trip-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directory(dir / "subdir");
  // The unnamed streams close at the end of their statements, so the contents are on disk before
  // the permissions change and git run.
  std::ofstream(dir / "notes.txt") << "alpha\nbeta needle\ngamma\nneedle and needle\n";
  std::ofstream(dir / "run.sh") << "#!/bin/sh\n";
  // Makes the script executable, so that ls shows it in another colour and with another suffix
  // than the plain file, next to a directory and a link.
  std::filesystem::permissions(dir / "run.sh", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("notes.txt", dir / "link");
  // The file is committed and then overwritten, which leaves a difference for git diff to show.
  // The identity is passed on the command line so that the commit does not depend on the machine's
  // git configuration.
  const std::string git = "cd '" + dir.string() + "' && git init -q && git add notes.txt && " +
                          "git -c user.name=t -c user.email=t@t commit -qm init && " +
                          "printf 'alpha\\nBETA needle\\ngamma\\nnew\\n' > notes.txt";
  ASSERT_EQ(std::system(git.c_str()), 0);

  shell::ShellOptions<> options;
  options.command.current_dir(dir);
  // Fixed colours, so the listing does not depend on the environment the tests run in.
  options.command.env("LS_COLORS", "di=01;34:ln=01;36:ex=01;32");
  options.io_timeout = std::chrono::milliseconds(300);
  options.init_timeout = std::chrono::milliseconds(0);
  // The last command finds nothing and prints nothing, which adds an empty output and a grep
  // status other than 0.
  auto transcript = Transcript::from_inputs(
      options,
      {UserInput::command("ls --color=always -F"), UserInput::command("git diff --color"),
       UserInput::command("grep --color=always -n needle notes.txt"), UserInput::command("grep -q nothing notes.txt")});
  // Removed before the assertions, as a failing one would leave the test and the directory behind.
  // The captured transcript no longer needs it.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(transcript) << transcript.error().message();
  ASSERT_EQ(transcript->size(), 4u);
  // Makes sure the diff really came out coloured; with plain text the round trip would pass
  // without testing any styles of it.
  ASSERT_FALSE((*transcript)[1].output.spans().empty());
  expect_round_trips(*transcript);
}

}  // namespace
}  // namespace quendle
