// Shells in a pseudo-terminal, and the choice of back end from the shell arguments.

#include "quendle/shell/pty_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include <test_kit/scoped_env.hpp>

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
using test_kit::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A terminal echoes at once, but an interactive shell takes a moment to print its prompt and read.
constexpr auto IO_TIMEOUT = 400ms;
// The wait for a shell's start-up output: on a loaded machine a shell that starts after the first input
// is written would print its first prompt into that input's output.
constexpr auto INIT_TIMEOUT = 2s;

ShellOptions<PtyCommand> pty_options(PtyCommand command) {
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
  auto transcript = run(options, {"tty", "stty size", "(exec 3</dev/tty) && echo has a controlling terminal", "false",
                                  "printf 'x\\n\\n'"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  auto texts = outputs(*transcript);
  EXPECT_THAT(texts[0], StartsWith("/dev/pts/"));
  EXPECT_EQ(texts[1], "24 100");
  EXPECT_EQ(texts[2], "has a controlling terminal");
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(texts[4], "x");
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 0, 0, 1, 0));
}

TEST(PtyCapture, ColorsOfProgramsThatSeeATerminal) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "subdir");
  auto options = pty_options(PtyCommand("sh"));
  options.command.current_dir(dir.path());
  // Not ls's own "01;34": parameters compare by their exact text, so "01" would not be bold.
  options.command.env("LS_COLORS", "di=1;34");
  auto transcript = run(options, {"ls --color=auto"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  const auto& output = (*transcript)[0].output;
  EXPECT_EQ(output.text(), "subdir");
  ASSERT_EQ(output.spans().size(), 1u);
  EXPECT_EQ(output.spans()[0].style.fg, styled_text::ColorSpec::ansi(4));
  EXPECT_TRUE(output.spans()[0].style.effects.contains(styled_text::EffectFlags::BOLD));
}

TEST(PtyCapture, BashPromptsAndBracketedPasteDoNotLeak) {
  ShellArgs args;
  args.shell = "bash";
  args.shell_args = {"--norc", "--noprofile"};
  args.pty = shell::PtySize{20, 90};
  args.io_timeout = IO_TIMEOUT;
  args.init_timeout = INIT_TIMEOUT;
  auto options = std::move(args).into_pty_options();
  options.command.env("TERM", "xterm-256color");
  options.command.env("PS1", "prompt> ");
  auto transcript = run(options, {"echo hi", "false", "tput cols", "printf '\\033[32mgreen\\033[0m\\n'"});
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("hi", "", "90", "green"));
  EXPECT_THAT(statuses(*transcript), ElementsAre(0, 1, 0, 0));
  EXPECT_EQ((*transcript)[3].output.spans()[0].style.fg, styled_text::ColorSpec::ansi(2));
}

TEST(PtyShell, EarlyExitMessages) {
  for (auto [program, message] : {
           std::pair{"true", "Shell process has prematurely exited with zero exit status"},
           std::pair{"false", "Shell process has prematurely exited with non-zero exit status"},
       }) {
    SCOPED_TRACE(program);
    tracing::testing::Capture capture{"quendle::pty=debug"};
    auto spawned = PtyCommand(program).spawn_shell();
    ASSERT_TRUE(spawned) << spawned.error().message();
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
      args.pty = std::optional<shell::PtySize>();
      args.init_timeout = INIT_TIMEOUT;
    }
    args.init = {"trap 'echo bye > " + marker.string() + "' EXIT"};
    args.io_timeout = 800ms;
    const int fds = test_support::open_fd_count();
    auto transcript = std::move(args).transcript_from_inputs({"echo hi"}, false);
    ASSERT_TRUE(transcript) << transcript.error().message();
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
  const int threads = test_support::thread_count();
  const int fds = test_support::open_fd_count();
  auto options = pty_options(PtyCommand("sh"));
  // The shell waits for input that never comes: releasing it must still end it and its reader.
  auto transcript = run(options, {"echo fine", "printf '\\377\\n'"});
  ASSERT_FALSE(transcript);
  EXPECT_EQ(transcript.error().kind(), IoErrorKind::InvalidData);
  EXPECT_TRUE(test_support::eventually([&] {
    return test_support::children_of_this_process().empty() && test_support::thread_count() == threads &&
           test_support::open_fd_count() == fds;
  })) << "children: "
      << test_support::children_of_this_process().size() << ", threads: " << test_support::thread_count()
      << ", descriptors: " << test_support::open_fd_count() << " of " << fds;
}

