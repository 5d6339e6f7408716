// Comparing recorded transcripts with re-runs: results, the per-input report, logs; transcripts built in
// code, and real re-runs through a shell.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <console/stripper.hpp>
#include <styled_text/builder.hpp>
#include <styled_text/style_diff.hpp>
#include <styled_text/text_diff.hpp>
#include <tracing/testing.hpp>
#include <xml/byte_source.hpp>

#include "quendle/shell/capture.hpp"
#include "quendle/shell/signals.hpp"
#include "quendle/snapshot/parse_error.hpp"
#include "quendle/snapshot/test_config.hpp"
#include "quendle/svg/template/template.hpp"
#include "report_support.hpp"

namespace quendle::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FailingWriter;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::StringWriter;
using tracing::testing::CapturedEvent;

// SGR 92 is bright green and 91 bright red, and the reset comes before the closing bracket, so the
// mark alone is coloured. These strings are written out byte for byte: a change of colour or
// spacing in the report must be made here too.
constexpr std::string_view PASS = "  [\x1b[92m+\x1b[0m] Input: ";
constexpr std::string_view STYLE_FAIL = "  [\x1b[91m#\x1b[0m] Input: ";
constexpr std::string_view TEXT_FAIL = "  [\x1b[91m-\x1b[0m] Input: ";

// Throws on malformed escape sequences, so a mistake in a test's literal ends that test at once
// and is not taken for a comparison result.
styled_text::StyledString ansi(std::string_view text) {
  auto parsed = styled_text::StyledString::from_ansi(text);
  if (!parsed) throw std::runtime_error("bad ANSI in a test");
  return std::move(*parsed);
}

// The exit status is 0 for both sides of every comparison built from this helper, so such tests
// vary in text and style alone.
Interaction interaction(std::string input, std::string_view output) {
  return Interaction(UserInput::command(std::move(input)), ansi(output), ExitStatus(0));
}

// Takes the list by value so that the interactions can be moved into the transcript. Their order
// is kept, and comparison pairs inputs by position.
Transcript transcript_of(std::vector<Interaction> interactions) {
  Transcript t;
  for (Interaction& i : interactions) t.add_interaction(std::move(i));
  return t;
}

struct Compared {
  TestStats stats;
  std::string report;
};

// Suits only comparisons that are expected to succeed, since an I/O error is thrown. Tests of
// failing writers call compare_transcripts directly.
Compared compare(const Transcript& parsed, const Transcript& reproduced, MatchPrecision precision,
                 TestOutput output = TestOutput::Normal) {
  StringWriter out(7);
  auto stats = TestConfig::compare_transcripts(out, parsed, reproduced, precision, output);
  if (!stats) throw std::runtime_error(stats.error().message());
  // Each use of this helper thereby also checks that a comparison flushes its writer exactly once,
  // even when the report is empty.
  EXPECT_EQ(out.flushes, 1);
  return {std::move(*stats), std::move(out.text)};
}

// Builds the expected diff with the same library and layout as the report, so a wrong layout here
// would go unseen where only this helper is used. TextDiffIsIndentedUnderTheMark spells the lines
// out literally for that reason.
std::string text_diff(std::string_view lhs, std::string_view rhs) {
  std::string out;
  styled_text::TextDiff{lhs, rhs}.append_to(out, {.width = 4, .align = styled_text::TextDiffLayout::Align::Right});
  return out;
}

// The order matters: the text with its marked spans comes first, the table of positions after it,
// as in the report.
std::string style_report(const styled_text::StyledString& lhs, const styled_text::StyledString& rhs) {
  const styled_text::StyleDiff diff(lhs.as_str(), rhs.as_str());
  std::string out;
  diff.append_annotated(out);
  diff.append_table(out);
  return out;
}

