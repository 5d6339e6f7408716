// Snapshots made by the program and tested or printed by it, as a user does: exec (or capture), then
// test or print.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <console/stripper.hpp>

#include "program.hpp"

namespace quendle::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::run_program;
using testing::run_shell;
using testing::RunOptions;
using testing::ScratchDir;

// `exec ARGS... -o PATH`, which must succeed quietly.
void exec_to(const std::string& path, std::vector<std::string> args, const RunOptions& options = {}) {
  // The subcommand goes first and the output path last, with the options and inputs of the caller
  // in between. A failed ASSERT leaves just this helper, so the calling test goes on to its next
  // statement.
  args.insert(args.begin(), "exec");
  args.insert(args.end(), {"-o", path});
  const auto r = run_program(args, options);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");
}

// `test -c never ARGS...`.
testing::Outcome test(std::vector<std::string> args, const RunOptions& options = {}) {
  // With colours off, the expected reports can be written as plain text.
  args.insert(args.begin(), {"test", "-c", "never"});
  return run_program(args, options);
}

// Passed and failed count inputs, while errors count files that could not be tested. The line ends
// with a newline, so matching it with EndsWith also shows that nothing follows.
std::string totals(int passed, int errors, int failures) {
  return "Totals: passed: " + std::to_string(passed) + ", errors: " + std::to_string(errors) +
         ", failures: " + std::to_string(failures) + "\n";
}

// Enough for these inputs on a loaded machine; every read of output waits it out once.
constexpr const char* IO_TIMEOUT = "200ms";

// Five inputs, hence the totals of 5 in check_round_trips. They cover plain text, the three ways
// to write a colour, a program that picks its own colours, tabs and blank lines, and a command
// that fails. The backslashes are doubled so that the shell's printf, not C++, reads the escapes.
const std::vector<std::string> COLORED = {
    "echo plain",
    "printf '\\033[1;31mbold red\\033[0m \\033[4;38;5;208munderlined orange\\033[0m "
    "\\033[48;2;10;20;30mrgb\\033[0m\\n'",
    "ls --color=always -d /",
    "printf 'tab\\there\\n\\nafter a blank line\\n'",
    "false",
};

// Options for the two commands are kept apart because some, such as --pty or --pure-svg, concern
// the recording and are not given to test.
struct RoundTrip {
  const char* name;
  std::vector<std::string> exec;
  std::vector<std::string> test;
};

// exec with each case's options, then test (text only and precise) on pipes: every input passes.
void check_round_trips(const std::vector<RoundTrip>& cases) {
  ScratchDir dir;
  // Both runs see the same terminal type: ls chooses its colours by it.
  const RunOptions same_terminal{.env = {{"TERM", "xterm"}}};
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is reused, so each case overwrites the snapshot of the one before.
    const std::string path = dir / "snapshot.svg";
    std::vector<std::string> exec = c.exec;
    exec.insert(exec.end(), {"-T", IO_TIMEOUT});
    exec.insert(exec.end(), COLORED.begin(), COLORED.end());
    exec_to(path, exec, same_terminal);
    for (const char* precise : {"", "--precise"}) {
      std::vector<std::string> args = c.test;
      args.insert(args.end(), {"-T", IO_TIMEOUT});
      // The empty string stands for the text-only run and must not be passed on, since it would
      // reach the program as an argument of its own.
      if (*precise) args.push_back(precise);
      args.push_back(path);
      const auto r = test(args, same_terminal);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_THAT(r.out, EndsWith(totals(5, 0, 0)));
      // The report shows the input as typed, with its backslashes, and not what printf made of it.
      EXPECT_THAT(r.out, HasSubstr("  [+] Input: " + COLORED[1] + "\n"));
    }
  }
}

TEST(TestAfterExec, SnapshotsRecordedOnPipesPassWhenRunAgain) {
  // The shell is named alike in both commands, or in neither. The last two cases change how the
  // image looks but not what test reads: line numbers and a window title must not end up in the
  // compared output.
  check_round_trips({
      {"sh", {"-s", "sh"}, {"-s", "sh"}},
      {"bash", {"-s", "bash"}, {"-s", "bash"}},
      {"the default shell", {}, {}},
      {"the pure-SVG image", {"-s", "sh", "--pure-svg"}, {"-s", "sh"}},
      {"numbered lines in a window", {"-s", "sh", "-n", "-w", "title"}, {"-s", "sh"}},
  });
}

