// Nothing that an input starts outlives the program: not when its run ends, however it ends, on either
// back end, in exec and in test, and not when a signal ends the program during a run. Each input
// writes the pids of what it starts to a file; afterwards none of them runs any more.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <test_kit/processes.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "program.hpp"

extern char** environ;

namespace quendle::cli {
namespace {

using namespace std::chrono_literals;
using testing::run_program;
using testing::ScratchDir;

using test_kit::eventually;
using test_kit::pids_in_file;
using test_kit::process_runs;

// Every pid noted is gone; what is not gone is killed, so that a failure leaves nothing behind either.
void expect_gone(const std::string& pids_file, std::size_t count) {
  const auto pids = pids_in_file(pids_file);
  EXPECT_EQ(pids.size(), count);
  for (const pid_t pid : pids) {
    EXPECT_TRUE(eventually([pid] { return !process_runs(pid); })) << "pid " << pid << " still runs";
    if (process_runs(pid)) ::kill(pid, SIGKILL);
  }
}

// The shell, a background job and a daemon (a session of its own, its parent gone).
std::string starting_input(const std::string& pids) {
  const std::string note = " >> " + pids;
  return "echo $$" + note + "; sleep 300 & echo $!" + note + "; setsid -f sh -c 'echo $$" + note + "; exec sleep 300'";
}

// A foreground command that prints a line every 0.1 s until `until` holds.
std::string endless_input(const std::string& pids, const std::string& until) {
  return "sh -c 'echo $$ >> " + pids + "; until " + until + "; do echo tick; sleep 0.1; done'";
}

constexpr std::size_t STARTED = 4;

TEST(ChildProcesses, EndWithTheRun) {
  ScratchDir dir;
  const std::string pids = dir / "pids";
  const std::string snapshot = dir / "snapshot.svg";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
    int status;
  };
  // The last command still runs when its output ends.
  const std::vector<std::string> inputs = {starting_input(pids),
                                           "sh -c 'echo $$ >> " + pids + "; exec yes' > /dev/null"};
  const std::vector<std::string> failing = {starting_input(pids), "printf '\\377\\n'", inputs[1]};
  const std::vector<Case> cases = {
      {"exec over pipes", {"exec", "-T", "300ms", "--tpl", "-"}, inputs, 0},
      {"exec in a terminal", {"exec", "--pty", "-T", "300ms", "--tpl", "-"}, inputs, 0},
      {"a failed exec", {"exec", "-T", "300ms", "--tpl", "-"}, failing, 1},
      {"exec of a snapshot", {"exec", "-T", "300ms", "-o", snapshot}, inputs, 0},
      {"test of that snapshot", {"test", "-T", "300ms", snapshot}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(pids);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const auto r = run_program(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The failed run ends at its bad input, before the foreground command starts.
    expect_gone(pids, c.status == 0 ? STARTED : STARTED - 1);
  }
}

// Starts the program with `args`, its standard streams on /dev/null.
pid_t start_program(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing::PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The program gets `signal` while its last input runs, on each road.
void check_ended_by(int signal) {
  ScratchDir dir;
  const std::string pids = dir / "pids";
  const std::string snapshot = dir / "snapshot.svg";
  const std::string stop = dir / "stop";
  // The last command runs until the signal: its lines keep its output going.
  const std::vector<std::string> inputs = {starting_input(pids), endless_input(pids, "test -e " + stop)};
  // A snapshot of the same inputs for test to run again; recorded while the last one stops at once.
  testing::write_file_text(stop, "");
  std::vector<std::string> record = {"exec", "-T", "300ms", "-o", snapshot};
  record.insert(record.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(run_program(record).status, 0);
  std::filesystem::remove(stop);
  expect_gone(pids, STARTED);

  struct Road {
    const char* name;
    std::vector<std::string> args;
  };
  std::vector<std::string> exec = {"exec", "-T", "1s"};
  exec.insert(exec.end(), inputs.begin(), inputs.end());
  std::vector<std::string> exec_pty = {"exec", "--pty", "-T", "1s"};
  exec_pty.insert(exec_pty.end(), inputs.begin(), inputs.end());
  const std::vector<Road> roads = {
      {"exec over pipes", exec},
      {"exec in a terminal", exec_pty},
      {"test", {"test", "-T", "1s", snapshot}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove(pids);
    const pid_t program = start_program(road.args);
    ASSERT_GT(program, 0);
    // The last input runs: every process is there.
    const bool started = eventually([&] { return pids_in_file(pids).size() == STARTED; }, 30s);
    ::kill(program, signal);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(started) << pids_in_file(pids).size() << " processes started";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    expect_gone(pids, STARTED);
  }
}

TEST(ChildProcesses, EndWhenSigtermEndsTheProgram) { check_ended_by(SIGTERM); }
TEST(ChildProcesses, EndWhenSigintEndsTheProgram) { check_ended_by(SIGINT); }
TEST(ChildProcesses, EndWhenSighupEndsTheProgram) { check_ended_by(SIGHUP); }

}  // namespace
}  // namespace quendle::cli