// A match counts as passed when it reaches at least the precision asked for. For a failed text, a
// text-only match and a precise match, that gives 2 passed and 1 failure at TextOnly, but 1 passed
// and 2 failures at Precise.
TEST(TestStats, CountsAtTheRequiredPrecision) {
  const struct {
    std::vector<MatchResult> matches;
    std::size_t text_only_passed;
    std::size_t precise_passed;
  } cases[] = {
      {{}, 0, 0},
      {{std::nullopt, MatchPrecision::TextOnly, MatchPrecision::Precise}, 2, 1},
      {{std::nullopt, std::nullopt}, 0, 0},
      {{MatchPrecision::Precise, MatchPrecision::Precise}, 2, 2},
  };
  for (const auto& c : cases) {
    const TestStats stats{c.matches};
    SCOPED_TRACE(debug_form(stats));
    EXPECT_EQ(stats.passed(MatchPrecision::TextOnly), c.text_only_passed);
    // Passed and failed inputs must add up to all inputs at either precision; an empty list gives
    // 0 and 0.
    EXPECT_EQ(stats.failures(MatchPrecision::TextOnly), c.matches.size() - c.text_only_passed);
    EXPECT_EQ(stats.passed(MatchPrecision::Precise), c.precise_passed);
    EXPECT_EQ(stats.failures(MatchPrecision::Precise), c.matches.size() - c.precise_passed);
  }
  // Logged results use this same form, which LogsEachComparison looks for in the "return" field.
  EXPECT_EQ(debug_form(TestStats{{std::nullopt, MatchPrecision::TextOnly, MatchPrecision::Precise}}),
            "TestStats { matches: [None, Some(TextOnly), Some(Precise)] }");
}

// Which block is expected below the input line: nothing, a text diff or a style report.
enum class Details { None, Text, Style };