TEST(TestAfterExec, SnapshotsRecordedInATerminalPassWhenRunAgain) {
  // Recorded with --pty but run again without it, so output from a terminal has to match output
  // from a pipe.
  check_round_trips({
      // Known to be ready without an init time-out, the shells print no prompt into an output.
      {"the default shell", {"--pty"}, {}},
      {"sh", {"--pty", "-s", "sh"}, {"-s", "sh"}},
      {"bash, pure SVG", {"-s", "bash", "--pty=24x100", "--pure-svg"}, {"-s", "bash"}},
  });
}

// Control pictures typed as such (U+241B, U+2407, U+2400) and real control characters in outputs read
// back apart, in both images: each input runs again as it was typed, byte for byte (an input that
// changed would write another line into the log and another output), and passes, also precisely.
TEST(TestAfterExec, ControlPicturesAndControlCharactersReadBackApart) {
  // The second input keeps a tally: it appends a line to the log and prints it, so the log tells
  // how often it ran and with which bytes. The third and fourth put typed pictures and real
  // control characters into one output, where a mix-up would show.
  const std::vector<std::string> inputs = {
      "echo \"esc \u241b picture\"",
      "echo \"bell \u2407 picture\" >> log; tail -n 1 log",
      "printf 'nul \u2400 and a real bell \\007 and soh \\001\\n'",
      "printf '\\033[31m\u2407 red \\007\\033[0m \u241b\\n'",
  };
  for (const bool pure : {false, true}) {
    SCOPED_TRACE(pure ? "pure image" : "default image");
    ScratchDir dir;
    const std::string path = dir / "pictures.svg";
    std::vector<std::string> args = {"-s", "sh", "-T", IO_TIMEOUT};
    if (pure) args.push_back("--pure-svg");
    args.insert(args.end(), inputs.begin(), inputs.end());
    // Running in the scratch directory puts the log there; the test runs below use the same
    // directory and add to the same log.
    exec_to(path, args, {.cwd = dir.path()});
    const std::string svg = testing::read_file_text(path);
    // A typed picture is stored as the character itself, a real control character as a numeric
    // reference to its picture: BEL, code 7, becomes &#x2407; and SOH, code 1, becomes &#x2401;.
    // An XML parser would resolve both to the same character, so the spelling carries the
    // difference.
    EXPECT_THAT(svg, HasSubstr("bell \u2407 picture"));
    EXPECT_THAT(svg, HasSubstr("a real bell &#x2407; and soh &#x2401;"));
    for (const char* precise : {"", "--precise"}) {
      std::vector<std::string> test_args = {"-s", "sh", "-T", IO_TIMEOUT};
      if (*precise) test_args.push_back(precise);
      test_args.push_back(path);
      const auto r = test(test_args, {.cwd = dir.path()});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      for (const std::string& input : inputs) EXPECT_THAT(r.out, HasSubstr("  [+] Input: " + input + "\n"));
      EXPECT_THAT(r.out, EndsWith(totals(4, 0, 0)));
    }
    // The input ran three times, as it was typed.
    const std::string line = "bell \u2407 picture\n";
    // One line from exec and one from each of the two test runs. A changed input would have
    // written other bytes.
    EXPECT_EQ(testing::read_file_text(dir / "log"), line + line + line);
    const auto printed = run_program({"print", "-c", "never", path});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // print shows the inputs as typed too, though it does not run them.
    for (const std::string& input : inputs) EXPECT_THAT(printed.out, HasSubstr("$ " + input + "\n"));
    EXPECT_THAT(printed.out, HasSubstr("esc \u241b picture\n"));
  }
}

