#pragma once
// Running a shell command from a test and collecting what it prints.

#include <optional>
#include <string>

namespace test_kit {

// What a command wrote on its standard output, and how it ended.
struct CommandResult {
  std::string output;
  // The exit code; nothing when the command could not be started or was ended by a signal.
  std::optional<int> exit_code;
};

// Runs `command` with `/bin/sh -c` (popen), reads all its standard output, and waits for it. Its standard error is
// the caller's: add " 2>&1" to the command to collect it too.
CommandResult run_command(const std::string& command);

}  // namespace test_kit
