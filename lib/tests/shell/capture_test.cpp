// Capture over pipes, against real shells and programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <tracing/testing.hpp>

#include "quendle/shell/args.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"
#include "capture_support.hpp"
#include "test_support.hpp"

namespace quendle {
namespace {

using namespace std::chrono_literals;
using shell::ShellArgs;
using shell::ShellOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using traits::ProcessCommand;

// Long enough for a loaded machine to answer a simple command; every capture waits it out once per read.
constexpr auto IO_TIMEOUT = 300ms;

// Shared starting point of the pipe tests. With no init time-out a read waits just the I/O
// time-out, and no status query is set, so a test that expects exit statuses has to add one.
ShellOptions<> options_for(ProcessCommand command) {
  command.env("TERM", "dumb");
  ShellOptions<> options(std::move(command));
  options.io_timeout = IO_TIMEOUT;
  options.init_timeout = 0ms;
  return options;
}

// sh (dash) with its exit-status query.
ShellOptions<> sh_options() {
  auto options = options_for(ProcessCommand("sh"));
  options.status_check = shell::StatusCheck::posix();
  return options;
}

using test_support::outputs;
using test_support::run;
using test_support::statuses;

// One shell runs the whole list, so `(exit 3)` needs its parentheses: the subshell ends with 3
// while the shell lives on to answer the status query and take the next input.
TEST(Capture, PosixShellsWithExitStatuses) {
  for (const char* program : {"sh", "bash"}) {
    SCOPED_TRACE(program);
    auto options = options_for(ProcessCommand(program));
    options.status_check = shell::StatusCheck::posix();
    auto transcript =
        run(options, {"echo a", "false", "(exit 3)", "echo multi; echo line", "printf 'x\\n\\n\\ny\\n\\n\\n'"});
    ASSERT_TRUE(transcript) << transcript.error().message();
    // The last output shows the trimming: "x\n\n\ny\n\n\n" loses the line feeds at its end and
    // keeps the empty lines inside.
    EXPECT_THAT(outputs(*transcript), ElementsAre("a", "", "", "multi\nline", "x\n\n\ny"));
    EXPECT_THAT(statuses(*transcript), ElementsAre(0, 1, 3, 0, 0));
    EXPECT_EQ((*transcript)[0].input, UserInput::command("echo a"));
  }
}

// The options are derived from the shell's name here, and for zsh they hold no status query. Even
// `false` therefore has no status, rather than 1.
TEST(Capture, ZshHasNoStatusQuery) {
  ShellArgs args;
  args.shell = "zsh";
  args.io_timeout = IO_TIMEOUT;
  auto options = std::move(args).into_std_options();
  auto transcript = run(options, {"echo $ZSH_NAME", "false"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("zsh", ""));
  EXPECT_THAT(statuses(*transcript), ElementsAre(std::nullopt, std::nullopt));
}

// Standard output and standard error must reach the capture through one stream, or "err" could not
// be relied on to stand between the two lines written to standard output.
TEST(Capture, StyledOutputAndStderrInOrder) {
  auto options = sh_options();
  auto transcript = run(options, {"printf '\\033[1;31mred\\033[0m plain\\n'; echo err >&2; echo out"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  const auto& output = (*transcript)[0].output;
  EXPECT_EQ(output.text(), "red plain\nerr\nout");
  ASSERT_FALSE(output.spans().empty());
  // The escape sequences are gone from the text, so the first span covers the three characters of
  // "red".
  EXPECT_EQ(output.spans()[0].len, 3u);
  EXPECT_TRUE(output.spans()[0].style.effects.contains(styled_text::EffectFlags::BOLD));
}

// An input of several lines stays one interaction with one output and one status. The line feed
// that ends the third input adds no interaction and no output of its own.
TEST(Capture, MultiLineAndEmptyInputs) {
  auto options = sh_options();
  auto transcript = run(options, {"echo a\necho b", "", "x=5\necho $x\n"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("a\nb", "", "5"));
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 0, 0));
}

TEST(Capture, EnvironmentWorkingDirectoryAndPathAdditions) {
  test_support::TempDir dir;
  auto options = sh_options();
  options.command.current_dir(dir.path());
  options.path_additions.push_back("/quendle/extra");
  // `pwd -P` prints the directory with symbolic links resolved, which is why the expected path is
  // made canonical too.
  auto transcript = run(options, {"pwd -P", "printenv PATH", "yes | head -1"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_EQ((*transcript)[0].output.text(), std::filesystem::canonical(dir.path()).string());
  // Additions go behind the inherited PATH, so they cannot hide a program that is already found
  // there.
  EXPECT_EQ((*transcript)[1].output.text(), std::string(std::getenv("PATH")) + ":/quendle/extra");
  // `yes` dies of SIGPIPE quietly, as in a terminal, rather than reporting a write error.
  EXPECT_EQ((*transcript)[2].output.text(), "y");
  // A pipeline has the status of its last command, here `head`. How `yes` ended shows in the text
  // instead: a write error on standard error would have been captured after the "y".
  EXPECT_EQ((*transcript)[2].exit_status, ExitStatus(0));
}

// The variable set by the first init command is still there for the input, so both run in the same
// shell. The second prints a byte that is not UTF-8, and the run succeeds because dropped output
// need not be valid text.
TEST(Capture, InitCommandsRunFirstAndTheirOutputIsDropped) {
  auto options = sh_options();
  options.init_commands = {"greeting=hello; echo dropped", "printf '\\377\\n'"};
  auto transcript = run(options, {"echo $greeting"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("hello"));
}

TEST(Capture, StartupOutputIsDroppedEvenWhenNotUtf8) {
  auto options = options_for(ProcessCommand("sh"));
  // The first shell prints the banner and is then replaced by a plain `sh` on the same streams,
  // which reads the inputs. This covers output that comes without any init command.
  options.command.arg("-c").arg("printf 'banner \\377\\n'; exec sh");
  auto transcript = run(options, {"echo ok"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("ok"));
}

TEST(Capture, InvalidOutputFailsTheRun) {
  struct Case {
    std::string input;
    std::string message;
  };
  // Indexes count from the start of a line, not of the output: the bad byte after "ok\n" is at
  // index 0. In the second case "a" is followed by two bytes of a three-byte character, hence
  // index 1. The third is valid UTF-8 but holds a colour sequence that cannot be parsed.
  for (const auto& c : {
           Case{"printf 'ok\\n\\377\\n'", "invalid utf-8 sequence of 1 bytes from index 0"},
           Case{"printf 'a\\342\\202\\n'", "incomplete utf-8 byte sequence from index 1"},
           Case{"printf 'x\\033[38;7mx\\n'", "Invalid type of a color spec: 7"},
       }) {
    SCOPED_TRACE(c.input);
    auto options = sh_options();
    // The first input succeeds, yet the result is the error alone: a run that fails later does not
    // return the interactions recorded before.
    auto transcript = run(options, {"echo fine", c.input});
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().kind(), IoErrorKind::InvalidData);
    EXPECT_EQ(transcript.error().message(), c.message);
  }
}

TEST(Capture, LateOutputWithinTheInitTimeoutAndAfterIt) {
  // The first wait of every read allows for the init time-out.
  auto patient = options_for(ProcessCommand("sh"));
  // The first wait may last 600 ms plus the 300 ms I/O time-out, so output after 300 ms falls well
  // within it.
  patient.init_timeout = 600ms;
  auto transcript = run(patient, {"sleep 0.3; echo late"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("late"));

  // Without it, output that comes after the wait belongs to what is read next. The sleep outlasts the
  // first wait for sure and leaves the second one half a second to spare on a slow machine.
  auto hasty = options_for(ProcessCommand("sh"));
  // The first read gives up after 600 ms with nothing, and the second input is then sent. "late"
  // comes at about 700 ms, during the second read, which lasts until about 1200 ms.
  hasty.io_timeout = 600ms;
  transcript = run(hasty, {"sleep 0.7; echo late", "echo next"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  // The late line is credited to the second input. Callers get no error for this, so the time-outs
  // have to suit the slowest command.
  EXPECT_THAT(outputs(*transcript), ElementsAre("", "late\nnext"));
}

TEST(Capture, ShellThatExitsOnTheLastInput) {
  // Without a status query the last input may end the shell; the output ends with the output stream.
  auto options = options_for(ProcessCommand("sh"));
  auto transcript = run(options, {"echo bye; exit 0"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("bye"));

  // Any input after that finds the shell gone, however soon it comes after the end of the output.
  auto again = options_for(ProcessCommand("sh"));
  // The same exit is an error here because another input follows, even though the shell ended with
  // status 0.
  auto failed = run(again, {"exit 0", "echo never"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(failed.error().message(), "Shell process has prematurely exited: exit code: 0");
}

// These shells end before they take an input, so even a single, last input fails, unlike one that
// ends the shell itself. The message tells an exit code from a signal.
TEST(Capture, ShellsThatEndAtOnce) {
  struct Case {
    ProcessCommand command;
    std::string status;
  };
  for (const auto& c : {
           Case{ProcessCommand("true"), "exit code: 0"},
           Case{ProcessCommand("false"), "exit code: 1"},
           Case{ProcessCommand("sh").arg("-c").arg("kill -9 $$"), "signal: 9 (SIGKILL)"},
       }) {
    SCOPED_TRACE(c.status);
    auto options = options_for(c.command);
    auto transcript = run(options, {"echo never"});
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().kind(), IoErrorKind::BrokenPipe);
    EXPECT_EQ(transcript.error().message(), "Shell process has prematurely exited: " + c.status);
  }
}

TEST(Capture, ShellThatEndedBeforeTheFirstInputIsReportedWithItsStatus) {
  // A background child holds the output open, so the shell has surely exited when the first input comes.
  for (auto [script, message] : {
           std::pair{"(sleep 1 &); exit 3", "Shell process has prematurely exited: exit code: 3"},
           std::pair{"(sleep 1 &); kill -9 $$", "Shell process has prematurely exited: signal: 9 (SIGKILL)"},
       }) {
    // The sleeping child inherits the output stream, so no end of output tells that the shell is
    // gone. The error has to come from the state of the process itself.
    auto options = options_for(ProcessCommand("sh").arg("-c").arg(script));
    auto transcript = run(options, {"echo never"});
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().kind(), IoErrorKind::BrokenPipe);
    EXPECT_EQ(transcript.error().message(), message);
  }
}

TEST(Capture, MissingShellFailsToSpawn) {
  // The name holds no slash, so it is looked up along PATH, and the failed search must come out as
  // `NotFound`.
  auto options = options_for(ProcessCommand("quendle-no-such-shell"));
  auto transcript = run(options, {"echo never"});
  ASSERT_FALSE(transcript);
  EXPECT_EQ(transcript.error().kind(), IoErrorKind::NotFound);
}

// On both back ends a shell that cannot be started is one error, passed up unchanged (the system's own
// message, no context added) and logged once by each step it passes: the back end's spawn, the options'
// spawn and the capture.
TEST(Capture, MissingShellIsLoggedOncePerStep) {
  for (bool with_pty : {false, true}) {
    SCOPED_TRACE(with_pty);
    // The capture has to exist before the run starts. Its filter takes in `quendle` as a whole,
    // since the expected events come from three different targets below it.
    tracing::testing::Capture capture{"quendle=debug"};
    ShellArgs args;
    args.shell = "/nonexistent/quendle-shell";
    // An empty `PtySize` optional sets the outer optional and so selects the terminal back end
    // with no size given. Assigning `std::nullopt` would leave the run on pipes.
    if (with_pty) args.pty = std::optional<shell::PtySize>();
    auto transcript = std::move(args).transcript_from_inputs({"echo never"}, false);
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().kind(), IoErrorKind::NotFound);
    EXPECT_EQ(transcript.error().message(), "No such file or directory (os error 2)");
    std::vector<std::pair<std::string, std::string>> errors;  // target, innermost span
    for (const auto& event : capture.events()) {
      if (event.level != tracing::Level::Error) continue;
      EXPECT_EQ(event.field("error"), transcript.error().message());
      errors.emplace_back(event.target, event.spans.empty() ? "" : event.spans.back());
    }
    using Entry = std::pair<std::string, std::string>;
    // The order is that of the error's way up, from the back end to the capture. The match is
    // exact, so a step that logs twice or not at all fails the test.
    EXPECT_THAT(errors, ElementsAre(Entry{with_pty ? "quendle::pty" : "quendle::traits", "spawn_shell"},
                                    Entry{"quendle::shell", "spawn_shell"},
                                    Entry{"quendle::shell::transcript_impl", "from_inputs"}));
  }
}

// `cat` writes back each line it reads, which is what `echoing` tells the capture to expect and
// take out. The two-line input checks that this is done for each of its lines.
TEST(Capture, CatAsAnEchoingProgram) {
  ShellArgs args;
  args.shell = "cat";
  args.echoing = true;
  args.io_timeout = IO_TIMEOUT;
  auto options = std::move(args).into_std_options();
  // Every line comes back as its echo, so nothing is left over as output.
  auto transcript = run(options, {"hello", "two\nlines"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("", ""));
  EXPECT_THAT(statuses(*transcript), ElementsAre(std::nullopt, std::nullopt));
}

TEST(Capture, EchoThatNeverComesIsABrokenPipe) {
  tracing::testing::Capture capture{"quendle::shell::transcript_impl=debug"};
  auto options = sh_options();
  // Over pipes `sh` does not echo its input, and `true` prints nothing, so the read for the echo
  // finds no line to match.
  options.echoing = true;
  auto transcript = run(options, {"true"});
  ASSERT_FALSE(transcript);
  EXPECT_EQ(transcript.error().kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(transcript.error().message(), "could not read all input `true` back from an echoing terminal");

  // One error event per failing step, each in its own span.
  std::vector<std::string> failing_spans;
  for (const auto& event : capture.events()) {
    if (event.level != tracing::Level::Error) continue;
    EXPECT_EQ(event.field("error"), transcript.error().message());
    failing_spans.push_back(event.spans.back());
  }
  // The innermost span of each event names the step that logged it, and the steps fail from the
  // inside out.
  EXPECT_THAT(failing_spans, ElementsAre("read_echo", "record_interaction", "from_inputs"));
}

TEST(Capture, SpansAndEventsOfASuccessfulRun) {
  tracing::testing::Capture capture{"quendle::shell::transcript_impl=debug"};
  auto options = sh_options();
  // Without an init command there would be no reason to expect the `push_init_commands` span
  // checked below.
  options.init_commands.push_back("true");
  auto transcript = run(options, {"echo hi"});
  ASSERT_TRUE(transcript) << transcript.error().message();

  auto spans = capture.spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans[0].name, "from_inputs");
  EXPECT_EQ(spans[0].level, tracing::Level::Info);
  EXPECT_EQ(spans[0].field("options.io_timeout"), "300ms");
  EXPECT_EQ(spans[0].field("options.init_timeout"), "0ns");
  EXPECT_EQ(spans[0].field("options.path_additions"), "[]");
  EXPECT_EQ(spans[0].field("options.init_commands"), R"(["true"])");
  std::vector<std::string> names;
  for (const auto& span : spans) names.push_back(span.name);
  // A superset check leaves room for further spans and for any order, so adding a span does not
  // break the test.
  EXPECT_THAT(names, ::testing::IsSupersetOf(
                         {"push_init_commands", "record_interaction", "write_line", "read_output", "reader_thread"}));

  // Flags are gathered over the whole list because other lines and steps log the same kinds of
  // event. The line fields are compared with their quotes, as they are recorded in debug form.
  bool saw_line = false, saw_mapped = false, saw_return = false;
  for (const auto& event : capture.events()) {
    if (event.message == "received line" && event.field("line_utf8") == R"("hi")") saw_line = true;
    if (event.message == "mapped received line" && event.field("mapped_line") == R"("hi")") saw_mapped = true;
    if (event.spans.back() == "record_interaction" && event.field("return")) {
      saw_return = true;
      EXPECT_THAT(*event.field("return"), HasSubstr("exit_status: Some(ExitStatus(0))"));
    }
  }
  EXPECT_TRUE(saw_line && saw_mapped && saw_return);
}

TEST(Capture, PowerShellKindWithAStandInOnPath) {
  // Debian has no PowerShell: a stand-in echoes each line and answers "echo $?" with True or False.
  test_support::TempDir dir;
  // The script prints each line before running it, as an echoing shell does. It answers the status
  // query from its own variable instead of running it, so the query does not overwrite the status
  // of the command before.
  dir.script("pwsh",
             "status=0\n"
             "while IFS= read -r line; do\n"
             "  printf '%s\\n' \"$line\"\n"
             "  if [ \"$line\" = 'echo $?' ]; then\n"
             "    if [ $status -eq 0 ]; then echo True; else echo False; fi\n"
             "  else\n"
             "    eval \"$line\"; status=$?\n"
             "  fi\n"
             "done");
  // Kept as a string of its own, since `setenv` may invalidate what `getenv` returned. PATH is put
  // back before the assertions on the transcript, because a failing `ASSERT_TRUE` leaves the test
  // at once.
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  ShellArgs args;
  args.shell = "pwsh";
  args.io_timeout = IO_TIMEOUT;
  auto options = std::move(args).into_std_options();
  // `echoing` was not set on the arguments, so it follows from the shell's name.
  EXPECT_TRUE(options.echoing);
  auto transcript = run(options, {"echo hi", "false"});
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("hi", ""));
  // The answers True and False are mapped to 0 and 1.
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 1));
}

TEST(Capture, FailedRunLeavesNoZombieThreadOrDescriptor) {
  // Both counts are taken before the shell is spawned, so they are the level to which the process
  // has to return.
  const int threads = test_support::thread_count();
  const int fds = test_support::open_fd_count();
  auto options = sh_options();
  // The second input fails on its first line while the shell is still alive and has more to print,
  // so the clean-up must deal with a running child and a reader with output left.
  auto transcript = run(options, {"echo fine", "printf '\\377\\n'; echo more"});
  ASSERT_FALSE(transcript);
  // Polls instead of checking once, because the child and the reader may take a moment to go after
  // the error is returned. The three conditions must hold at the same time.
  EXPECT_TRUE(test_support::eventually([&] {
    return test_support::children_of_this_process().empty() && test_support::thread_count() == threads &&
           test_support::open_fd_count() == fds;
  })) << "children: "
      << test_support::children_of_this_process().size() << ", threads: " << test_support::thread_count()
      << ", descriptors: " << test_support::open_fd_count() << " of " << fds;
}

}  // namespace
}  // namespace quendle
