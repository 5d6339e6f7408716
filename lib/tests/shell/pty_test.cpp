// Shells in a pseudo-terminal, and the choice of back end from the shell arguments.

#include "quendle/pty.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <tracing/testing.hpp>

#include "quendle/shell/args.hpp"
#include "quendle/transcript.hpp"
#include "capture_support.hpp"
#include "test_support.hpp"

namespace quendle::pty {
namespace {

using namespace std::chrono_literals;
using shell::ShellArgs;
using shell::ShellOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A terminal echoes at once, but an interactive shell takes a moment to print its prompt and read.
constexpr auto IO_TIMEOUT = 400ms;
// The wait for a shell's start-up output: on a loaded machine a shell that starts after the first input
// is written would print its first prompt into that input's output.
constexpr auto INIT_TIMEOUT = 2s;

ShellOptions<PtyCommand> pty_options(PtyCommand command) {
  // A fixed terminal type keeps the output of programs independent of the terminal the tests are
  // run from.
  command.env("TERM", "xterm-256color");
  ShellOptions<PtyCommand> options(std::move(command));
  options.io_timeout = IO_TIMEOUT;
  options.init_timeout = INIT_TIMEOUT;
  options.status_check = shell::StatusCheck::posix();
  return options;
}

using test_support::outputs;
using test_support::run;
using test_support::statuses;

TEST(PtyCommand, BuildingAndDebugForm) {
  PtyCommand command("bash");
  command.arg("-i");
  // The program is the first element of the arguments here, whereas ProcessCommand keeps it apart.
  EXPECT_THAT(command.args(), ElementsAre("bash", "-i"));
  EXPECT_EQ(command.pty_size(), (TerminalSize{19, 80, 0, 0}));
  EXPECT_THAT(PtyCommand().args(), ElementsAre("sh"));
  EXPECT_EQ(PtyCommand().pty_size(), (TerminalSize{19, 80, 0, 0}));

  command.env("A", "1");
  command.env("A", "2");
  command.env("a", "3");
  EXPECT_EQ(command.envs(), (traits::EnvMap{{"A", "2"}, {"a", "3"}}));
  command.with_size(30, 100);
  EXPECT_EQ(debug_form(command),
            R"(PtyCommand { args: ["bash", "-i"], env: {"A": "2", "a": "3"}, current_dir: None, )"
            R"(pty_size: TerminalSize { rows: 30, cols: 100, pixel_width: 0, pixel_height: 0 } })");
}

TEST(PtyCapture, ShInATerminal) {
  auto options = pty_options(PtyCommand("sh").with_size(24, 100));
  // Opening /dev/tty works only for a process with a controlling terminal. The parentheses run it
  // in a subshell, so neither descriptor 3 nor a failed redirection affects the shell that takes
  // the next inputs.
  auto transcript = run(options, {"tty", "stty size", "(exec 3</dev/tty) && echo has a controlling terminal", "false",
                                  "printf 'x\\n\\n'"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  auto texts = outputs(*transcript);
  EXPECT_THAT(texts[0], StartsWith("/dev/pts/"));
  // stty prints rows before columns, the same order as with_size(24, 100).
  EXPECT_EQ(texts[1], "24 100");
  EXPECT_EQ(texts[2], "has a controlling terminal");
  EXPECT_EQ(texts[3], "");
  // The command prints "x" and two line feeds, and both are trimmed from the end of the output.
  EXPECT_EQ(texts[4], "x");
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 0, 0, 1, 0));
}

TEST(PtyCapture, ColoursOfProgramsThatSeeATerminal) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "subdir");
  auto options = pty_options(PtyCommand("sh"));
  options.command.current_dir(dir.path());
  // Not ls's own "01;34": parameters compare by their exact text, so "01" would not be bold.
  options.command.env("LS_COLORS", "di=1;34");
  // With auto, ls colours its output only when it writes to a terminal, so a styled result shows
  // that the program saw one.
  auto transcript = run(options, {"ls --color=auto"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  const auto& output = (*transcript)[0].output;
  EXPECT_EQ(output.text(), "subdir");
  // The spans are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(output.spans().size(), 1u);
  // Code 34 selects colour 4, as the foreground codes start at 30; the 1 before it is bold.
  EXPECT_EQ(output.spans()[0].style.fg, styled_text::ColorSpec::ansi(4));
  EXPECT_TRUE(output.spans()[0].style.effects.contains(styled_text::EffectFlags::BOLD));
}

TEST(PtyCapture, BashPromptsAndBracketedPasteDoNotLeak) {
  ShellArgs args;
  args.shell = "bash";
  // Start-up files of the machine could change the prompt or print text, so bash is told to read
  // none of them.
  args.shell_args = {"--norc", "--noprofile"};
  args.pty = shell::PtySize{20, 90};
  args.io_timeout = IO_TIMEOUT;
  args.init_timeout = INIT_TIMEOUT;
  // The arguments are consumed here, so they have to be complete by now. The environment has no
  // place in them and is set on the resulting command.
  auto options = std::move(args).into_pty_options();
  options.command.env("TERM", "xterm-256color");
  options.command.env("PS1", "prompt> ");
  auto transcript = run(options, {"echo hi", "false", "tput cols", "printf '\\033[32mgreen\\033[0m\\n'"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  // The prompt set above must not turn up in any output. The 90 is the column count of the
  // requested size, as read by a program inside the terminal.
  EXPECT_THAT(outputs(*transcript), ElementsAre("hi", "", "90", "green"));
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 1, 0, 0));
  EXPECT_EQ((*transcript)[3].output.spans()[0].style.fg, styled_text::ColorSpec::ansi(2));
}

TEST(PtyShell, EarlyExitMessages) {
  // These messages tell only zero from non-zero, while a shell over pipes is reported with its
  // exact code or signal.
  for (auto [program, message] : {
           std::pair{"true", "Shell process has prematurely exited with zero exit status"},
           std::pair{"false", "Shell process has prematurely exited with non-zero exit status"},
       }) {
    SCOPED_TRACE(program);
    tracing::testing::Capture capture{"quendle::pty=debug"};
    auto spawned = PtyCommand(program).spawn_shell();
    ASSERT_TRUE(spawned) << spawned.error().message();
    // Nothing asked for echoing; a shell in a terminal is always reported so, because the terminal
    // repeats its input.
    EXPECT_TRUE(spawned->echoing);
    PtyShell shell = std::move(spawned->shell);
    std::expected<void, IoError> alive;
    ASSERT_TRUE(test_support::eventually([&] { return !(alive = shell.check_is_alive()); }));
    EXPECT_EQ(alive.error().kind(), IoErrorKind::BrokenPipe);
    EXPECT_EQ(alive.error().message(), message);
    std::vector<std::string> errors;
    for (const auto& event : capture.events()) {
      if (event.level == tracing::Level::Error) errors.push_back(event.message);
    }
    // The errors are logged by the poll that finds the shell gone. Polls that find it alive add
    // none, so the list stays the same however long the exit takes.
    EXPECT_THAT(errors, ElementsAre("shell exited prematurely", "failed"));
    EXPECT_EQ(capture.events().back().field("error"), message);
    // Terminating a shell that has exited already succeeds without killing anything.
    EXPECT_TRUE(std::move(shell).terminate());
  }
}

TEST(PtyShell, ReaderEndsWhenTheShellIsGone) {
  auto spawned = PtyCommand("sh").arg("-c").arg("echo done").spawn_shell();
  ASSERT_TRUE(spawned);
  std::string out;
  char buffer[256];
  while (true) {
    auto n = spawned->reader.read(buffer);
    ASSERT_TRUE(n) << n.error().message();  // EIO on the master is the end, not an error
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  // The script prints a bare line feed. The terminal puts a carriage return before it, and the raw
  // reader passes both on.
  EXPECT_EQ(out, "done\r\n");
  EXPECT_TRUE(std::move(spawned->shell).terminate());
}

TEST(PtyShell, MissingProgramFailsAfterOpeningThePair) {
  tracing::testing::Capture capture{"quendle::pty=debug"};
  auto spawned = PtyCommand("quendle-no-such-shell").spawn_shell();
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().kind(), IoErrorKind::NotFound);
  std::vector<std::string> messages;
  for (const auto& event : capture.events()) messages.push_back(event.message);
  // The terminal pair exists before the program is started, so its event appears although the
  // spawn fails.
  EXPECT_THAT(messages, ElementsAre("created PTY pair", "failed"));
}

TEST(ShellArgs, ClosingTheInputEndsTheShellOnBothBackEnds) {
  // After the last input the shell's input is closed: the shell reads the end of its input and exits
  // by itself (running its EXIT trap) before it would be killed.
  for (bool with_pty : {false, true}) {
    SCOPED_TRACE(with_pty);
    test_support::TempDir dir;
    const auto marker = dir.path() / "exited";
    ShellArgs args;
    if (with_pty) {
      // The outer optional now holds a value, which selects the terminal, while the inner one is
      // empty and leaves the size at its default.
      args.pty = std::optional<shell::PtySize>();
      args.init_timeout = INIT_TIMEOUT;
    }
    // Set as an init command, the trap is in place before the first input. A killed shell runs no
    // trap, so the marker file exists only if the shell exited by itself.
    args.init = {"trap 'echo bye > " + marker.string() + "' EXIT"};
    args.io_timeout = 800ms;
    // Counted before the run, so that a descriptor left open by it shows up as a difference
    // afterwards.
    const int fds = test_support::open_fd_count();
    auto transcript = std::move(args).transcript_from_inputs({"echo hi"}, false);
    ASSERT_TRUE(transcript) << transcript.error().message();
    // Only the input's output is expected; init commands leave no entry in the transcript.
    EXPECT_THAT(outputs(*transcript), ElementsAre("hi"));
    // A successful run has reaped its shell and closed every descriptor it opened.
    EXPECT_TRUE(test_support::children_of_this_process().empty());
    EXPECT_EQ(test_support::open_fd_count(), fds);
    std::ifstream in(marker);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "bye\n");
  }
}

TEST(PtyCapture, FailedRunLeavesNoZombieThreadOrDescriptor) {
  // Both baselines are taken before the shell starts. The child list needs none and must simply be
  // empty, so shells of earlier tests have to be reaped by then.
  const int threads = test_support::thread_count();
  const int fds = test_support::open_fd_count();
  auto options = pty_options(PtyCommand("sh"));
  // The shell waits for input that never comes: releasing it must still end it and its reader.
  auto transcript = run(options, {"echo fine", "printf '\\377\\n'"});
  ASSERT_FALSE(transcript);
  // Octal 377 is the byte 255, which occurs nowhere in valid UTF-8. The second input's output
  // cannot be decoded, and the run fails while the shell is still alive.
  EXPECT_EQ(transcript.error().kind(), IoErrorKind::InvalidData);
  // Releasing the shell does not promise that everything is gone at once, so the three conditions
  // are polled until they hold together.
  EXPECT_TRUE(test_support::eventually([&] {
    return test_support::children_of_this_process().empty() && test_support::thread_count() == threads &&
           test_support::open_fd_count() == fds;
  })) << "children: "
      << test_support::children_of_this_process().size() << ", threads: " << test_support::thread_count()
      << ", descriptors: " << test_support::open_fd_count() << " of " << fds;
}

TEST(ShellArgs, IntoPtyOptions) {
  struct Case {
    std::optional<std::string> shell;
    std::optional<std::optional<shell::PtySize>> pty;
    std::vector<std::string> args;
    TerminalSize size;
    bool status_check;
  };
  // Without a shell the program is sh and the given arguments are dropped; otherwise they follow
  // the program's name. An empty inner size becomes 19 by 80, but an explicit 0 by 0 is kept as it
  // is. The path /bin/sh is not recognised as sh, so it gets no status check.
  for (const auto& c : {
           Case{std::nullopt, std::optional<shell::PtySize>(), {"sh"}, {19, 80, 0, 0}, true},
           Case{"bash", shell::PtySize{30, 100}, {"bash", "-x", "y z"}, {30, 100, 0, 0}, true},
           Case{"pwsh", shell::PtySize{0, 0}, {"pwsh", "-x", "y z"}, {0, 0, 0, 0}, true},
           Case{"/bin/sh", std::optional<shell::PtySize>(), {"/bin/sh", "-x", "y z"}, {19, 80, 0, 0}, false},
       }) {
    SCOPED_TRACE(c.shell.value_or("(none)"));
    ShellArgs args;
    args.shell = c.shell;
    args.pty = c.pty;
    args.echoing = true;  // not read on this road
    args.shell_args = {"-x", "y z"};
    args.init = {"a=1"};
    args.io_timeout = 250ms;
    args.init_timeout = 1s;
    auto options = std::move(args).into_pty_options();
    EXPECT_EQ(options.command.args(), c.args);
    EXPECT_EQ(options.command.pty_size(), c.size);
    EXPECT_TRUE(options.command.envs().empty());
    EXPECT_EQ(options.command.working_dir(), std::filesystem::current_path());
    // The flag given above is ignored, because a shell in a terminal reports echoing itself when
    // it is spawned.
    EXPECT_FALSE(options.echoing);
    EXPECT_EQ(options.init_commands, std::vector<std::string>{"a=1"});
    EXPECT_EQ(options.io_timeout, 250ms);
    EXPECT_EQ(options.init_timeout, 1s);
    EXPECT_TRUE(options.path_additions.empty());
    EXPECT_EQ(options.status_check.has_value(), c.status_check);
  }
  ShellArgs pwsh;
  pwsh.shell = "pwsh";
  pwsh.pty = std::optional<shell::PtySize>();
  auto options = std::move(pwsh).into_pty_options();
  // "False" is read as 1 only by the PowerShell parser. The integer parser would give no status,
  // so this shows which of the two was chosen.
  EXPECT_EQ(options.status_check->check(styled_text::StyledString::from_ansi("False").value()), ExitStatus(1));
}

TEST(ShellArgs, TranscriptFromInputsChoosesTheBackEnd) {
  for (bool with_pty : {false, true}) {
    for (bool hidden : {false, true}) {
      SCOPED_TRACE(with_pty);
      ShellArgs args;
      if (with_pty) {
        args.pty = std::optional<shell::PtySize>();
        args.init_timeout = INIT_TIMEOUT;
      }
      args.io_timeout = IO_TIMEOUT;
      // The first input asks whether standard input is a terminal, so its output names the back
      // end in use. The second runs exit in a subshell, which leaves status 2 without ending the
      // shell under test.
      auto transcript =
          std::move(args).transcript_from_inputs({"test -t 0 && echo tty || echo pipe", "(exit 2)"}, hidden);
      ASSERT_TRUE(transcript) << transcript.error().message();
      EXPECT_THAT(outputs(*transcript), ElementsAre(with_pty ? "tty" : "pipe", ""));
      EXPECT_THAT(statuses(*transcript), ElementsAre(0, 2));
      for (const auto& interaction : transcript->interactions()) {
        EXPECT_EQ(interaction.input.prompt, "$");
        // Hiding only marks the input. Outputs and statuses above are expected to be the same
        // whether it is set or not.
        EXPECT_EQ(interaction.input.hidden, hidden);
      }
    }
  }
}

}  // namespace
}  // namespace quendle::pty