TEST(TestAfterExec, AChangedListingFailsWithItsLineDiff) {
  ScratchDir dir;
  // Kept apart from dir so that the snapshot file does not turn up in the listing being recorded.
  ScratchDir listed;
  testing::write_file_text(listed / "a.txt", "");
  testing::write_file_text(listed / "c.txt", "");
  const std::string path = dir / "listing.svg";
  exec_to(path, {"-s", "sh", "ls", "echo same"}, {.cwd = listed.path()});
  // Passes before the change, so the later failure comes from the new file.
  EXPECT_EQ(test({"-s", "sh", path}, {.cwd = listed.path()}).status, 0);

  // Sorts between the two existing names, which puts the added line in the middle of the diff.
  testing::write_file_text(listed / "b.txt", "");
  const auto r = test({"-s", "sh", path}, {.cwd = listed.path()});
  EXPECT_EQ(r.status, 1);
  // The recorded output is on the left and the new one on the right, so the added line carries the
  // ">" mark and the unchanged ones are indented.
  EXPECT_THAT(r.out, HasSubstr("  [-] Input: ls\nDiff < left / right > :\n    a.txt\n>   b.txt\n    c.txt\n"));
  EXPECT_THAT(r.out, HasSubstr("  [+] Input: echo same\n"));
  // The second input still ran and passed after the first had failed.
  EXPECT_THAT(r.out, EndsWith(totals(1, 0, 1)));
}

TEST(TestAfterExec, AStyleChangeFailsOnlyWhenPrecise) {
  ScratchDir dir;
  const std::string styled = dir / "styled.txt";
  testing::write_file_text(styled, "\x1b[32mgreen\x1b[0m text\n");
  const std::string path = dir / "styled.svg";
  exec_to(path, {"-s", "sh", "cat styled.txt"}, {.cwd = dir.path()});
  // Same text, with SGR 32 (green) replaced by 31 (red), so nothing but the style differs.
  testing::write_file_text(styled, "\x1b[31mgreen\x1b[0m text\n");

  const auto text_only = test({"-s", "sh", path}, {.cwd = dir.path()});
  EXPECT_EQ(text_only.status, 0) << text_only.out;
  EXPECT_THAT(text_only.out, HasSubstr("  [+] Input: cat styled.txt\n"));

  const auto precise = test({"-s", "sh", "--precise", path}, {.cwd = dir.path()});
  EXPECT_EQ(precise.status, 1);
  // The "#" mark stands for a difference in style, where "-" marks one in text. The carets cover
  // "green", five characters, which the table gives as 0..5.
  EXPECT_THAT(precise.out, HasSubstr("  [#] Input: cat styled.txt\n> green text\n> ^^^^^\n"));
  EXPECT_THAT(precise.out, HasSubstr("Positions"));
  EXPECT_THAT(precise.out, HasSubstr("0..5"));
  EXPECT_THAT(precise.out, EndsWith(totals(0, 0, 1)));

  // With colours the report keeps its own.
  const auto colored = run_program({"test", "-c", "always", "-s", "sh", "-p", path}, {.cwd = dir.path()});
  // Just the mark is coloured; the brackets around it stay plain.
  EXPECT_THAT(colored.out, HasSubstr("  [\x1b[91m#\x1b[0m] Input: cat styled.txt\n"));
}

