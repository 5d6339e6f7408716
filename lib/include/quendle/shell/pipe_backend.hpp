#pragma once
// The pipe back end: a shell whose standard input is one pipe and whose standard output and standard
// error share a second pipe.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"
#include "quendle/shell/backend.hpp"
#include "quendle/shell/command.hpp"

namespace quendle::traits {

class ChildProcess;
class PipeReader;

// A shell on pipes: the program, its arguments, environment and working directory.
class ProcessCommand : public CommandBuilder<ProcessCommand> {
 public:
  using Shell = ChildProcess;
  using Reader = PipeReader;
  using Writer = OwnedFd;

  // Output that ends without a line feed is output: nothing else (no prompt) arrives that way.
  static constexpr bool PARTIAL_LINE_IS_OUTPUT = true;

  explicit ProcessCommand(std::string program) : CommandBuilder(std::move(program)) {}

  const std::string& program() const { return description().program; }
  const std::vector<std::string>& args() const { return description().args; }

  // SpawnShell: starts the program in a session of its own with its standard input on a new pipe and
  // its standard output and standard error on one other pipe. The command stays reusable.
  std::expected<SpawnedShell<ChildProcess, PipeReader>, IoError> spawn_shell();
};

// The read end of the shell's output pipe. Background jobs of the shell may hold the write end long
// after the shell has gone; the stop handle ends the output for the capture without waiting for them.
class PipeReader {
 public:
  // Makes the stop notice; fails only when no pipe can be made.
  static std::expected<PipeReader, IoError> open(OwnedFd output);

  // The descriptor of the output pipe.
  int get() const { return output_.get(); }
  // OutputReader: one read; 0 at the end of the output or once stopped.
  std::expected<std::size_t, IoError> read(std::span<char> buffer);
  // The handle that stops this reader; only the first call returns one.
  std::optional<OutputStop> stopper();

 private:
  PipeReader(OwnedFd output, OwnedFd stopped, OwnedFd stop)
      : output_(std::move(output)), stopped_(std::move(stopped)), stop_(std::move(stop)) {}
  OwnedFd output_;
  OwnedFd stopped_;  // becomes readable (hung up) once the stop handle is used or gone
  OwnedFd stop_;     // the stop handle's end until stopper() hands it out
};

// `ProcessCommand { program: "sh", args: ["-i"], env: {"PATH": "/bin"}, current_dir: Some("/tmp") }`
std::string debug_form(const ProcessCommand& command);

// A started process, the leader of a session of its own. Its exit is noted without reaping it, so
// its pid stays its own until it is let go; it is reaped then, so a pid that the system may have reused
// is never waited on or signalled. Released without `terminate`, it is not killed but reaped without
// blocking the caller once it exits, so it never stays behind as a zombie.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The wait status once the process has exited.
  std::optional<int> wait_status() const { return status_; }

  // ShellProcess: Ok while the process runs; a broken-pipe error
  // "Shell process has prematurely exited: exit code: 0" once it has exited.
  std::expected<void, IoError> check_is_alive();
  // Ends its session (everything it started, also after it has exited) and releases it.
  std::expected<void, IoError> terminate() &&;

  // Polls without waiting: true when the process has exited (its status is then kept).
  std::expected<bool, IoError> try_wait();
  // Ends its session: the process itself with SIGKILL unless it has exited already, then a wait for it,
  // and every process it started (shell/process_ending.hpp). A kill refused for lack of permission, or for
  // a process that is gone, counts as success.
  std::expected<void, IoError> kill();
  // Lets go of the process: it is reaped, at once when it has exited, else without blocking once it exits.
  void release();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// `ChildProcess { pid: 42, status: None }`, or `status: Some("exit code: 0")` once exited.
std::string debug_form(const ChildProcess& child);

// "exit code: N" for a normal exit, "signal: N (SIGNAME)" for a process ended by a signal.
std::string exit_status_text(int wait_status);

static_assert(SpawnShell<ProcessCommand>);
static_assert(ConfigureCommand<ProcessCommand>);

}  // namespace quendle::traits
