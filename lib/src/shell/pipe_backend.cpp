/*
 * Runs a shell as a child process whose standard streams are pipes, and keeps hold of it until it
 * is reaped. spawn_shell makes the pipes, starts the child and returns process, output reader and
 * input end together. The reader also polls a second pipe, the notice, so that a blocked read can
 * be cut short. ChildProcess looks at an exit without reaping, so the pid stays taken until
 * release() lets it go.
 */
#include "quendle/shell/pipe_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fmt/format.h>
#include <tracing/tracing.hpp>

#include "log_failure.hpp"

#include "shell/process_ending.hpp"
#include "shell/spawn.hpp"

namespace quendle::traits {

namespace {

constexpr const char* TARGET = "quendle::traits";

constexpr quendle::detail::FailureLog logged_failure{TARGET};

// The read end comes first, the write end second. pipe2 sets close-on-exec at creation, so a child
// that another thread starts at that moment does not keep them past its exec.
std::expected<std::pair<OwnedFd, OwnedFd>, IoError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os_error());
  return std::pair{OwnedFd(fds[0]), OwnedFd(fds[1])};
}

}  // namespace

std::expected<SpawnedShell<ChildProcess, PipeReader>, IoError> ProcessCommand::spawn_shell() {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "spawn_shell", tracing::debug("self", *this));
  if (auto valid = detail::check_command(description()); !valid) return logged_failure(valid.error());

  // One pipe carries standard output and standard error, so the reader sees both in the order written.
  auto output = make_pipe();
  if (!output) return logged_failure(output.error());
  TRACING_DEBUG(TARGET, "created OS pipe");
  auto input = make_pipe();
  if (!input) return logged_failure(input.error());
  auto& [output_read, output_write] = *output;
  auto& [input_read, input_write] = *input;
  // Writes to a shell that reads nothing must not block the capture; the shell's own end stays blocking.
  if (auto nonblocking = input_write.set_nonblocking(); !nonblocking) return logged_failure(nonblocking.error());

  detail::SpawnRequest request;
  request.command = &description();
  const int in_fd = input_read.get(), out_fd = output_write.get();
  // Runs in the parent and only records the copies; the child makes them later, so both
  // descriptors must stay open until spawn_process returns.
  request.redirect = [in_fd, out_fd](posix_spawn_file_actions_t* actions) {
    int rc = posix_spawn_file_actions_adddup2(actions, in_fd, STDIN_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions, out_fd, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions, out_fd, STDERR_FILENO);
    return rc;
  };
  auto pid = detail::spawn_process(request);
  if (!pid) return logged_failure(pid.error());
  TRACING_DEBUG(TARGET, "created child");

  // From here the parent holds no write end, so the reader sees the end of the output once the shell
  // and everything that inherited the write end from it have ended.
  output_write.reset();
  // With a read end left in the parent, writing to a shell that has gone would fill the pipe
  // instead of failing with EPIPE.
  input_read.reset();
  // Owned before the reader is opened, so that a failure there still gets the child reaped.
  ChildProcess child(*pid);
  auto reader = PipeReader::open(std::move(output_read));
  if (!reader) return logged_failure(reader.error());
  return SpawnedShell<ChildProcess, PipeReader>{std::move(child), std::move(*reader), std::move(input_write), false};
}

std::expected<PipeReader, IoError> PipeReader::open(OwnedFd output) {
  auto notice = make_pipe();
  if (!notice) return std::unexpected(notice.error());
  return PipeReader(std::move(output), std::move(notice->first), std::move(notice->second));
}