TEST(CompareTranscripts, ResultMarkAndDetailsPerInput) {
  // Both strings carry the text "red plain" and differ only in the colour of its first three
  // characters.
  const std::string red = "\x1b[31mred\x1b[0m plain";
  const std::string green = "\x1b[32mred\x1b[0m plain";
  const struct {
    const char* name;
    std::string recorded;
    std::string rerun;
    MatchPrecision precision;
    // The level reached, never above the level asked for: equal styles still give TextOnly when
    // precision is TextOnly. At Precise, equal text with other styles also gives TextOnly, which
    // there is a failure and gets the "#" mark.
    MatchResult result;
    std::string_view line;
    Details details;
  } cases[] = {
      {"same text and styles", red, red, MatchPrecision::TextOnly, MatchPrecision::TextOnly, PASS, Details::None},
      {"same text and styles, precise", red, red, MatchPrecision::Precise, MatchPrecision::Precise, PASS,
       Details::None},
      {"other colours, text only", red, green, MatchPrecision::TextOnly, MatchPrecision::TextOnly, PASS, Details::None},
      {"other colours, precise", red, green, MatchPrecision::Precise, MatchPrecision::TextOnly, STYLE_FAIL,
       Details::Style},
      {"colours that differ on blanks only", "a\x1b[31m \x1b[0m", "a ", MatchPrecision::Precise,
       MatchPrecision::Precise, PASS, Details::None},
      {"a background on a blank counts", "a\x1b[41m \x1b[0m", "a ", MatchPrecision::Precise, MatchPrecision::TextOnly,
       STYLE_FAIL, Details::Style},
      {"other text", "abc", "abd", MatchPrecision::TextOnly, std::nullopt, TEXT_FAIL, Details::Text},
      {"other text, precise", red, "red plain!", MatchPrecision::Precise, std::nullopt, TEXT_FAIL, Details::Text},
      {"a prefix is not equal", "abc", "ab", MatchPrecision::TextOnly, std::nullopt, TEXT_FAIL, Details::Text},
      {"both empty", "", "", MatchPrecision::Precise, MatchPrecision::Precise, PASS, Details::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = transcript_of({interaction("cmd", c.recorded)});
    const auto rerun = transcript_of({interaction("cmd", c.rerun)});
    const Compared compared = compare(parsed, rerun, c.precision);
    EXPECT_THAT(compared.stats.matches, ElementsAre(c.result));
    std::string expected = std::string(c.line) + "cmd\n";
    // The recorded side goes left and the re-run right. The diff takes the parsed text, not the
    // case's raw string, because the latter still holds escape sequences.
    if (c.details == Details::Text) expected += text_diff(parsed[0].output.text(), rerun[0].output.text());
    if (c.details == Details::Style) expected += style_report(parsed[0].output, rerun[0].output);
    EXPECT_EQ(compared.report, expected);
  }
}

TEST(CompareTranscripts, TextDiffIsIndentedUnderTheMark) {
  // The shared line "a" is indented by four blanks, while "b" and "c" have their sign in the first
  // of those four columns, so all texts line up.
  const Compared compared = compare(transcript_of({interaction("echo", "a\nb")}),
                                    transcript_of({interaction("echo", "a\nc")}), MatchPrecision::TextOnly);
  EXPECT_EQ(console::strip_ansi(compared.report), "  [-] Input: echo\nDiff < left / right > :\n    a\n<   b\n>   c\n");
}

TEST(CompareTranscripts, VerboseShowsPassedOutputsIndentedInGrey) {
  // The first recorded output has a bold word that the re-run lacks. That still passes at
  // TextOnly, and it lets the test see that the recorded style is dropped when the output is
  // shown.
  const auto parsed = transcript_of({interaction("two", "\x1b[1mline\x1b[0m one\n\nline three"),
                                     interaction("empty", ""), interaction("changed", "old")});
  const auto rerun = transcript_of(
      {interaction("two", "line one\n\nline three"), interaction("empty", ""), interaction("changed", "new")});
  const Compared compared = compare(parsed, rerun, MatchPrecision::TextOnly, TestOutput::Verbose);
  // The recorded output is shown, as plain text; empty lines stay empty; a failed input gets only its diff.
  EXPECT_EQ(compared.report, std::string(PASS) + "two\n" + "\x1b[38;5;244m    line one\n\n    line three\n\x1b[0m" +
                                 std::string(PASS) + "empty\n" + "\x1b[38;5;244m\n\x1b[0m" + std::string(TEXT_FAIL) +
                                 "changed\n" + text_diff("old", "new"));
  // The output mode may change only what is written: results are equal in both modes, and passed
  // outputs are missing from the normal report.
  EXPECT_EQ(compared.stats, compare(parsed, rerun, MatchPrecision::TextOnly, TestOutput::Normal).stats);
  EXPECT_THAT(compare(parsed, rerun, MatchPrecision::TextOnly, TestOutput::Normal).report, Not(HasSubstr("line one")));
}

// The report without its own SGR sequences, which are all it may hold of escape sequences.
std::string without_sgr(const std::string& report) {
  // Matches only sequences that end in "m". Any other sequence, such as one that clears the
  // screen, keeps its ESC and is then caught by holds_raw_controls.
  static const std::regex sgr("\x1b\\[[0-9;]*m");
  return std::regex_replace(report, sgr, "");
}

// Whether `text` holds a character that a terminal acts on: C0 controls but tab and line feed, DEL, C1.
bool holds_raw_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and every
    // non-ASCII character would count as a control.
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7f) return true;
    // UTF-8 writes U+0080 to U+009F as 0xc2 followed by 0x80 to 0x9f. U+009B is c2 9b and is
    // reported, while the no-break space, c2 a0, is not. The bound on i keeps a trailing 0xc2 from
    // reading past the end.
    if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

