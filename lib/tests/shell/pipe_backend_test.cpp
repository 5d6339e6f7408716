/*
 * Runs real programs such as sh, cat and printf over pipes and checks what they print, what
 * environment, signals and descriptors they get, and how their end is reported. A ProcessCommand
 * collects the program, arguments, variables and directory; spawn_shell turns it into a shell with
 * a reader and a writer, or into an IoError. The usual order is to close the writer so the child
 * sees the end of its input, read the output to its end, and only then move the shell into
 * terminate.
 */
#include "quendle/shell/pipe_backend.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <tracing/testing.hpp>

#include "quendle/shell/signals.hpp"
#include "test_support.hpp"

namespace quendle::traits {
namespace {

using test_support::read_to_end;
using test_support::TempDir;
using ::testing::HasSubstr;

// Runs `script` with sh over pipes, closes its input and returns all it printed.
std::string run_sh(const std::string& script, ProcessCommand command = ProcessCommand("sh")) {
  // The command is taken by value, so these arguments go onto a copy and a caller's variables and
  // directory stay in force.
  command.arg("-c").arg(script);
  auto spawned = command.spawn_shell();
  EXPECT_TRUE(spawned.has_value()) << (spawned ? "" : spawned.error().message());
  // An ASSERT macro returns without a value and so cannot be used in a function that returns a
  // string; hence the EXPECT and the explicit return.
  if (!spawned) return {};
  // A script that reads its input would otherwise wait for more while read_to_end waits for the
  // script.
  spawned->writer.reset();
  std::string out = read_to_end(spawned->reader);
  EXPECT_TRUE(std::move(spawned->shell).terminate().has_value());
  return out;
}

TEST(ProcessCommand, StdoutAndStderrShareOnePipeInOrder) {
  // With a pipe for each stream the position of "err" between the two other lines would be lost.
  EXPECT_EQ(run_sh("echo out; echo err >&2; echo out2"), "out\nerr\nout2\n");
}

TEST(ProcessCommand, ArgumentsArePassedAsVectorsNotThroughAShell) {
  // Blanks, quotes and dollars reach the program byte for byte.
  ProcessCommand command("printf");
  // printf repeats its format until the arguments run out, so one "[%s]" prints four groups. The
  // empty argument must arrive as an argument of its own to give the last "[]".
  command.arg("[%s]").arg("a b").arg("$HOME").arg("'q'").arg("");
  auto spawned = command.spawn_shell();
  ASSERT_TRUE(spawned);
  EXPECT_EQ(read_to_end(spawned->reader), "[a b][$HOME]['q'][]");
  EXPECT_FALSE(spawned->echoing);
}

TEST(ProcessCommand, WritesReachTheShellsInput) {
  ProcessCommand command("cat");
  auto spawned = command.spawn_shell();
  ASSERT_TRUE(spawned);
  ASSERT_TRUE(spawned->writer.write_all(std::string_view("hello\n")));
  // cat stops only at the end of its input, so without this the read below would not return.
  spawned->writer.reset();
  EXPECT_EQ(read_to_end(spawned->reader), "hello\n");
  EXPECT_TRUE(std::move(spawned->shell).terminate());
}

TEST(ProcessCommand, EnvironmentOverridesAndWorkingDirectory) {
  TempDir dir;
  ProcessCommand command("sh");
  command.env("QUENDLE_TEST_VAR", "first");
  command.env("QUENDLE_TEST_VAR", "second");
  command.env("quendle_test_var", "lower");  // another variable: names compare byte for byte
  command.current_dir(dir.path());
  // pwd -P prints the path with symbolic links resolved, hence the canonical form of the temporary
  // directory on the expected side.
  EXPECT_EQ(run_sh("printenv QUENDLE_TEST_VAR; printenv quendle_test_var; pwd -P", command),
            "second\nlower\n" + std::filesystem::canonical(dir.path()).string() + "\n");
  // The rest of the environment is inherited.
  ::setenv("QUENDLE_INHERITED", "yes", 1);
  EXPECT_EQ(run_sh("printenv QUENDLE_INHERITED"), "yes\n");
  ::unsetenv("QUENDLE_INHERITED");
}

TEST(ProcessCommand, ProgramIsLookedUpAlongTheCommandsOwnPath) {
  TempDir dir;
  dir.script("quendle-only-here", "echo found me; printenv PATH");
  ProcessCommand command("quendle-only-here");
  // Not on the process's PATH: not found.
  auto missing = command.spawn_shell();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);

  // The system directories stay in the list because the script itself has to find printenv.
  const std::string path = dir.path().string() + ":/usr/bin:/bin";
  command.env("PATH", path);
  auto spawned = command.spawn_shell();
  ASSERT_TRUE(spawned) << spawned.error().message();
  EXPECT_EQ(read_to_end(spawned->reader), "found me\n" + path + "\n");

