// `print`: a saved snapshot on standard output, in colour or plain.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <console/stripper.hpp>
#include <test_kit/scoped_env.hpp>
#include <tracing/testing.hpp>

#include "print.hpp"
#include "styled_text/builder.hpp"
#include "snapshots.hpp"

namespace quendle::cli {
namespace {

using testing::Block;
using ::testing::HasSubstr;
using testing::run_shell;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_in;

// Pairs what print_file returned with the bytes it put on standard output, so that a test can
// check that a failed call also printed nothing.
struct Printed {
  std::expected<void, error_chain::Error> result;
  std::string out;
};

// Standard output is flushed first because text still buffered from earlier would otherwise be
// written after the redirection and land in the capture. The braces evaluate from left to right,
// so the capture ends, and standard output is restored, before the caller sees the result.
Printed print(const std::filesystem::path& path, ColorPreference color) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  auto result = print_file(path, color);
  return {std::move(result), ::testing::internal::GetCapturedStdout()};
}

const std::string BOLD = "\x1b[1m";
const std::string RESET = "\x1b[0m";

// The newline stays outside the bold stretch. Two spaces before "Input" make up for its being one
// letter shorter than "Output", so both headers have the same width.
std::string input_header(int n) {
  return BOLD + "----------  Input #" + std::to_string(n) + " ----------" + RESET + "\n";
}
// The leading newline gives an empty line, since whatever comes before the header has already
// ended its own line.
std::string output_header(int n) {
  return "\n" + BOLD + "---------- Output #" + std::to_string(n) + " ----------" + RESET + "\n";
}

// Prompts and outputs are markup, so "&gt;&gt;&gt;" must come out as ">>>". The four blocks differ
// in what they exercise: styled text over two lines, an empty output with a negative status and no
// prompt, a hidden block with status 0, and a failure with a background colour. Tests below rely
// on there being four.
const std::vector<Block> SESSION = {
    {.input = "ls", .output = "<span class=\"fg1 bold\">red</span> plain\nnext"},
    {.input = "false", .output = "", .prompt = std::nullopt, .exit_status = -1},
    {.input = "1 + 1", .output = "2", .prompt = "&gt;&gt;&gt;", .exit_status = 0, .hidden = true},
    {.input = "exit 3", .output = "<span class=\"bg2\">x</span>", .exit_status = 3},
};

TEST(Print, EachInteractionWithHeadersStatusAndStyledOutput) {
  ScratchDir dir;
  const auto path = write_in(dir, "session.svg", snapshot(SESSION));
  // Class fg1 becomes code 31 (30 + 1) and bg2 becomes 42 (40 + 2). Only the statuses -1 and 3 get
  // a status line; status 0 gets none. The hidden third block is printed like the others, and the
  // missing prompt of the second shows as "$". An empty output still ends with a newline, so block
  // 2 closes with two: its own and the separator before the next header.
  const std::string ansi = input_header(1) + "$ ls\n" + output_header(1) + "\x1b[1m\x1b[31mred\x1b[0m plain\nnext\n" +
                           "\n" + input_header(2) + "$ false\n" + BOLD + "Exit status:" + RESET + " -1 " +
                           "\x1b[31m(failure)" + RESET + "\n" + output_header(2) + "\n" + "\n" + input_header(3) +
                           ">>> 1 + 1\n" + output_header(3) + "2\n" + "\n" + input_header(4) + "$ exit 3\n" + BOLD +
                           "Exit status:" + RESET + " 3 \x1b[31m(failure)" + RESET + "\n" + output_header(4) +
                           "\x1b[42mx\x1b[0m\n";
  const struct {
    ColorPreference color;
    bool escapes;
  } cases[] = {
      {ColorPreference::Ansi, true},
      {ColorPreference::Always, true},
      {ColorPreference::Never, false},
      // Standard output is a file here.
      {ColorPreference::Auto, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_form(c.color));
    const Printed printed = print(path, c.color);
    // The message is evaluated only when the assertion fails, so error() is called only on a
    // result that holds one.
    ASSERT_TRUE(printed.result) << printed.result.error().report();
    // The plain text is derived from the coloured one, so the two forms may differ in nothing but
    // their escapes.
    EXPECT_EQ(printed.out, c.escapes ? ansi : console::strip_ansi(ansi));
  }
  // Forcing colours does not reach a redirected standard output.
  test_kit::ScopedEnv force("CLICOLOR_FORCE", "1");
  EXPECT_EQ(print(path, ColorPreference::Auto).out, console::strip_ansi(ansi));
}

TEST(Print, ControlCharactersAreShownAsTestRunsThem) {
  // What a snapshot may hold (its output no ESC, which a styled text never holds), under both forms of the
  // output: the prompt, the input and the output show each control, the terminal never gets one.
  const struct {
    const char* name;
    std::string control;
    // Controls below U+0020 are shown as the picture at U+2400 plus their code: carriage return,
    // 0x0D, becomes U+240D. The two C1 controls, U+009B and U+009D, become U+FFFD.
    std::string shown;
    bool in_output;
  } cases[] = {
      {"carriage return", "\r", "\u240d", true}, {"bell", "\a", "\u2407", true},    {"backspace", "\b", "\u2408", true},
      {"escape", "\x1b", "\u241b", false},       {"CSI", "\u009b", "\ufffd", true}, {"OSC", "\u009d", "\ufffd", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    styled_text::StyledStringBuilder output;
    // Colour 2 makes the printer emit an escape of its own, 32 (30 + 2), so the test tells escapes
    // that belong to the style from controls that came with the text.
    output.set_style({.fg = styled_text::ColorSpec::ansi(2)});
    ASSERT_TRUE(output.push_text(c.in_output ? "ok" + c.control + "!" : "ok!"));
    const Interaction interaction(UserInput("true #" + c.control + "echo hello", ">" + c.control, false),
                                  std::move(output).build(), ExitStatus(0));
    const std::string shown_output = c.in_output ? "ok" + c.shown + "!" : "ok!";
    for (const bool ansi : {true, false}) {
      std::string text;
      append_printed_interaction(text, interaction, 1, ansi);
      // With ansi false only the output loses its colour; the headers keep their bold escapes.
      // Code that needs fully plain text must therefore strip the appended result as well.
      EXPECT_EQ(text, input_header(1) + ">" + c.shown + " true #" + c.shown + "echo hello\n" + output_header(1) +
                          (ansi ? "\x1b[32m" + shown_output + RESET : shown_output) + "\n");
    }
  }
}

// No interactions means no headers and not even a final newline.
TEST(Print, AnEmptySnapshotPrintsNothing) {
  ScratchDir dir;
  const Printed printed = print(write_in(dir, "empty.svg", snapshot({})), ColorPreference::Ansi);
  ASSERT_TRUE(printed.result);
  EXPECT_EQ(printed.out, "");
}

TEST(Print, FailuresPrintNothingAndCarryNoContext) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::filesystem::path path;
    // The numbers are offsets into the text: "<html>" fills 0 to 6. The 139 lies within the 150
    // bytes kept of the cut snapshot, so it moves if the beginning of what snapshot writes
    // changes. A directory can be opened on Linux but not read, which is why its error comes from
    // the XML reader, unlike that of the missing file.
    std::string report;
  } cases[] = {
      {"missing file", dir / "missing.svg", "No such file or directory (os error 2)"},
      {"not a snapshot", write_in(dir, "page.svg", "<html><body/></html>"),
       "at 0-6: unexpected root XML tag: <html>; expected <svg>"},
      {"malformed", write_in(dir, "cut.svg", snapshot(SESSION).substr(0, 150)),
       "at 139-139: error parsing XML: syntax error: unclosed start tag\n\nCaused by:\n    syntax error: unclosed "
       "start "
       "tag"},
      {"a directory", dir.path(),
       "at 0-0: error parsing XML: I/O error: Is a directory\n\nCaused by:\n    I/O error: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed printed = print(c.path, ColorPreference::Ansi);
    ASSERT_FALSE(printed.result);
    EXPECT_EQ(printed.result.error().report(), c.report);
    // The output stays empty for the cut file too, so no part of a session may be printed before
    // the whole file has been read.
    EXPECT_EQ(printed.out, "");
  }
}

TEST(Print, LogsTheFileAndTheTranscriptLength) {
  ScratchDir dir;
  const auto path = write_in(dir, "session.svg", snapshot(SESSION));
  tracing::testing::Capture logs("quendle=info");
  ASSERT_TRUE(print(path, ColorPreference::Never).result);
  const auto spans = logs.spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans[0].name, "print_file");
  EXPECT_EQ(spans[0].target, "quendle");
  EXPECT_EQ(spans[0].field("svg_path"), "\"" + path + "\"");
  EXPECT_EQ(spans[0].field("color"), "Never");
  // The loop checks only events with the expected message, so without this flag a run that never
  // logged it would pass.
  bool parsed = false;
  for (const auto& e : logs.events()) {
    if (e.message != "parsed transcript") continue;
    parsed = true;
    EXPECT_EQ(e.field("transcript.len"), "4");
    EXPECT_EQ(e.field("svg_path"), "\"" + path + "\"");
  }
  EXPECT_TRUE(parsed);
}