TEST(CompareTranscripts, ControlCharactersAreShownNeverWritten) {
  // Outputs as the reader may build them: any character but ESC, carriage returns included.
  const auto output = [](const std::string& text, const styled_text::TextStyle& style) {
    // The builder takes the text as it stands, where the ansi helper would parse it for escape
    // sequences. It refuses ESC, which is why the escape case has in_outputs set to false.
    styled_text::StyledStringBuilder builder;
    builder.set_style(style);
    if (!builder.push_text(text)) throw std::runtime_error("ESC in an output");
    return std::move(builder).build();
  };
  const styled_text::TextStyle red{.fg = styled_text::ColorSpec::ansi(1)};
  // A C0 control is shown as the control picture at U+2400 plus its code: carriage return, 0x0d,
  // becomes U+240D and ESC, 0x1b, becomes U+241B. The C1 controls in the table become U+FFFD.
  const struct {
    const char* name;
    std::string control;
    std::string shown;
    bool in_outputs;
  } cases[] = {
      {"carriage return", "\r", "\u240d", true}, {"bell", "\a", "\u2407", true},
      {"backspace", "\b", "\u2408", true},       {"escape (inputs only)", "\x1b", "\u241b", false},
      {"CSI", "\u009b", "\ufffd", true},         {"OSC", "\u009d", "\ufffd", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The control stands in the input of every case, so the input line is tested even where
    // outputs cannot hold the character.
    const std::string input = "true #" + c.control + "echo hello";
    const std::string text = c.in_outputs ? "a" + c.control + "b" : "ab";
    const std::string shown = c.in_outputs ? "a" + c.shown + "b" : "ab";
    // A passed input (its output shown in verbose mode), one whose text differs, one whose style differs.
    Transcript parsed;
    Transcript rerun;
    parsed.add_interaction(Interaction(UserInput::command(input), output(text, {}), ExitStatus(0)));
    rerun.add_interaction(Interaction(UserInput::command(input), output(text, {}), ExitStatus(0)));
    parsed.add_interaction(Interaction(UserInput::command(input), output(text, {}), ExitStatus(0)));
    // The re-run repeats the first line and adds one ending in "!", so the diff has one equal line
    // and one on the right only. The control thus passes through both kinds of diff line.
    rerun.add_interaction(Interaction(UserInput::command(input), output(text + "\n" + text + "!", {}), ExitStatus(0)));
    // Same text, but red on the recorded side only, which leads to the style report at Precise.
    parsed.add_interaction(Interaction(UserInput::command(input), output(text, red), ExitStatus(0)));
    rerun.add_interaction(Interaction(UserInput::command(input), output(text, {}), ExitStatus(0)));

    const Compared compared = compare(parsed, rerun, MatchPrecision::Precise, TestOutput::Verbose);
    EXPECT_THAT(compared.stats.matches, ElementsAre(MatchPrecision::Precise, std::nullopt, MatchPrecision::TextOnly));
    // The report's own colours must go first, as they hold ESC too. A control that is left after
    // that came from an input or an output.
    const std::string plain = without_sgr(compared.report);
    EXPECT_FALSE(holds_raw_controls(plain)) << ::testing::PrintToString(plain);
    const std::string shown_input = "true #" + c.shown + "echo hello\n";
    // The carets cover the differing span, here the whole text: three for "a", the shown control
    // and "b", or two for "ab" when the control is in the input only.
    EXPECT_THAT(plain, ::testing::StartsWith("  [+] Input: " + shown_input + "    " + shown + "\n" +
                                             "  [-] Input: " + shown_input + "Diff < left / right > :\n    " + shown +
                                             "\n>   " + shown + "!\n" + "  [#] Input: " + shown_input + "> " + shown +
                                             "\n> " + std::string(c.in_outputs ? 3 : 2, '^') + "\n"));
    EXPECT_THAT(plain, HasSubstr("Positions"));
  }
}

TEST(CompareTranscripts, MultiLineInputIsMarkedOnce) {
  const Compared compared = compare(transcript_of({interaction("echo a\necho b", "a\nb")}),
                                    transcript_of({interaction("echo a\necho b", "a\nb")}), MatchPrecision::TextOnly);
  // Only the first line follows the mark; later lines of the input are written as they are,
  // without indentation.
  EXPECT_EQ(compared.report, std::string(PASS) + "echo a\necho b\n");
}

TEST(CompareTranscripts, OnlyPairsUpToTheShorterTranscript) {
  const auto three = transcript_of({interaction("a", "1"), interaction("b", "2"), interaction("c", "3")});
  const auto two = transcript_of({interaction("a", "1"), interaction("b", "x")});
  // The third recorded input has no partner, so it is neither counted as a failure nor named in
  // the report.
  const Compared fewer_reruns = compare(three, two, MatchPrecision::TextOnly);
  EXPECT_THAT(fewer_reruns.stats.matches, ElementsAre(MatchPrecision::TextOnly, std::nullopt));
  EXPECT_THAT(fewer_reruns.report, Not(HasSubstr("Input: c")));
  // Surplus re-runs are passed over in the same way, and with no recorded inputs at all the report
  // is empty.
  EXPECT_EQ(compare(two, three, MatchPrecision::TextOnly).stats.matches.size(), 2u);
  EXPECT_THAT(compare(Transcript{}, three, MatchPrecision::Precise).report, IsEmpty());
}

TEST(CompareTranscripts, AFailedWriteEndsTheComparisonAtOnce) {
  // The first pair differs and the second is equal, so a comparison that went on after the failure
  // would try to write the line for "b".
  const auto parsed = transcript_of({interaction("a", "1"), interaction("b", "2")});
  const auto rerun = transcript_of({interaction("a", "x"), interaction("b", "2")});
  // At info level the per-input debug messages stay out, which leaves the error as the only event
  // to count.
  tracing::testing::Capture logs("quendle::test=info");
  // The budget ends inside the first input's diff.
  FailingWriter out(40);
  auto stats = TestConfig::compare_transcripts(out, parsed, rerun, MatchPrecision::TextOnly, TestOutput::Normal);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().kind(), IoErrorKind::BrokenPipe);
  // The first input's line takes 24 bytes with its colour codes, 22 for the mark and 2 for "a" and
  // the line feed, so a budget of 40 runs out 16 bytes into the diff.
  EXPECT_EQ(out.text.size(), 40u);
  EXPECT_THAT(out.text, Not(HasSubstr("Input: b")));
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, tracing::Level::Error);
  EXPECT_EQ(events[0].field("error"), "pipe closed");
  // The failure is logged once, within the span of the comparison.
  EXPECT_THAT(events[0].spans, ElementsAre("compare_transcripts"));

  // The comparison must also return an error when only the final flush fails, or output lost in a
  // buffer would pass for a complete report.
  FailingWriter failing_flush(1000, true);
  EXPECT_FALSE(
      TestConfig::compare_transcripts(failing_flush, parsed, rerun, MatchPrecision::TextOnly, TestOutput::Normal));
}

