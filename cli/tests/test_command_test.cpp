// `test`: snapshots run again, one report for all files, totals and the outcome.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <console/stripper.hpp>
#include <test_kit/scoped_env.hpp>

#include "snapshots.hpp"
#include "test.hpp"

namespace quendle::cli {
namespace {

using namespace std::chrono_literals;
using test_kit::ScopedEnv;
using testing::Block;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::run_shell;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_in;

// Pairs what the command returned with what it wrote to stdout, since a file that fails shows up
// only in the text and the outcome, not as an error in `result`.
struct Tested {
  std::expected<TestOutcome, error_chain::Error> result;
  std::string out;
};

// The short I/O timeout keeps each replayed input quick. Colour is off unless asked for, so most
// tests can compare plain text.
Test test_of(std::vector<std::filesystem::path> paths, ColorPreference color = ColorPreference::Never) {
  cli::Test test;
  test.shell.shell = "sh";
  test.shell.io_timeout = 300ms;
  test.svg_paths = std::move(paths);
  test.color = color;
  return test;
}

// Takes the command by value because `run()` is called on an rvalue; a caller that needs its
// `Test` again passes a copy. Stderr is not captured.
Tested run_test(Test test) {
  // The capture redirects the stdout descriptor, so text still waiting in the stdio buffer would
  // be flushed into it and break the exact comparisons.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  auto result = std::move(test).run();
  // Ends the capture. GoogleTest allows one stdout capture at a time, so each start needs this
  // call before the next run.
  return {std::move(result), ::testing::internal::GetCapturedStdout()};
}

// Replaying this prints what was recorded, so it counts as one pass.
const std::string ECHO = snapshot({{.input = "echo hello", .output = "hello", .exit_status = 0}});
// The replay prints "new" where "old" was recorded, so it counts as one failure.
const std::string CHANGED = snapshot({{.input = "echo new", .output = "old", .exit_status = 0}});
// Recorded without its colour.
const std::string UNSTYLED =
    snapshot({{.input = "printf '\\033[31mred\\033[0m\\n'", .output = "red", .exit_status = 0}});

// The coloured form, with the path underlined; tests without colour spell the line out themselves.
std::string testing_line(const std::filesystem::path& p) {
  return "Testing file \x1b[4m" + p.string() + "\x1b[0m...\n";
}
// Two resets follow the path because the underlined path is nested inside the red heading: the
// first closes the underline, the second the red.
std::string error_line(const std::filesystem::path& p, const std::string& message) {
  return "\x1b[31mError testing file \x1b[4m" + p.string() + "\x1b[0m\x1b[0m: \x1b[31m" + message + "\x1b[0m\n";
}

// One file for each way a file can end: two pass, two cannot be read as snapshots, one differs and
// one has no inputs. That gives 2 passed, 2 errors and 1 failure, and the empty file adds to none
// of them.
TEST(TestCommand, EveryFileIsTestedAndCountedInTheTotals) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  const auto missing = dir / "missing.svg";
  // Well-formed markup with no transcript in it. It is 32 bytes long, so the expected "at 32-32"
  // points at the end of the input.
  const auto page = write_in(dir, "page.svg", "<svg><g class=\"other\"></g></svg>");
  const auto changed = write_in(dir, "changed.svg", CHANGED);
  const auto unstyled = write_in(dir, "unstyled.svg", UNSTYLED);
  const auto empty = write_in(dir, "empty.svg", snapshot({}));