// Output is indented by four spaces, but its blank line stays empty, without the indent. The input
// "true" printed nothing and is followed by an empty line.
TEST(TestAfterExec, VerboseShowsTheOutputsOfPassedInputs) {
  ScratchDir dir;
  const std::string path = dir / "two.svg";
  exec_to(path, {"-s", "sh", "printf 'one\\n\\ntwo\\n'", "true"});
  const auto r = test({"-s", "sh", "-v", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Testing file " + path + "...\n  [+] Input: printf 'one\\n\\ntwo\\n'\n    one\n\n    two\n" +
                       "  [+] Input: true\n\n" + totals(2, 0, 0));
}

TEST(TestAfterExec, ABrokenFileIsAnErrorAndTheNextFileIsTested) {
  ScratchDir dir;
  const std::string good = dir / "good.svg";
  exec_to(good, {"-s", "sh", "echo fine"});
  const std::string text = testing::read_file_text(good);
  const std::string broken = dir / "broken.svg";
  // Cuts before the first "fine", which leaves the elements around it unclosed.
  testing::write_file_text(broken, text.substr(0, text.find("fine")));
  const std::string missing = dir / "missing.svg";

  const auto r = test({"-s", "sh", broken, missing, good});
  EXPECT_EQ(r.status, 1);
  // The expected text stops after "at ", since a position in the file follows.
  EXPECT_THAT(r.out, HasSubstr("Testing file " + broken + "...\nError testing file " + broken + ": at "));
  EXPECT_THAT(r.out, HasSubstr("Error testing file " + missing + ": No such file or directory (os error 2)\n"));
  EXPECT_THAT(r.out, HasSubstr("Testing file " + good + "...\n  [+] Input: echo fine\n"));
  // Two files could not be read and count as errors; the one input of the last file still passed.
  EXPECT_THAT(r.out, EndsWith(totals(1, 2, 0)));
}

// Accepted values let the run go ahead, with or without CI in the environment. The match is exact,
// so "Never" is refused, and a variable that is set but empty is refused as well.
TEST(TestAfterExec, UpdateModeFromTheEnvironment) {
  ScratchDir dir;
  const std::string path = dir / "one.svg";
  exec_to(path, {"-s", "sh", "echo one"});
  // An error of nullopt means that the mode is accepted; otherwise it holds the value that the
  // message must quote.
  const struct {
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::optional<std::string> error;
  } cases[] = {
      {{{"QUENDLE_UPDATE", "never"}}, std::nullopt},
      {{{"QUENDLE_UPDATE", "always"}, {"CI", "1"}}, std::nullopt},
      {{{"QUENDLE_UPDATE", std::nullopt}, {"CI", ""}}, std::nullopt},
      {{{"QUENDLE_UPDATE", "Never"}}, "Never"},
      {{{"QUENDLE_UPDATE", ""}}, ""},
  };
  for (const auto& c : cases) {
    const auto r = test({"-s", "sh", path}, {.env = c.env});
    if (!c.error) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // Not even the "Testing file" line was printed, so a bad mode stops the program before it
    // turns to a snapshot.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Cannot read update mode from env variable QUENDLE_UPDATE: `" + *c.error +
                         "` is not a valid value (use one of `never` or `always`)\n");
  }
  // Nothing rewrites the snapshot, whatever the mode.
  const std::string before = testing::read_file_text(path);
  EXPECT_EQ(test({"-s", "sh", path}, {.env = {{"QUENDLE_UPDATE", "always"}}}).status, 0);
  EXPECT_EQ(testing::read_file_text(path), before);
}

// print of what exec and capture made, under each colour choice; `auto` through a real terminal.
TEST(PrintAfterExec, ShowsTheSessionInColorOrPlain) {
  ScratchDir dir;
  const std::string executed = dir / "exec.svg";
  // One coloured output, one empty output and one failing status, so that the plain text below
  // shows all three.
  exec_to(executed, {"-s", "sh", "printf '\\033[1;32mok\\033[0m\\n'", "true", "(exit 4)"});
  const std::string captured = dir / "capture.svg";
  // capture takes the output from standard input, and "make" is just the text shown as its
  // command.
  const auto c = run_program({"capture", "make", "-o", captured}, {.input = "\x1b[33mwarning\x1b[0m: x\n"});
  ASSERT_EQ(c.status, 0) << c.err;

  // A status line follows the failing input alone. The empty output of "true" still gets its
  // heading and blank lines.
  const std::string exec_plain =
      "----------  Input #1 ----------\n$ printf '\\033[1;32mok\\033[0m\\n'\n\n"
      "---------- Output #1 ----------\nok\n\n----------  Input #2 ----------\n$ true\n\n"
      "---------- Output #2 ----------\n\n\n----------  Input #3 ----------\n$ (exit 4)\n"
      "Exit status: 4 (failure)\n\n---------- Output #3 ----------\n\n";
  const auto never = run_program({"print", "--color", "never", executed});
  EXPECT_EQ(never.out, exec_plain);
  const auto always = run_program({"print", "--color", "always", executed});
  // The recorded "1;32" comes back as two sequences, bold and then green: the style is written
  // anew, not copied.
  EXPECT_THAT(always.out, HasSubstr("\x1b[1m\x1b[32mok\x1b[0m\n"));
  EXPECT_EQ(console::strip_ansi(always.out), exec_plain);
  // Without a colour option the output is plain here, as it does not go to a terminal, while
  // COLOR=ansi in the environment has the effect of the option.
  EXPECT_EQ(run_program({"print", executed}).out, exec_plain);
  EXPECT_EQ(run_program({"print", executed}, {.env = {{"COLOR", "ansi"}}}).out, always.out);

  const auto capture_out = run_program({"print", "-c", "ansi", captured});
  // Captured output has no status line, and the headings are bold.
  EXPECT_EQ(capture_out.out,
            "\x1b[1m----------  Input #1 ----------\x1b[0m\n$ make\n\n\x1b[1m---------- Output #1 "
            "----------\x1b[0m\n\x1b[33mwarning\x1b[0m: x\n");

  // In a terminal, NO_COLOR turns colours off, and CLICOLOR_FORCE turns them on even for a dumb
  // one.
  for (const auto& [env, escapes] : std::vector<std::pair<RunOptions, bool>>{
           {{.env = {{"TERM", "xterm"}}}, true},
           {{.env = {{"TERM", "xterm"}, {"NO_COLOR", "1"}}}, false},
           {{.env = {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}}, true},
       }) {
    // script runs the command in a pseudo-terminal and discards its own log. The single quotes
    // leave the variable for the shell that script starts.
    const auto r = run_shell("script -qec '\"$Q\" print " + captured + "' /dev/null", env);
    EXPECT_EQ(r.out.find("\x1b[33mwarning") != std::string::npos, escapes) << r.out;
  }
}