TEST(CompareTranscripts, LogsEachComparison) {
  // The first pair has equal text but other styles, the second has other text, so the log shows
  // both the path with a style comparison and the one without.
  const auto parsed = transcript_of({interaction("same", "\x1b[31mx\x1b[0m"), interaction("other", "a")});
  const auto rerun = transcript_of({interaction("same", "x"), interaction("other", "b")});
  tracing::testing::Capture logs("quendle::test=debug");
  compare(parsed, rerun, MatchPrecision::Precise);

  const auto spans = logs.spans();
  // One span for the whole comparison, then one for each of the two pairs.
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].name, "compare_transcripts");
  EXPECT_EQ(spans[0].level, tracing::Level::Info);
  EXPECT_EQ(spans[1].name, "compare_interaction");
  EXPECT_EQ(spans[1].level, tracing::Level::Debug);
  EXPECT_EQ(spans[1].target, "quendle::test::config_impl");
  // The prompt "$" is there because UserInput::command sets it; the interaction helper passes only
  // the text.
  EXPECT_EQ(spans[1].field("input"), "UserInput { text: \"same\", prompt: Some(\"$\"), hidden: false }");

  std::vector<std::string> messages;
  for (const CapturedEvent& e : logs.events()) messages.push_back(e.message);
  // No style comparison for different texts.
  EXPECT_THAT(messages, ElementsAre("compared output texts", "compared output coloring", "compared output texts", ""));
  const auto events = logs.events();
  // The first event tells the result of the text comparison alone. The styles are looked at
  // afterwards, so TextOnly here does not yet say whether they match.
  EXPECT_EQ(events[0].field("actual_match"), "Some(TextOnly)");
  EXPECT_THAT(events[1].field("diff").value_or(""), HasSubstr("differing_spans: [DiffStyleSpan { start: 0, len: 1"));
  EXPECT_EQ(events[2].field("actual_match"), "None");
  // The last event has no message and carries the returned value, which holds a result for the
  // failed input as well.
  EXPECT_EQ(events[3].field("return"), "TestStats { matches: [Some(TextOnly), None] }");
  EXPECT_EQ(events[3].level, tracing::Level::Info);
}