  // And a program on the process's PATH is not found once the command's PATH leaves its directory out.
  ProcessCommand sh("sh");
  sh.env("PATH", dir.path().string());
  EXPECT_FALSE(sh.spawn_shell());
}

TEST(ProcessCommand, MissingOrNonExecutableProgramFailsToSpawn) {
  tracing::testing::Capture capture{"quendle::traits=debug"};
  auto missing = ProcessCommand("quendle-no-such-program").spawn_shell();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  std::vector<std::string> messages;
  for (const auto& event : capture.events()) messages.push_back(event.message);
  // The pipe is created before the program is started, so even a failed start logs it first.
  EXPECT_THAT(messages, ::testing::ElementsAre("created OS pipe", "failed"));
  EXPECT_EQ(capture.events().back().level, tracing::Level::Error);
  EXPECT_EQ(capture.events().back().field("error"), "No such file or directory (os error 2)");
  EXPECT_THAT(capture.events().back().spans, ::testing::ElementsAre("spawn_shell"));

  TempDir dir;
  // A new file gets no execute permission, and a path with a slash is not searched for along PATH,
  // so the start fails on this very file.
  auto file = dir.path() / "not-executable";
  { std::ofstream(file) << "echo hi\n"; }
  auto denied = ProcessCommand(file.string()).spawn_shell();
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().kind(), IoErrorKind::PermissionDenied);

  auto no_dir = ProcessCommand("sh");
  no_dir.current_dir(dir.path() / "missing");
  EXPECT_FALSE(no_dir.spawn_shell());
}

TEST(ChildProcess, ExitedShellIsReportedWithItsStatus) {
  struct Case {
    const char* script;
    const char* message;
  };
  // In sh, $$ is the shell's own pid, so the last two scripts end the shell by a signal instead of
  // an exit code.
  for (auto [script, message] : {
           Case{"exit 0", "Shell process has prematurely exited: exit code: 0"},
           Case{"exit 1", "Shell process has prematurely exited: exit code: 1"},
           Case{"exit 255", "Shell process has prematurely exited: exit code: 255"},
           Case{"kill -9 $$", "Shell process has prematurely exited: signal: 9 (SIGKILL)"},
           Case{"kill -TERM $$", "Shell process has prematurely exited: signal: 15 (SIGTERM)"},
       }) {
    SCOPED_TRACE(script);
    auto spawned = ProcessCommand("sh").arg("-c").arg(script).spawn_shell();
    ASSERT_TRUE(spawned);
    read_to_end(spawned->reader);  // the end of the output: the shell is gone
    ChildProcess child = std::move(spawned->shell);
    std::expected<void, IoError> alive;
    // The output can end a moment before the exit status can be collected, so the check is
    // repeated. The lambda stores each result in alive, which keeps the error for the checks
    // below.
    ASSERT_TRUE(test_support::eventually([&] { return !(alive = child.check_is_alive()); }));
    EXPECT_EQ(alive.error().kind(), IoErrorKind::BrokenPipe);
    EXPECT_EQ(alive.error().message(), message);
    // The status is kept: asking again gives the same answer without waiting on the pid again.
    EXPECT_EQ(child.check_is_alive().error().message(), message);
    EXPECT_TRUE(std::move(child).terminate());
  }
}

TEST(ChildProcess, TerminateKillsARunningShellAndReapsIt) {
  auto spawned = ProcessCommand("cat").spawn_shell();
  ASSERT_TRUE(spawned);
  // Read the pid now: terminate consumes the shell.
  const pid_t pid = spawned->shell.pid();
  EXPECT_TRUE(spawned->shell.check_is_alive());
  // The writer is still open, so cat is waiting for input and will not end by itself.
  EXPECT_TRUE(std::move(spawned->shell).terminate());
  // Reaped: the pid is no child of ours any more.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  // A child still running would have made waitpid return 0, and one not yet reaped its pid.
  EXPECT_EQ(errno, ECHILD);
  // The reader sees the end of the output since the only writer is gone.
  EXPECT_EQ(read_to_end(spawned->reader), "");
}

TEST(ChildProcess, TerminateOnAnExitedShellSucceeds) {
  auto spawned = ProcessCommand("true").spawn_shell();
  ASSERT_TRUE(spawned);
  read_to_end(spawned->reader);
  // Waits until the exit has been seen, so that terminate meets a shell that is already gone.
  ASSERT_TRUE(test_support::eventually([&] { return !spawned->shell.check_is_alive(); }));
  EXPECT_TRUE(std::move(spawned->shell).terminate());
}