// A carriage return in an input, and C0 and C1 controls in inputs and outputs, recorded by exec: print and
// test show them as characters under every colour choice, so the input they show is the one test runs.
TEST(PrintAfterExec, ControlCharactersAreShownAsTestRunsThem) {
  ScratchDir dir;
  const std::string path = dir / "controls.svg";
  // To the shell a carriage return does not end a comment, so the first input prints nothing;
  // shown raw, a terminal would jump back and write "echo hello" over the start of the line. Octal
  // 302 233 and 302 235 are the UTF-8 bytes of U+009B and U+009D, which some terminals take as the
  // start of a control sequence.
  exec_to(path, {"-s", "sh", "-T", IO_TIMEOUT, "true #\recho hello", "printf 'a\\007b\\010c\\302\\233d\\302\\235e\\n'",
                 "echo 'x\u009by'"});
  const std::string cr = "\u240d";
  // C0 characters map to U+2400 plus their code: BEL, 7, to U+2407 and backspace, 8, to U+2408.
  // The C1 characters have no such pictures and become U+FFFD.
  const std::string shown_output = "a\u2407b\u2408c\ufffdd\ufffde";
  static const std::regex sgr("\x1b\\[[0-9;]*m");
  // Counts what could still act on a terminal. Colour sequences are removed first, because their
  // ESC would count as a control; any other escape sequence stays and is counted. The cast matters
  // where char is signed: the bytes of UTF-8 text would be negative there and pass as less than
  // 0x20. The two C1 characters add one apiece if found.
  const auto raw_controls = [](const std::string& out) {
    const std::string text = std::regex_replace(out, sgr, "");
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }) +
           (text.find("\xc2\x9b") != std::string::npos) + (text.find("\xc2\x9d") != std::string::npos);
  };
  for (const char* color : {"never", "ansi", "always"}) {
    SCOPED_TRACE(color);
    const auto printed = run_program({"print", "-c", color, path});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // Checked on the raw output, before strip_ansi could take out the very bytes looked for.
    EXPECT_EQ(raw_controls(printed.out), 0) << printed.out;
    const std::string plain = console::strip_ansi(printed.out);
    EXPECT_THAT(plain, HasSubstr("$ true #" + cr + "echo hello\n"));
    EXPECT_THAT(plain, HasSubstr("---------- Output #2 ----------\n" + shown_output + "\n"));
    EXPECT_THAT(plain, HasSubstr("$ echo 'x\ufffdy'\n"));

    const auto tested = run_program({"test", "-v", "-c", color, "-s", "sh", "-T", IO_TIMEOUT, path});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_EQ(raw_controls(tested.out), 0) << tested.out;
    // The blank line after the first input is its empty output, which confirms that "echo hello"
    // did not run.
    EXPECT_THAT(console::strip_ansi(tested.out),
                HasSubstr("  [+] Input: true #" + cr +
                          "echo hello\n\n  [+] Input: printf 'a\\007b\\010c\\302\\233d\\302\\235e\\n'\n    " +
                          shown_output + "\n  [+] Input: echo 'x\ufffdy'\n    x\ufffdy\n" + totals(3, 0, 0)));
  }
}

}  // namespace
}  // namespace quendle::cli
