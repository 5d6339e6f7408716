/*
 * Runs real shell commands from a table and compares output and exit code, covering embedded NULs,
 * large output, standard error, a missing program and death by signal.
 */
#include "test_kit/run_command.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(RunCommand, CollectsTheOutputAndTheExitCode) {
  struct Case {
    std::string command;
    std::string output;
    std::optional<int> exit_code;
  };
  using namespace std::string_literals;
  // 127 is the shell's own code for a program it cannot find; $$ is the shell itself, so killing
  // it leaves no exit code.
  for (const Case& c : {
           Case{"printf 'a\\0b\\n'", "a\0b\n"s, 0},
           // More than one read's worth.
           Case{"head -c 200000 /dev/zero | tr '\\0' x", std::string(200000, 'x'), 0},
           Case{"echo out; echo err >&2; exit 3", "out\n", 3},
           Case{"{ echo out; echo err >&2; } 2>&1", "out\nerr\n", 0},
           Case{"/nonexistent/program 2>/dev/null", "", 127},
           Case{"echo before; kill -KILL $$", "before\n", std::nullopt},
       }) {
    SCOPED_TRACE(c.command);
    const test_kit::CommandResult result = test_kit::run_command(c.command);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

}  // namespace