TEST(ChildProcess, ReleasedWithoutTerminateLeavesNoZombie) {
  auto spawned = ProcessCommand("cat").spawn_shell();
  ASSERT_TRUE(spawned);
  const pid_t pid = spawned->shell.pid();
  {
    ChildProcess released = std::move(spawned->shell);
    spawned->writer.reset();  // cat ends at the end of its input, but not before we let go of it
  }
  // Looks at the list of children instead of calling waitpid, which would reap the child itself
  // and hide a missing reap.
  EXPECT_TRUE(test_support::eventually([&] {
    for (const auto& child : test_support::children_of_this_process()) {
      if (child.pid == pid) return false;
    }
    return true;
  }));
}

TEST(ProcessCommand, WritingToAnExitedShellIsABrokenPipeError) {
  // Writing to a pipe that has no reader raises SIGPIPE, whose default action would end the test
  // program before write_all could return an error.
  set_up_process_signals();
  auto spawned = ProcessCommand("true").spawn_shell();
  ASSERT_TRUE(spawned);
  read_to_end(spawned->reader);
  ASSERT_TRUE(test_support::eventually([&] { return !spawned->shell.check_is_alive(); }));
  auto written = spawned->writer.write_all(std::string_view("echo hi\n"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoErrorKind::BrokenPipe);
}

TEST(ProcessCommand, ChildrenGetDefaultSigpipeAndAnEmptySignalMask) {
  // Ignored signals and the signal mask both survive exec, so the parent's settings would reach
  // the child unless they are reset.
  set_up_process_signals();
  // Block a signal on this thread: the child must not inherit the mask.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  // The status shown is that of grep, which inherits mask and ignored signals from the sh that
  // starts it.
  std::string status = run_sh("grep -E '^Sig(Blk|Ign)' /proc/self/status");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_THAT(status, HasSubstr("SigBlk:\t0000000000000000"));
  // SIGPIPE is signal 13: bit 12 of the ignored set.
  auto ign = status.substr(status.find("SigIgn:\t") + 8, 16);
  // The label "SigIgn:" and its tab take 8 characters and the mask is 16 hex digits. An ignored
  // SIGPIPE would set 1 << 12, which is 0x1000.
  EXPECT_EQ(std::stoull(ign, nullptr, 16) & (1ULL << (SIGPIPE - 1)), 0u) << status;

  // So a pipeline ends quietly: `yes` dies of SIGPIPE instead of complaining about a broken pipe.
  EXPECT_EQ(run_sh("yes | head -1"), "y\n");
}

TEST(ProcessCommand, DescriptorsOfOtherShellsAreNotInherited) {
  auto first = ProcessCommand("cat").spawn_shell();
  ASSERT_TRUE(first);
  auto second = ProcessCommand("cat").spawn_shell();
  ASSERT_TRUE(second);
  const auto fd_dir = std::filesystem::path("/proc") / std::to_string(second->shell.pid()) / "fd";
  // If the second shell held a copy of the first one's writer, closing that writer here would no
  // longer give the first cat the end of its input.
  for (int fd : {first->reader.get(), first->writer.get(), second->reader.get(), second->writer.get()}) {
    EXPECT_FALSE(std::filesystem::exists(fd_dir / std::to_string(fd))) << fd;
  }
  // Descriptor 0 must be there, which shows that the directory can be read and that the absences
  // above mean something.
  EXPECT_TRUE(std::filesystem::exists(fd_dir / "0"));
  EXPECT_TRUE(std::move(first->shell).terminate());
  EXPECT_TRUE(std::move(second->shell).terminate());
}

TEST(ProcessCommand, DebugForms) {
  ProcessCommand command("sh");
  command.arg("-c").arg("echo \"hi\"");
  command.env("PATH", "/bin");
  EXPECT_EQ(
      debug_form(command),
      R"(ProcessCommand { program: "sh", args: ["-c", "echo \"hi\""], env: {"PATH": "/bin"}, current_dir: None })");
  command.current_dir("/tmp");
  EXPECT_THAT(debug_form(command), HasSubstr(R"(current_dir: Some("/tmp") })"));
  EXPECT_EQ(debug_form(ChildProcess(-1)), "ChildProcess { pid: -1, status: None }");
}

TEST(ExitStatusText, NormalExitAndSignals) {
  // A wait status keeps the exit code in bits 8 to 15 and the signal in the low 7 bits: 3 << 8 is
  // 768 and reads as code 3. Bit 0x80 only marks a core dump, so 11 | 0x80, which is 139, must
  // still read as signal 11.
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(3 << 8), "exit code: 3");
  EXPECT_EQ(exit_status_text(SIGKILL), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(SIGSEGV | 0x80), "signal: 11 (SIGSEGV)");
}

}  // namespace
}  // namespace quendle::traits