// The program, as a user runs it.

TEST(PrintProgram, ReadsStandardInputForADash) {
  ScratchDir dir;
  write_in(dir, "session.svg", snapshot(SESSION));
  // A decoy: if the dash were taken as a file name, this text would be printed in place of the
  // session.
  write_in(dir, "-", snapshot({{.input = "dash", .output = "file named dash"}}));
  const std::string cd = "cd '" + dir.path() + "' && ";
  const auto piped = run_shell(cd + "\"$Q\" print --color never - < session.svg");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_THAT(piped.out, ::testing::StartsWith("----------  Input #1 ----------\n$ ls\n"));
  EXPECT_EQ(piped.err, "");
  // A file called "-" is printed by another name only.
  const auto dash = run_shell(cd + "\"$Q\" print -c never - < /dev/null");
  // Standard input is empty here, so the end-of-file error at 0-0 shows that the file named "-"
  // was not opened.
  EXPECT_EQ(dash.status, 1);
  EXPECT_THAT(dash.err, ::testing::EndsWith("\nError: at 0-0: unexpected EOF\n"));
  const auto named = run_shell(cd + "\"$Q\" print -c never ./-");
  EXPECT_THAT(named.out, HasSubstr("file named dash"));
}

TEST(PrintProgram, AReaderThatGoesAwayIsAnError) {
  ScratchDir dir;
  // More than a pipe holds, so that some write must find the reader gone.
  const auto big = write_in(dir, "big.svg", snapshot({{.input = "yes", .output = std::string(1 << 20, 'y')}}));
  // head takes one byte, the first dash of the header, and exits. The status goes to standard
  // error because standard output is the broken pipe. It must be 1: a program killed by SIGPIPE
  // would give 141 (128 + 13).
  const auto r = run_shell("{ \"$Q\" print --color never '" + big + "'; echo \"status $?\" >&2; } | head -c1");
  EXPECT_EQ(r.out, "-");
  EXPECT_EQ(r.err, "Error: Broken pipe (os error 32)\nstatus 1\n");

  // So is a pipe whose reader is gone already, and a standard output that is closed.
  const auto gone = testing::run_program({"print", "--color", "never", big}, {.closed_stdout = true});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Error: Broken pipe (os error 32)\n");
  // Here only the program's standard output is closed; echo still has the shell's, so the status
  // arrives in out.
  const auto closed = run_shell("\"$Q\" print --color never '" + big + "' >&-; echo \"status $?\"");
  EXPECT_EQ(closed.out, "status 1\n");
  EXPECT_EQ(closed.err, "Error: Bad file descriptor (os error 9)\n");
}