// Real re-runs through sh.

std::vector<CapturedEvent> errors_of(const tracing::testing::Capture& logs) {
  std::vector<CapturedEvent> out;
  for (CapturedEvent& e : logs.events()) {
    if (e.level == tracing::Level::Error) out.push_back(std::move(e));
  }
  return out;
}

constexpr auto IO_TIMEOUT = 300ms;

// Recording and re-running share these settings, so a mismatch comes from the transcripts and not
// from the shell's set-up. Colour is off by default to let tests compare standard output as plain
// text; those that need precise matching set it themselves.
TestConfig sh_config(TestOutput output = TestOutput::Normal, console::ColorMode color = console::ColorMode::Never) {
  traits::ProcessCommand command("sh");
  command.env("TERM", "dumb");
  TestConfig config{.shell_options = shell::ShellOptions<>(std::move(command))};
  config.shell_options.status_check = shell::StatusCheck::posix();
  config.shell_options.io_timeout = IO_TIMEOUT;
  config.shell_options.init_timeout = 0ms;
  config.output = output;
  config.color_choice = color;
  return config;
}

// Throws when the capture fails, so a shell that cannot run is not mistaken for a failed
// comparison.
Transcript record(const std::vector<std::string>& commands) {
  auto config = sh_config();
  std::vector<UserInput> inputs;
  for (const std::string& c : commands) inputs.push_back(UserInput::command(c));
  auto transcript = Transcript::from_inputs(config.shell_options, std::move(inputs));
  if (!transcript) throw std::runtime_error(transcript.error().message());
  return std::move(*transcript);
}

struct Tested {
  // Holds either the results with the reproduced transcript or an error; tests must check it
  // before they read the pair.
  std::expected<std::pair<TestStats, Transcript>, IoError> result;
  std::string stdout_text;
};

Tested run_test(TestConfig& config, const Transcript& parsed) {
  // Text still waiting in the stdio buffer would otherwise be flushed into the capture and appear
  // as part of the report.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  // Errors come back as a value here, so the capture is ended and standard output restored after a
  // failed run too.
  auto result = config.test_transcript_for_stats(parsed);
  return {std::move(result), ::testing::internal::GetCapturedStdout()};
}

// Covers styled output, output of two lines, and a command with no output and a non-zero status.
// The backslashes are doubled so that the shell's printf produces the escape: the input text
// itself holds no ESC.
const std::vector<std::string> COLORED = {"printf '\\033[1;31mred\\033[0m and \\033[42mgreen\\033[0m\\n'",
                                          "echo plain; echo more", "false"};

TEST(TestTranscript, ARecordedTranscriptPassesPreciselyWhenRunAgain) {
  const Transcript recorded = record(COLORED);
  auto config = sh_config();
  config.match_precision = MatchPrecision::Precise;
  const Tested tested = run_test(config, recorded);
  ASSERT_TRUE(tested.result) << tested.result.error().message();
  const auto& [stats, reproduced] = *tested.result;
  EXPECT_THAT(stats.matches, ElementsAre(MatchPrecision::Precise, MatchPrecision::Precise, MatchPrecision::Precise));
  // The transcript handed back is the re-run's own, so it can be compared with the recorded one as
  // a whole, beyond the match results.
  EXPECT_EQ(reproduced, recorded);
  EXPECT_EQ(tested.stdout_text,
            "  [+] Input: " + COLORED[0] + "\n  [+] Input: " + COLORED[1] + "\n  [+] Input: false\n");
}