  const Tested tested = run_test(test_of({pass, missing, page, changed, unstyled, empty}, ColorPreference::Ansi));
  // Broken files do not turn the result into an error; they are counted, and the outcome says
  // `Failed`.
  ASSERT_TRUE(tested.result) << tested.result.error().report();
  EXPECT_EQ(*tested.result, TestOutcome::Failed);
  const std::string pass_mark = "  [\x1b[92m+\x1b[0m] Input: ";
  // The whole output is compared, which also fixes the order: files appear as given, and an error
  // in one does not stop those after it. In the diff the recorded text is on the left and the new
  // text on the right. The unstyled file gets a pass mark because only the text is compared by
  // default.
  EXPECT_EQ(tested.out, testing_line(pass) + pass_mark + "echo hello\n" + testing_line(missing) +
                            error_line(missing, "No such file or directory (os error 2)") + testing_line(page) +
                            error_line(page, "at 32-32: unexpected EOF") + testing_line(changed) +
                            "  [\x1b[91m-\x1b[0m] Input: echo new\n" +
                            "\x1b[1mDiff\x1b[0m \x1b[31m< left\x1b[0m / \x1b[32mright >\x1b[0m :\n" +
                            "\x1b[31m<   \x1b[1;48;5;52mold\x1b[22;49m\x1b[0m\n" +
                            "\x1b[32m>   \x1b[1;48;5;22mnew\x1b[22;49m\x1b[0m\n" + testing_line(unstyled) + pass_mark +
                            "printf '\\033[31mred\\033[0m\\n'\n" + testing_line(empty) +
                            "\x1b[1mTotals:\x1b[0m passed: \x1b[32m2\x1b[0m, errors: \x1b[31m2\x1b[0m, failures: "
                            "\x1b[33m1\x1b[0m\n");
}

// The same file passes in the test above; only `precise` makes its missing red a failure, marked
// `#` instead of `-`.
TEST(TestCommand, PreciseCountsStyleChangesAsFailures) {
  ScratchDir dir;
  const auto unstyled = write_in(dir, "unstyled.svg", UNSTYLED);
  cli::Test test = test_of({unstyled});
  test.precise = true;
  const Tested tested = run_test(std::move(test));
  ASSERT_TRUE(tested.result);
  EXPECT_EQ(*tested.result, TestOutcome::Failed);
  EXPECT_THAT(tested.out, HasSubstr("  [#] Input: printf"));
  EXPECT_THAT(tested.out, HasSubstr("Positions"));
  EXPECT_THAT(tested.out, HasSubstr("Totals: passed: 0, errors: 0, failures: 1\n"));
  // The command's own `\033` is printed as a backslash and digits, not as an escape byte, so this
  // check still holds with it in the report.
  EXPECT_EQ(tested.out.find('\x1b'), std::string::npos);
}

TEST(TestCommand, OutcomesThatPass) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  const auto empty = write_in(dir, "empty.svg", snapshot({}));
  // The command prints "terminal" or "pipe" depending on its stdout, so the recording shows which
  // one the replay used. The ampersands are escaped because the input is placed in XML.
  const auto pipes = write_in(
      dir, "pipes.svg", snapshot({{.input = "[ -t 1 ] &amp;&amp; echo terminal || echo pipe", .output = "pipe"}}));
  const struct {
    const char* name;
    cli::Test test;
    std::string totals;
  } cases[] = {
      {"no paths", test_of({}), "Totals: passed: 0, errors: 0, failures: 0\n"},
      {"only a snapshot without inputs", test_of({empty}), "Totals: passed: 0, errors: 0, failures: 0\n"},
      {"passing files", test_of({pass, pass}), "Totals: passed: 2, errors: 0, failures: 0\n"},
      {"--pty changes nothing",
       [&] {
         cli::Test t = test_of({pipes});
         // Even with a terminal requested, the replay must still print "pipe"; otherwise this case
         // would fail its totals.
         t.shell.pty = std::optional<shell::PtySize>{};
         return t;
       }(),
       "Totals: passed: 1, errors: 0, failures: 0\n"},
  };
  // Listing the same path twice runs and counts it twice, as the "passing files" row expects with
  // 2 passed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tested tested = run_test(c.test);
    ASSERT_TRUE(tested.result) << tested.result.error().report();
    EXPECT_EQ(*tested.result, TestOutcome::Passed);
    EXPECT_THAT(tested.out, ::testing::EndsWith(c.totals));
    EXPECT_THAT(tested.out, Not(HasSubstr("[-]")));
  }
}