TEST(ShellArgs, IntoPtyOptions) {
  // A UTF-8 locale: the default shell's command gets no settings of its own.
  const ScopedEnv lang("LANG", "C.UTF-8"), all("LC_ALL", std::nullopt), ctype("LC_CTYPE", std::nullopt);
  struct Case {
    std::optional<std::string> shell;
    std::optional<std::optional<shell::PtySize>> pty;
    std::vector<std::string> args;
    TerminalSize size;
    bool status_check;
    // The start of the line that makes the shell ready, or none.
    std::optional<std::string> ready;
  };
  for (const auto& c : {
           Case{std::nullopt, std::optional<shell::PtySize>(), {"sh"}, {19, 80, 0, 0}, true, "PS1= PS2=; echo "},
           Case{"sh", std::optional<shell::PtySize>(), {"sh", "-x", "y z"}, {19, 80, 0, 0}, true, "PS1= PS2=; echo "},
           Case{"bash",
                shell::PtySize{30, 100},
                {"bash", "-x", "y z"},
                {30, 100, 0, 0},
                true,
                "PS0= PS1= PS2=; unset PROMPT_COMMAND; set +o emacs +o vi; echo "},
           Case{"pwsh", shell::PtySize{0, 0}, {"pwsh", "-x", "y z"}, {0, 0, 0, 0}, true, std::nullopt},
           Case{"/bin/sh",
                std::optional<shell::PtySize>(),
                {"/bin/sh", "-x", "y z"},
                {19, 80, 0, 0},
                false,
                std::nullopt},
           Case{"dash", std::optional<shell::PtySize>(), {"dash", "-x", "y z"}, {19, 80, 0, 0}, false, std::nullopt},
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
    EXPECT_FALSE(options.echoing);
    EXPECT_EQ(options.init_commands, std::vector<std::string>{"a=1"});
    EXPECT_EQ(options.io_timeout, 250ms);
    EXPECT_EQ(options.init_timeout, 1s);
    EXPECT_TRUE(options.path_additions.empty());
    EXPECT_EQ(options.status_check.has_value(), c.status_check);
    ASSERT_EQ(options.ready_check.has_value(), c.ready.has_value());
    if (c.ready) {
      // The marker is printed; the line's own echo holds it only cut in two.
      const std::string marker = "quendle-ready-" + std::to_string(::getpid());
      EXPECT_EQ(options.ready_check->marker, marker);
      EXPECT_EQ(options.ready_check->command, *c.ready + "quendle-ready-''" + std::to_string(::getpid()));
    }
  }
  // Pipes: no prompts, no ready line.
  ShellArgs on_pipes;
  on_pipes.shell = "bash";
  EXPECT_FALSE(std::move(on_pipes).into_std_options().ready_check);
  ShellArgs pwsh;
  pwsh.shell = "pwsh";
  pwsh.pty = std::optional<shell::PtySize>();
  auto options = std::move(pwsh).into_pty_options();
  EXPECT_EQ(options.status_check->check(styled_text::StyledString::from_ansi("False").value()), ExitStatus(1));
}

// The default shell in a terminal writes UTF-8, whatever character set the environment names.
TEST(ShellArgs, TheDefaultTerminalShellWritesUtf8) {
  using Env = std::optional<std::string>;
  struct Case {
    Env lc_all, lc_ctype, lang;
    traits::EnvMap settings;
  };
  const traits::EnvMap none;
  const traits::EnvMap ctype = {{"LC_CTYPE", "C.UTF-8"}};
  for (const Case& c : {
           Case{{}, {}, {}, ctype},
           Case{{}, {}, "C", ctype},
           Case{{}, {}, "C.UTF-8", none},
           Case{{}, {}, "en_US.utf8", none},
           Case{{}, {}, "de_DE.UTF-8@euro", none},
           Case{{}, "C", "C.UTF-8", ctype},
           Case{{}, "fr_FR.UTF-8", "C", none},
           Case{"", "POSIX", {}, ctype},
           // An LC_ALL overrides LC_CTYPE: one of C or POSIX becomes the same locale in UTF-8.
           Case{"C", {}, "C.UTF-8", {{"LC_ALL", "C.UTF-8"}}},
           Case{"POSIX", {}, {}, {{"LC_ALL", "C.UTF-8"}}},
           Case{"C.UTF-8", {}, "C", none},
           // Any other LC_ALL is the user's choice.
           Case{"de_DE.ISO-8859-1", {}, {}, none},
       }) {
    SCOPED_TRACE(::testing::PrintToString(std::vector{c.lc_all, c.lc_ctype, c.lang}));
    const ScopedEnv all("LC_ALL", c.lc_all), ctype_env("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
    ShellArgs args;
    args.pty = std::optional<shell::PtySize>();
    EXPECT_EQ(std::move(args).into_pty_options().command.envs(), c.settings);
    // A shell that is named is started as it is.
    ShellArgs named;
    named.pty = std::optional<shell::PtySize>();
    named.shell = "sh";
    EXPECT_EQ(std::move(named).into_pty_options().command.envs(), none);
  }
  // What the shell sees.
  const ScopedEnv all("LC_ALL", std::nullopt), ctype_env("LC_CTYPE", std::nullopt), lang("LANG", "C");
  ShellArgs args;
  args.pty = std::optional<shell::PtySize>();
  args.io_timeout = IO_TIMEOUT;
  // "é" is one character in UTF-8, two bytes in C.
  auto transcript =
      std::move(args).transcript_from_inputs({"locale | grep LC_CTYPE", "printf '\\303\\251' | wc -m"}, false);
  ASSERT_TRUE(transcript) << transcript.error().message();
  EXPECT_THAT(outputs(*transcript), ElementsAre("LC_CTYPE=C.UTF-8", "1"));
}

// bash in a terminal whose start-up file takes longer than the I/O time-out and sets a prompt: the
// start-up never reaches an output, also with several runs at once.
TEST(PtyCapture, BashStartUpNeverReachesAnOutput) {
  test_support::TempDir home;
  std::ofstream(home.path() / ".bashrc") << "sleep 0.8\nPS1='slow-start> '\necho started from .bashrc\n";
  constexpr int RUNS = 6;
  std::vector<std::future<std::expected<Transcript, IoError>>> runs;
  for (int i = 0; i < RUNS; ++i) {
    runs.push_back(std::async(std::launch::async, [&home] {
      ShellArgs args;
      args.shell = "bash";
      args.pty = std::optional<shell::PtySize>();
      args.io_timeout = 300ms;
      auto options = std::move(args).into_pty_options();
      options.command.env("HOME", home.path().string());
      return run(options, {"echo first", "cat <<EOF\nsecond\nEOF", "printf third"});
    }));
  }
  for (auto& done : runs) {
    auto transcript = done.get();
    ASSERT_TRUE(transcript) << transcript.error().message();
    EXPECT_THAT(outputs(*transcript), ElementsAre("first", "second", "third"));
    EXPECT_THAT(statuses(*transcript), ElementsAre(0, 0, 0));
  }
}

// A shell that never prints the ready mark fails the run, naming the bound, and is ended.
TEST(PtyCapture, AShellThatIsNeverReadyIsAnError) {
  ShellArgs args;
  args.shell = "sh";
  args.shell_args = {"-c", "sleep 100"};
  args.pty = std::optional<shell::PtySize>();
  args.io_timeout = 200ms;
  args.init_timeout = 300ms;
  auto transcript = std::move(args).transcript_from_inputs({"echo never"}, false);
  ASSERT_FALSE(transcript);
  EXPECT_EQ(transcript.error().kind(), IoErrorKind::TimedOut);
  EXPECT_EQ(transcript.error().message(), "the shell was not ready within 5.5s (the I/O and init time-outs and 5s)");
  EXPECT_TRUE(test_support::eventually([] { return test_support::children_of_this_process().empty(); }));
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
      auto transcript =
          std::move(args).transcript_from_inputs({"test -t 0 && echo tty || echo pipe", "(exit 2)"}, hidden);
      ASSERT_TRUE(transcript) << transcript.error().message();
      EXPECT_THAT(outputs(*transcript), ElementsAre(with_pty ? "tty" : "pipe", ""));
      EXPECT_THAT(statuses(*transcript), ElementsAre(0, 2));
      for (const auto& interaction : transcript->interactions()) {
        EXPECT_EQ(interaction.input.prompt, "$");
        EXPECT_EQ(interaction.input.hidden, hidden);
      }
    }
  }
}

}  // namespace
}  // namespace quendle::pty
