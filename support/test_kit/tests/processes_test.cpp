/*
 * Checks the process helpers against a real forked child, a small pid file and conditions with
 * known outcomes.
 */
#include "test_kit/processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(Processes, ARunningChildRunsAndAnEndedOneDoesNot) {
  EXPECT_TRUE(test_kit::process_runs(::getpid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child blocks until the signal arrives; it must not return from here, or it would go on
  // running the parent's tests.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(test_kit::process_runs(child));
  ::kill(child, SIGKILL);
  // Ended and not yet reaped: a zombie does not run.
  EXPECT_TRUE(test_kit::eventually([child] { return !test_kit::process_runs(child); }));
  ::waitpid(child, nullptr, 0);
  // Once reaped, the child has no /proc entry, so this takes the failed-read path, not the 'Z'
  // one.
  EXPECT_FALSE(test_kit::process_runs(child));
}

TEST(Processes, PidsInAFileAndEventually) {
  const std::string path = (std::filesystem::temp_directory_path() / ("test_kit_pids_" + std::to_string(::getpid())));
  EXPECT_TRUE(test_kit::pids_in_file(path).empty());
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next read.
  std::ofstream(path) << "12\n345\n";
  EXPECT_EQ(test_kit::pids_in_file(path), (std::vector<pid_t>{12, 345}));
  std::remove(path.c_str());
  int calls = 0;
  EXPECT_TRUE(test_kit::eventually([&calls] { return ++calls == 3; }));
  EXPECT_FALSE(test_kit::eventually([] { return false; }, std::chrono::milliseconds(30)));
}

}  // namespace