// Verbose adds the output, indented by four spaces, below its input; the file line and the totals
// stay the same.
TEST(TestCommand, VerboseChangesOnlyThePerInputReport) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  const Tested normal = run_test(test_of({pass}));
  cli::Test verbose = test_of({pass});
  verbose.verbose = true;
  const Tested shown = run_test(std::move(verbose));
  EXPECT_EQ(normal.out,
            "Testing file " + pass + "...\n  [+] Input: echo hello\nTotals: passed: 1, errors: 0, failures: 0\n");
  EXPECT_EQ(shown.out, "Testing file " + pass +
                           "...\n  [+] Input: echo hello\n    hello\nTotals: passed: 1, errors: 0, failures: 0\n");
}

// A shell that cannot be started is counted under errors, not failures, and the command still
// returns an outcome and prints its totals.
TEST(TestCommand, AFailingRerunIsAnErrorOfItsFile) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  cli::Test test = test_of({pass});
  test.shell.shell = "/nonexistent/shell";
  const Tested tested = run_test(std::move(test));
  ASSERT_TRUE(tested.result);
  EXPECT_EQ(*tested.result, TestOutcome::Failed);
  EXPECT_THAT(tested.out, HasSubstr("Error testing file " + pass + ": "));
  EXPECT_THAT(tested.out, HasSubstr("Totals: passed: 0, errors: 1, failures: 0\n"));
}

TEST(TestCommand, AFileErrorShowsOnlyItsOutermostMessage) {
  ScratchDir dir;
  // The first 130 bytes end inside a quoted attribute value, so the XML reader fails on an
  // unclosed quote.
  const auto cut = write_in(dir, "cut.svg", ECHO.substr(0, 130));
  const Tested tested = run_test(test_of({cut}, ColorPreference::Ansi));
  EXPECT_THAT(tested.out,
              HasSubstr(error_line(cut, "at 115-115: error parsing XML: syntax error: unclosed quoted value in tag")));
  EXPECT_THAT(tested.out, Not(HasSubstr("Caused by")));
}

// Neither file is created, so each name is shown twice, in the file line and in the error line.
// Printed raw, the carriage return would let "fake.svg" overwrite the start of the line, and the
// escape sequence would erase it.
TEST(TestCommand, PathsAreShownAsText) {
  ScratchDir dir;
  // Bytes that are not UTF-8 as U+FFFD; control characters visible, a carriage return included.
  const std::pair<std::string, std::string> cases[] = {
      {"bad\xff.svg", "bad\xEF\xBF\xBD.svg"},
      {"real.svg\rfake.svg\x1b[2K", "real.svg\u240dfake.svg\u241b[2K"},
  };
  for (const auto& [name, shown_name] : cases) {
    const std::string shown = dir / shown_name;
    const Tested tested = run_test(test_of({dir / name}));
    EXPECT_EQ(tested.out, "Testing file " + shown + "...\nError testing file " + shown +
                              ": No such file or directory (os error 2)\nTotals: passed: 0, errors: 1, failures: 0\n");
  }
}

TEST(TestCommand, AnInvalidUpdateModeStopsItBeforeAnyFile) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  // A variable that is set but empty is invalid too, and the accepted values are case-sensitive.
  for (const char* value : {"", "Always", "yes"}) {
    ScopedEnv update("QUENDLE_UPDATE", value);
    const Tested tested = run_test(test_of({pass}));
    ASSERT_FALSE(tested.result);
    EXPECT_EQ(tested.result.error().report(), "Cannot read update mode from env variable QUENDLE_UPDATE: `" +
                                                  std::string(value) +
                                                  "` is not a valid value (use one of `never` or `always`)");
    // Not even a "Testing file" line or the totals may appear, so the mode is read before the
    // first file.
    EXPECT_EQ(tested.out, "");
  }
  for (const char* value : {"never", "always"}) {
    ScopedEnv update("QUENDLE_UPDATE", value);
    EXPECT_TRUE(run_test(test_of({pass})).result);
  }
}

// The program, as a user runs it.