// Goes the whole way round: record, render to SVG, parse the SVG, run the parsed inputs again. A
// precise match for each input means that styles and line ends survive both rendering and parsing.
TEST(TestTranscript, ARenderedImageReadBackPassesPrecisely) {
  const Transcript recorded = record(COLORED);
  std::string svg;
  handlebars::StringWriter writer(svg);
  ASSERT_TRUE(svg::Template(svg::TemplateOptions{}).render(recorded, writer));
  // Made only after rendering has filled the string, and the string and the source must both
  // outlive the parse that reads through them.
  xml::MemorySource source(svg);
  xml::BufferedReader input(source);
  auto parsed = Transcript::from_svg(input);
  ASSERT_TRUE(parsed) << parsed.error().message();

  auto config = sh_config();
  config.match_precision = MatchPrecision::Precise;
  const Tested tested = run_test(config, *parsed);
  ASSERT_TRUE(tested.result) << tested.result.error().message();
  EXPECT_THAT(tested.result->first.matches,
              ElementsAre(MatchPrecision::Precise, MatchPrecision::Precise, MatchPrecision::Precise));
}

TEST(TestTranscript, ChangedOutputsFailWithTheirDiffs) {
  // The first output differs in text. The second was recorded without colour while the re-run
  // prints green, so it fails on style only.
  auto recorded = transcript_of({interaction("echo new", "old"), interaction("printf '\\033[32mgo\\033[0m\\n'", "go")});
  const struct {
    const char* name;
    console::ColorMode color;
    // Name of an environment variable to set for the run, or an empty string for none.
    const char* forced;
    bool escapes;
  } cases[] = {
      {"never", console::ColorMode::Never, "", false},
      {"ansi", console::ColorMode::Ansi, "", true},
      {"always", console::ColorMode::Always, "", true},
      // Standard output is a file here: the automatic choice strips, unless forced.
      {"auto", console::ColorMode::Auto, "", false},
      {"auto, forced", console::ColorMode::Auto, "CLICOLOR_FORCE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unsetenv("NO_COLOR");
    // With NO_COLOR cleared just above, the last two cases differ in this variable alone.
    if (*c.forced) ::setenv(c.forced, "1", 1);
    auto config = sh_config(TestOutput::Normal, c.color);
    config.match_precision = MatchPrecision::Precise;
    const Tested tested = run_test(config, recorded);
    // Unset before the first assertion, because a failing ASSERT leaves the test and would
    // otherwise leave the variable set for the tests that follow.
    if (*c.forced) ::unsetenv(c.forced);
    ASSERT_TRUE(tested.result) << tested.result.error().message();
    EXPECT_THAT(tested.result->first.matches, ElementsAre(std::nullopt, MatchPrecision::TextOnly));
    EXPECT_EQ(tested.stdout_text.find('\x1b') != std::string::npos, c.escapes);
    // Once stripped, the report must read the same in every colour mode, so one set of
    // expectations serves all cases.
    const std::string plain = console::strip_ansi(tested.stdout_text);
    EXPECT_THAT(plain, HasSubstr("  [-] Input: echo new\nDiff < left / right > :\n<   old\n>   new\n"));
    EXPECT_THAT(plain, HasSubstr("  [#] Input: printf"));
    EXPECT_THAT(plain, HasSubstr("Positions"));
  }
}

TEST(TestTranscript, QuietReportsNothingAndCountsTheSame) {
  // The second input fails on purpose: quiet mode must suppress the report of a failure too, yet
  // still count it.
  auto recorded = transcript_of({interaction("echo a", "a"), interaction("echo b", "c")});
  auto quiet = sh_config(TestOutput::Quiet, console::ColorMode::Ansi);
  const Tested q = run_test(quiet, recorded);
  auto normal = sh_config(TestOutput::Normal);
  const Tested n = run_test(normal, recorded);
  ASSERT_TRUE(q.result && n.result);
  EXPECT_EQ(q.stdout_text, "");
  EXPECT_EQ(q.result->first, n.result->first);
  EXPECT_THAT(n.stdout_text, HasSubstr("  [-] Input: echo b\n"));
}

TEST(TestTranscript, AnEmptyTranscriptStillRunsAShell) {
  // The filter covers all of quendle, since the capture's from_inputs span is wanted along with
  // those of the comparison.
  tracing::testing::Capture logs("quendle=info");
  auto config = sh_config(TestOutput::Verbose, console::ColorMode::Ansi);
  const Tested tested = run_test(config, Transcript{});
  ASSERT_TRUE(tested.result);
  EXPECT_THAT(tested.result->first.matches, IsEmpty());
  EXPECT_TRUE(tested.result->second.empty());
  EXPECT_EQ(tested.stdout_text, "");
  std::vector<std::string> spans;
  for (const auto& s : logs.spans()) spans.push_back(s.name);
  // The from_inputs span shows that the capture ran although there was nothing to type. Other
  // spans may occur as well, hence a superset and not an exact list.
  EXPECT_THAT(spans, ::testing::IsSupersetOf({"test_transcript_for_stats", "from_inputs", "compare_transcripts"}));
}

TEST(TestTranscript, TheTransformRunsBeforeTheComparison) {
  auto recorded = transcript_of({interaction("echo a", "a"), interaction("echo b", "b"), interaction("echo c", "c")});
  auto config = sh_config();
  // Works in place on the reproduced transcript. The first interaction is added to the new
  // transcript before the old one is overwritten.
  config.transform = [](Transcript& reproduced) {
    Transcript first;
    first.add_interaction(reproduced[0]);
    reproduced = std::move(first);
  };
  const Tested tested = run_test(config, recorded);
  ASSERT_TRUE(tested.result);
  // Three inputs were recorded, but one is left after the transform, so one pair is compared. The
  // returned transcript is the shortened one, too.
  EXPECT_THAT(tested.result->first.matches, ElementsAre(MatchPrecision::TextOnly));
  EXPECT_EQ(tested.result->second.size(), 1u);
  EXPECT_EQ(tested.stdout_text, "  [+] Input: echo a\n");
}

TEST(TestTranscript, ACaptureFailureIsReturnedAndLogged) {
  auto config = sh_config();
  // The shell cannot be started, so the test fails during capture and never gets to write a
  // report.
  config.shell_options.command = traits::ProcessCommand("/nonexistent/shell");
  tracing::testing::Capture logs("quendle=info");
  const Tested tested = run_test(config, transcript_of({interaction("echo a", "a")}));
  ASSERT_FALSE(tested.result);
  EXPECT_EQ(tested.stdout_text, "");
  const auto events = errors_of(logs);
  ASSERT_FALSE(events.empty());
  // Inner layers may log errors of their own first; the last one must be the error returned,
  // logged in the outermost span.
  const CapturedEvent& last = events.back();
  EXPECT_EQ(last.field("error"), tested.result.error().message());
  EXPECT_THAT(last.spans, ElementsAre("test_transcript_for_stats"));
}

// Points standard output at a pipe whose reading end is closed, for the life of the guard.
class BrokenStdout {
 public:
  BrokenStdout() {
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. The
    // test needs the write to fail with an error instead, so signals are set up before the pipe is
    // in place.
    set_up_process_signals();
    // Sends earlier output to the real standard output before the descriptor is swapped.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
  }
  // Until this has run, messages of the test framework would go to the broken pipe as well, so
  // keep assertions outside the guard's scope.
  ~BrokenStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(TestTranscript, AFailedReportIsAnErrorOfTheTranscript) {
  auto config = sh_config();
  tracing::testing::Capture logs("quendle::test=info");
  // Declared outside the guard's scope to outlive it. It starts as an error of kind Other, so the
  // check for BrokenPipe also proves that it was replaced.
  std::expected<std::pair<TestStats, Transcript>, IoError> result = std::unexpected(IoError(IoErrorKind::Other, ""));
  {
    BrokenStdout broken;
    result = config.test_transcript_for_stats(transcript_of({interaction("echo a", "a")}));
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(result.error().message(), "failed printing to stdout: Broken pipe (os error 32)");
  const auto events = errors_of(logs);
  // The same failure is logged twice on its way out: by the comparison, then by the function that
  // called it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_THAT(events[0].spans, ElementsAre("test_transcript_for_stats", "compare_transcripts"));
  EXPECT_THAT(events[1].spans, ElementsAre("test_transcript_for_stats"));
  EXPECT_EQ(events[1].field("error"), result.error().message());
}

}  // namespace
}  // namespace quendle::test
