/*
 * Checks how shell options get their defaults, are built from command-line arguments and become a
 * running shell, and how status replies and output bytes are decoded. The parser and decoder tests
 * work on strings alone, while the spawning tests start real processes and mostly judge them by
 * what they print. For PATH, the usual road is a helper that sends one command, ends the shell's
 * input and reads until the output closes. Two tests change the working directory or PATH of the
 * whole test process and put it back, because other tests here read both.
 */
#include "quendle/shell/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_kit/scoped_env.hpp>
#include <tracing/testing.hpp>

#include <cstdlib>

#include "quendle/shell/args.hpp"
#include "test_support.hpp"

namespace quendle::shell {
namespace {

using namespace std::chrono_literals;
using styled_text::StyledString;
using test_kit::ScopedEnv;
using test_support::read_to_end;
using test_support::TempDir;

// The reply goes through the ANSI parser first, so the status parser sees text without colour
// codes: "\x1b[32m0\x1b[0m\n" reaches it as "0\n".
std::optional<ExitStatus> integer(std::string_view reply) {
  return parse_integer_status(StyledString::from_ansi(reply).value());
}
std::optional<ExitStatus> powershell(std::string_view reply) {
  return parse_powershell_status(StyledString::from_ansi(reply).value());
}

// What `printenv PATH` prints in a shell started from `options`.
std::string shell_path(ShellOptions<>& options, std::string_view command = "printenv PATH\n") {
  auto spawned = options.spawn_shell();
  EXPECT_TRUE(spawned) << spawned.error().message();
  if (!spawned) return {};
  EXPECT_TRUE(spawned->writer.write_all(command));
  // Closing the input is what makes the shell exit after the command. Without it the shell would
  // wait for more, its output would stay open and the read below would not return.
  spawned->writer.reset();
  auto out = read_to_end(spawned->reader);
  EXPECT_TRUE(std::move(spawned->shell).terminate());
  return out;
}

TEST(StatusParsers, IntegerReplies) {
  struct Case {
    std::string_view reply;
    std::optional<std::int32_t> code;
  };
  // The number must fit 32 signed bits, so 2147483647 passes and 2147483648 gives no status. White
  // space is trimmed at both ends, including the no-break space and em space around the 3, but not
  // accepted inside, hence no status for "1 2" or "1\n2\n". That 3 starts a literal of its own
  // because a hex escape takes in every hex digit that follows it.
  for (auto [reply, code] : {
           Case{"0\n", 0},
           Case{" +5 ", 5},
           Case{"-1", -1},
           Case{"2147483647", 2147483647},
           Case{"-2147483648", -2147483648},
           Case{"2147483648", std::nullopt},
           Case{"+", std::nullopt},
           Case{"-", std::nullopt},
           Case{"", std::nullopt},
           Case{"1 2", std::nullopt},
           Case{"0x1", std::nullopt},
           Case{"007", 7},
           Case{"1\n2\n", std::nullopt},
           Case{"\xc2\xa0"
                "3\xe2\x80\x83\n",
                3},
           Case{"+-1", std::nullopt},
           Case{"\x1b[32m0\x1b[0m\n", 0},
       }) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(integer(reply), code ? std::optional(ExitStatus(*code)) : std::nullopt);
  }
}

// The words are matched with their case and must be the whole reply once outer white space is
// gone: "True" is 0 and "False" is 1, whereas a number or a repeated word gives no status.
TEST(StatusParsers, PowerShellReplies) {
  EXPECT_EQ(powershell("True\n"), ExitStatus(0));
  EXPECT_EQ(powershell("  False "), ExitStatus(1));
  EXPECT_EQ(powershell("true"), std::nullopt);
  EXPECT_EQ(powershell("0"), std::nullopt);
  EXPECT_EQ(powershell("True\nTrue"), std::nullopt);
}

TEST(LineDecoder, StrictUtf8) {
  auto decoder = strict_utf8_decoder();
  EXPECT_EQ(decoder("\xc3\xa9"), "\xc3\xa9");
  EXPECT_EQ(decoder(""), "");
  struct Case {
    std::string_view bytes, message;
  };
  // Input that stops in the middle of a character is "incomplete", counted from its lead byte: in
  // "a\xe2\x82" that is index 1. Bytes that can't begin or continue a character are "invalid".
  // After 0xed only 0x80 to 0x9f may follow, since higher values would encode surrogates, so 0xa0
  // makes the lead byte alone the 1 invalid byte at index 1.
  for (auto [bytes, message] : {
           Case{"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
           Case{"ab\xc3", "incomplete utf-8 byte sequence from index 2"},
           Case{"a\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
           Case{"a\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
       }) {
    auto decoded = decoder(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind(), IoErrorKind::InvalidData);
    EXPECT_EQ(decoded.error().message(), message);
  }
}

TEST(StatusCheckDeathTest, CommandWithANewlineStopsTheProgram) {
  EXPECT_DEATH(StatusCheck("echo $?\n", &parse_integer_status), "`command` contains a newline character");
  // The pattern is a regular expression in a raw string: it matches a backslash followed by a
  // letter in the message, not a real line break.
  EXPECT_DEATH(StatusCheck("echo\r$?", &parse_integer_status), R"(\('\\n' or '\\r'\))");
}

TEST(ShellOptions, DefaultsAreShWithAStatusQuery) {
  ShellOptions<> options;
  EXPECT_EQ(options.command.program(), "sh");
  EXPECT_TRUE(options.command.args().empty());
  EXPECT_FALSE(options.echoing);
  ASSERT_TRUE(options.status_check);
  EXPECT_EQ(options.status_check->command(), "echo $?");
  EXPECT_EQ(options.io_timeout, 500ms);
  EXPECT_EQ(options.init_timeout, 1500ms);
  EXPECT_TRUE(options.init_commands.empty());
  EXPECT_TRUE(options.path_additions.empty());
  EXPECT_EQ(options.command.working_dir(), std::filesystem::current_path());
  EXPECT_TRUE(options.command.envs().empty());
}

TEST(ShellOptions, UnreadableCurrentDirectoryLeavesTheWorkingDirectoryUnset) {
  // Read before the directory is removed, as the current path can't be queried from inside a
  // deleted directory.
  const auto home = std::filesystem::current_path();
  {
    TempDir dir;
    auto gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    ShellOptions<> options;
    EXPECT_FALSE(options.command.working_dir());
    // Has to come before the end of the block, so that the process is out of the temporary
    // directory when that is cleaned up. The check above doesn't stop the test on failure, so this
    // line is reached then too.
    std::filesystem::current_path(home);
  }
  EXPECT_TRUE(ShellOptions<>().command.working_dir());
}

// Only the exact names get a status query, so "/bin/bash", "Bash" and "powershell.exe" have none.
// "pwsh" and "powershell" turn echoing on even without the flag; for the others the flag decides.
// With no shell named, the given arguments are dropped and plain "sh" runs.
TEST(ShellArgs, IntoStdOptionsRecognisesTheShellByItsWholeValue) {
  struct Case {
    std::optional<std::string> shell;
    bool echoing_flag;
    std::string program;
    std::vector<std::string> args;
    bool echoing;
    std::optional<std::string> status_reply_zero;  // what the parser reads as 0
  };
  const std::vector<std::string> given_args = {"-i", "x y"};
  for (const auto& c : {
           Case{std::nullopt, false, "sh", {}, false, "0"},
           Case{std::nullopt, true, "sh", {}, true, "0"},
           Case{"sh", false, "sh", given_args, false, "0"},
           Case{"bash", false, "bash", given_args, false, "0"},
           Case{"pwsh", false, "pwsh", given_args, true, "True"},
           Case{"powershell", false, "powershell", given_args, true, "True"},
           Case{"powershell.exe", false, "powershell.exe", given_args, false, std::nullopt},
           Case{"/bin/bash", false, "/bin/bash", given_args, false, std::nullopt},
           Case{"Bash", true, "Bash", given_args, true, std::nullopt},
           Case{"zsh", false, "zsh", given_args, false, std::nullopt},
       }) {
    SCOPED_TRACE(c.shell.value_or("(none)"));
    ShellArgs args;
    args.shell = c.shell;
    args.echoing = c.echoing_flag;
    args.shell_args = given_args;
    args.init = {"a=1", "b=2"};
    args.io_timeout = 250ms;
    args.pty = std::optional<PtySize>();  // not read on this road
    auto options = std::move(args).into_std_options();
    EXPECT_EQ(options.command.program(), c.program);
    EXPECT_EQ(options.command.args(), c.args);
    EXPECT_EQ(options.echoing, c.echoing);
    EXPECT_EQ(options.init_commands, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(options.io_timeout, 250ms);
    EXPECT_EQ(options.init_timeout, 0ms);
    EXPECT_EQ(options.command.working_dir(), std::filesystem::current_path());
    EXPECT_TRUE(options.path_additions.empty());
    // Stops the test on a mismatch, because the lines below dereference the status check.
    ASSERT_EQ(options.status_check.has_value(), c.status_reply_zero.has_value());
    if (c.status_reply_zero) {
      EXPECT_EQ(options.status_check->command(), "echo $?");
      EXPECT_EQ(options.status_check->check(StyledString::from_ansi(*c.status_reply_zero).value()), ExitStatus(0));
    }
  }
}

TEST(ShellOptions, PathAdditionsAreAppendedToTheProcessPath) {
  const std::string own = std::getenv("PATH");
  ShellOptions<> options;
  options.path_additions = {"/quendle/x", "/quendle/y"};
  EXPECT_EQ(shell_path(options), own + ":/quendle/x:/quendle/y\n");
  // Spawning again replaces the setting rather than adding the directories twice.
  EXPECT_EQ(shell_path(options), own + ":/quendle/x:/quendle/y\n");
  // The joined value is stored in the command by spawning. It is built from the PATH of this
  // process, not from the stored one, which is why a second spawn gives the same result.
  EXPECT_EQ(options.command.envs().at("PATH"), own + ":/quendle/x:/quendle/y");

  // Without additions the command's environment is left alone.
  ShellOptions<> plain;
  EXPECT_EQ(shell_path(plain), own + "\n");
  EXPECT_TRUE(plain.command.envs().empty());
}

TEST(ShellOptions, PathAdditionsWithAnEmptyOrMissingProcessPath) {
  // Set but empty and not set at all are separate cases with one outcome: no colon before the
  // addition. A leading colon would make an empty entry, which a PATH search takes as the current
  // directory.
  for (std::optional<std::string> own : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv path("PATH", own);
    // Named by its full path, since with this PATH a search for "sh" would find nothing.
    ShellOptions<> options(traits::ProcessCommand("/bin/sh"));
    options.path_additions.push_back("/quendle/x");
    // printenv is not found along that PATH; the shell's own variable shows the value.
    EXPECT_EQ(shell_path(options, "echo \"$PATH\"\n"), "/quendle/x\n");
  }
}

// The additions also count when the shell program itself is looked up, not just for the commands
// it runs later. The script ends by itself, so its input needn't be closed before reading.
TEST(ShellOptions, PathAdditionsFindProgramsThere) {
  TempDir dir;
  dir.script("quendle-added", "echo added");
  ShellOptions<> options(traits::ProcessCommand("quendle-added"));
  options.path_additions.push_back(dir.path());
  auto spawned = options.spawn_shell();
  ASSERT_TRUE(spawned) << spawned.error().message();
  EXPECT_EQ(read_to_end(spawned->reader), "added\n");
}

TEST(ShellOptions, SpawnSetsEchoingFromTheOptions) {
  ShellOptions<> options(traits::ProcessCommand("cat"));
  auto quiet = options.spawn_shell();
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->echoing);
  // The flag is read at each spawn, so changing it on the same options affects the next shell.
  options.echoing = true;
  auto echoing = options.spawn_shell();
  ASSERT_TRUE(echoing);
  EXPECT_TRUE(echoing->echoing);
}

TEST(ShellOptions, SpawnFailureIsLoggedInBothSpans) {
  // Must exist before the spawn to record its events and spans.
  tracing::testing::Capture capture{"quendle=debug"};
  ShellOptions<> options(traits::ProcessCommand("quendle-no-such-shell"));
  options.path_additions.push_back("/quendle/x");
  auto spawned = options.spawn_shell();
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().kind(), IoErrorKind::NotFound);
  std::vector<std::pair<std::string, std::vector<std::string>>> errors;
  for (const auto& event : capture.events()) {
    if (event.level == tracing::Level::Error) errors.emplace_back(event.target, event.spans);
  }
  using Spans = std::vector<std::string>;
  // One failure is logged twice, innermost first: by the command inside two nested spans of the
  // same name, then by the options with only the outer span open.
  EXPECT_THAT(errors,
              ::testing::ElementsAre(std::pair{std::string("quendle::traits"), Spans{"spawn_shell", "spawn_shell"}},
                                     std::pair{std::string("quendle::shell"), Spans{"spawn_shell"}}));
  auto spans = capture.spans();
  ASSERT_FALSE(spans.empty());
  // Spans are listed in the order they were opened, so the first is the outer one, which carries
  // the path additions as a field.
  EXPECT_EQ(spans[0].name, "spawn_shell");
  EXPECT_EQ(spans[0].target, "quendle::shell");
  EXPECT_EQ(spans[0].field("self.path_additions"), R"(["/quendle/x"])");
}

}  // namespace
}  // namespace quendle::shell
