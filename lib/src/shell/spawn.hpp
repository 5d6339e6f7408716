#pragma once
// What both shell back ends need to start a child: the program looked up along the child's own PATH,
// the child's environment, and posix_spawn into a session of its own with default signal dispositions.

#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quendle/io_error.hpp"
#include "quendle/shell/command.hpp"

namespace quendle::traits::detail {

// The path to execute for `program`: as given when it holds a '/', else the first executable file of
// that name along PATH (from `env` when set there, else the process's own).
std::expected<std::string, IoError> find_program(const std::string& program, const EnvMap& env,
                                                 const std::optional<std::filesystem::path>& cwd);

// An invalid-input error for what the system could not pass on as given: a program, argument,
// environment value or working directory holding a NUL byte (it would be cut short there), and an
// environment name that is empty or holds "=" or a NUL byte (it would set another variable).
std::expected<void, IoError> check_command(const CommandDescription& command);

// How to start a child: what it runs, and how its standard streams are set up.
struct SpawnRequest {
  const CommandDescription* command = nullptr;
  // Adds the standard-stream redirections; returns 0 or an error number.
  std::function<int(posix_spawn_file_actions_t*)> redirect;
};

// Starts the child, recorded until it is reaped (shell/process_ending.hpp): argument vector and environment as
// given, SIGPIPE at its default, empty signal mask, no descriptor of this process beyond the three
// standard streams, and a session of its own. Everything the shell starts is thus told apart from this
// process, and ended with the shell; an interactive shell finds no terminal of this process to take over
// or to stop itself on.
std::expected<pid_t, IoError> spawn_process(const SpawnRequest& request);

}  // namespace quendle::traits::detail