TEST(PrintProgram, ColorChoiceFromTheEnvironment) {
  ScratchDir dir;
  const auto path = write_in(dir, "session.svg", snapshot(SESSION));
  const std::string file = " '" + path + "'";
  // Standard output is a pipe in these runs, so the automatic choice gives no escapes even when
  // forced. COLOR stands in for a missing --color, and the option wins when both are given.
  const struct {
    std::string command;
    bool escapes;
  } cases[] = {
      {"\"$Q\" print" + file, false},
      {"COLOR=never \"$Q\" print" + file, false},
      {"COLOR=ansi \"$Q\" print" + file, true},
      {"COLOR=never \"$Q\" print --color always" + file, true},
      {"CLICOLOR_FORCE=1 \"$Q\" print" + file, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto r = run_shell(c.command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.escapes);
    EXPECT_THAT(console::strip_ansi(r.out), HasSubstr("Exit status: -1 (failure)\n"));
  }
  // The values are case-sensitive, and the usage error names the option although the value came
  // from the variable.
  const auto bad = run_shell("COLOR=ALWAYS \"$Q\" print" + file);
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("--color"));
}

// `auto` through a real terminal: script(1) runs the program in a pseudo-terminal.
TEST(PrintProgram, AutoColorsOnATerminalFollowTheEnvironment) {
  ScratchDir dir;
  const auto path = write_in(dir, "session.svg", snapshot(SESSION));
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  const struct {
    const char* name;
    Env env;
    // Empty means that no --color option is passed, which leaves the choice to COLOR.
    std::string color;
    bool escapes;
  } cases[] = {
      {"a terminal", {{"TERM", "xterm"}}, "auto", true},
      {"NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, "auto", false},
      {"empty NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, "auto", true},
      {"CLICOLOR=0", {{"TERM", "xterm"}, {"CLICOLOR", "0"}}, "auto", false},
      {"CLICOLOR=0 forced", {{"TERM", "xterm"}, {"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, "auto", true},
      {"a dumb terminal", {{"TERM", "dumb"}}, "auto", false},
      {"a dumb terminal in CI", {{"TERM", "dumb"}, {"CI", "true"}}, "auto", true},
      {"never", {{"TERM", "xterm"}}, "never", false},
      {"COLOR=never", {{"TERM", "xterm"}, {"COLOR", "never"}}, "", false},
      {"always despite NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, "always", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env = c.env;
    // Variables a case does not set are unset explicitly. This matters most for CI, which
    // child_environment keeps: inherited from a build machine, it would colour the plain dumb
    // terminal case.
    for (const char* name : {"CLICOLOR", "CLICOLOR_FORCE", "CI"}) {
      if (std::ranges::none_of(env, [&](const auto& e) { return e.first == name; }))
        env.emplace_back(name, std::nullopt);
    }
    const std::string option = c.color.empty() ? "" : " --color " + c.color;
    // The single quotes keep "$Q" for the shell that script starts, which finds Q in its
    // environment. With -e, script returns the program's own exit status, and /dev/null takes the
    // typescript.
    const auto r = run_shell("script -qec '\"$Q\" print" + option + " " + path + "' /dev/null", {.env = env});
    EXPECT_EQ(r.status, 0) << r.err;
    // The terminal turns each newline into a carriage return and a newline, hence the "\r\n".
    EXPECT_EQ(r.out.find("\x1b[1m----------  Input #1 ----------\x1b[0m\r\n") != std::string::npos, c.escapes) << r.out;
    EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.escapes);
    EXPECT_THAT(r.out, HasSubstr("Exit status:"));
  }
}

}  // namespace
}  // namespace quendle::cli