// Blocks until either pipe has an event. Poll reports a hang-up even though only POLLIN is asked
// for, so closing a write end wakes it too. The notice is checked first: a stop returns 0, like
// the end of output, even while output is waiting.
std::expected<std::size_t, IoError> PipeReader::read(std::span<char> buffer) {
  struct pollfd fds[2] = {{output_.get(), POLLIN, 0}, {stopped_.get(), POLLIN, 0}};
  while (true) {
    int rc = ::poll(fds, 2, -1);
    if (rc >= 0) break;
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  if (fds[1].revents != 0) return 0;
  return output_.read(buffer);
}

std::optional<OutputStop> PipeReader::stopper() {
  if (!stop_) return std::nullopt;
  return OutputStop(std::move(stop_));
}

std::string debug_form(const ProcessCommand& command) {
  return fmt::format("ProcessCommand {{ program: {}, args: {}, env: {}, current_dir: {} }}",
                     debug_text::debug_string(command.program()), debug_text::debug_string(command.args()),
                     debug_text::debug_string(command.envs()), debug_text::debug_string(command.working_dir()));
}

// The source keeps pid -1, which release() skips; otherwise two objects would reap one child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

// Lets the child go without killing it: reaped here if it has exited, left to a background reaper
// if it runs or cannot be polled. The pid of -1 makes a second call, such as the destructor's
// after terminate(), do nothing.
void ChildProcess::release() {
  if (pid_ > 0) {
    auto exited = try_wait();
    if (exited && *exited) {
      detail::reap(pid_);
    } else {
      detail::reap_in_background(pid_);
    }
  }
  pid_ = -1;
  status_.reset();
}

// True once the child has exited. The status is kept, so later calls ask the system nothing.
std::expected<bool, IoError> ChildProcess::try_wait() {
  if (status_) return true;
  auto polled = detail::poll_exit(pid_);
  if (!polled) return std::unexpected(polled.error());
  status_ = *polled;
  return status_.has_value();
}

std::expected<void, IoError> ChildProcess::check_is_alive() {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "check_is_alive", tracing::debug("self", *this));
  auto exited = try_wait();
  if (!exited) return logged_failure(exited.error());
  if (!*exited) return {};
  return logged_failure(
      IoError(IoErrorKind::BrokenPipe, "Shell process has prematurely exited: " + exit_status_text(*status_)));
}

std::expected<void, IoError> ChildProcess::kill() {
  auto exited = try_wait();
  if (!exited) return std::unexpected(exited.error());
  // Also once the process has exited: what it started may run on.
  auto killed = detail::end_session(pid_);
  if (*exited) return {};
  if (!killed) {
    const IoErrorKind kind = killed.error().kind();
    // Returns without waiting, as wait_exit would block for as long as a leader that was not
    // killed keeps running.
    if (kind == IoErrorKind::PermissionDenied || kind == IoErrorKind::InvalidInput) return {};
    return std::unexpected(killed.error());
  }
  // Only reads the status; the child stays unreaped until release().
  auto status = detail::wait_exit(pid_);
  if (!status) return std::unexpected(status.error());
  status_ = *status;
  return {};
}

std::expected<void, IoError> ChildProcess::terminate() && {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "terminate", tracing::debug("self", *this));
  auto result = kill();
  release();
  if (!result) return logged_failure(result.error());
  return result;
}

std::string debug_form(const ChildProcess& child) {
  std::string status =
      child.wait_status() ? "Some(" + debug_text::quoted(exit_status_text(*child.wait_status())) + ")" : "None";
  return fmt::format("ChildProcess {{ pid: {}, status: {} }}", child.pid(), status);
}

// Takes the raw status, not an exit code: 256 gives "exit code: 1", 9 gives "signal: 9 (SIGKILL)",
// and 139 (11 plus the core dump flag, 128) gives "signal: 11 (SIGSEGV)".
std::string exit_status_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    int sig = WTERMSIG(wait_status);
    const char* name = sigabbrev_np(sig);
    return name ? fmt::format("signal: {} (SIG{})", sig, name) : fmt::format("signal: {}", sig);
  }
  if (WIFEXITED(wait_status)) return fmt::format("exit code: {}", WEXITSTATUS(wait_status));
  return fmt::format("unrecognized wait status: {} {:#x}", wait_status, wait_status);
}

}  // namespace quendle::traits