TEST(TestProgram, ExitStatusAfterTheTotals) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  const auto changed = write_in(dir, "changed.svg", CHANGED);
  // `$Q` is expanded by the shell and names the program under test. The options match those in
  // `test_of`.
  const std::string shell = "\"$Q\" test -s sh -T 300ms ";
  const auto passing = run_shell(shell + "'" + pass + "'");
  EXPECT_EQ(passing.status, 0) << passing.err;
  EXPECT_EQ(passing.out,
            "Testing file " + pass + "...\n  [+] Input: echo hello\nTotals: passed: 1, errors: 0, failures: 0\n");

  const auto failing = run_shell(shell + "'" + changed + "' '" + pass + "'");
  // A difference gives status 1 but is no error of the command itself, so stderr must have no
  // "Error:" line.
  EXPECT_EQ(failing.status, 1);
  EXPECT_THAT(failing.out, ::testing::EndsWith("Totals: passed: 1, errors: 0, failures: 1\n"));
  EXPECT_THAT(failing.err, Not(HasSubstr("Error:")));

  // The command-line option wins over the `COLOR` variable; without the option, the variable's
  // `never` applies.
  const auto color = run_shell("COLOR=never " + shell + "-c ansi '" + pass + "'");
  EXPECT_THAT(color.out, HasSubstr("\x1b[1mTotals:\x1b[0m"));
  EXPECT_EQ(run_shell("COLOR=never " + shell + "'" + pass + "'").out.find('\x1b'), std::string::npos);
}

TEST(TestProgram, AFailedRerunAlsoLogsItsErrors) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  // The failure is seen in two places: the report on stdout has the short message, and the log on
  // stderr has the entries.
  const auto r = testing::run_program({"test", "-c", "never", "-s", "/nonexistent/shell", pass});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Error testing file " + pass + ": No such file or directory (os error 2)\n"));
  // The capture's own entry, then the test's.
  EXPECT_THAT(r.err, HasSubstr("quendle::shell::transcript_impl"));
  EXPECT_THAT(r.err, HasSubstr("quendle::test::config_impl"));
  EXPECT_THAT(r.err, Not(HasSubstr("Error:")));
}

// script(1) gives the program a real terminal.
TEST(TestProgram, AutoColorsOnATerminal) {
  ScratchDir dir;
  const auto changed = write_in(dir, "changed.svg", CHANGED);
  // The single quotes keep `$Q` for the shell that script(1) starts, so the variable must reach
  // that shell through the environment. The path stands unquoted inside them and must not contain
  // spaces.
  const std::string command = "script -qec '\"$Q\" test -s sh -T 300ms " + changed + "' /dev/null";
  const auto colored = run_shell(command, {.env = {{"TERM", "xterm"}, {"CLICOLOR", std::nullopt}}});
  // The terminal turns each line feed into a carriage return and line feed, hence `\r\n` here and
  // below.
  EXPECT_THAT(colored.out, HasSubstr("Testing file \x1b[4m" + changed + "\x1b[0m...\r\n"));
  EXPECT_THAT(colored.out, HasSubstr("  [\x1b[91m-\x1b[0m] Input: echo new\r\n"));
  // `NO_COLOR` switches colour off although stdout is still a terminal, as the `\r\n` endings
  // show.
  const auto plain = run_shell(command, {.env = {{"TERM", "xterm"}, {"NO_COLOR", "1"}}});
  EXPECT_THAT(plain.out, HasSubstr("Testing file " + changed + "...\r\n  [-] Input: echo new\r\n"));
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
}

TEST(TestProgram, ALineThatCannotBeWrittenEndsTheCommand) {
  ScratchDir dir;
  const auto pass = write_in(dir, "pass.svg", ECHO);
  // Two files are given, but the exact stderr holds a single error: a failed write is not counted
  // against a file as a failed replay is, it ends the run.
  const auto r = testing::run_program({"test", "-s", "sh", pass, pass}, {.closed_stdout = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Broken pipe (os error 32)\n");
}

}  // namespace
}  // namespace quendle::cli
