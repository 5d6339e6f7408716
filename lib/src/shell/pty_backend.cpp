#include "quendle/shell/pty_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <tracing/tracing.hpp>

#include "log_failure.hpp"

#include "shell/spawn.hpp"

namespace quendle::pty {

namespace {

constexpr const char* TARGET = "quendle::pty";

constexpr quendle::detail::FailureLog logged_failure{TARGET};

struct PtyPair {
  OwnedFd master;
  OwnedFd slave;
  std::string slave_name;
};

// What openpty does, with every descriptor close-on-exec from the start.
std::expected<PtyPair, IoError> open_pty_pair(const TerminalSize& size) {
  PtyPair pair;
  pair.master = OwnedFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pair.master) return std::unexpected(IoError::last_os_error());
  // Writes to a shell that reads nothing must not block the capture (the reader waits with poll).
  if (auto nonblocking = pair.master.set_nonblocking(); !nonblocking) return std::unexpected(nonblocking.error());
  if (::grantpt(pair.master.get()) != 0 || ::unlockpt(pair.master.get()) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  char name[128];
  if (int rc = ::ptsname_r(pair.master.get(), name, sizeof name); rc != 0) {
    return std::unexpected(IoError::from_errno(rc));
  }
  pair.slave_name = name;
  pair.slave = OwnedFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pair.slave) return std::unexpected(IoError::last_os_error());
  struct winsize winsize {};
  winsize.ws_row = size.rows;
  winsize.ws_col = size.cols;
  winsize.ws_xpixel = size.pixel_width;
  winsize.ws_ypixel = size.pixel_height;
  if (::ioctl(pair.slave.get(), TIOCSWINSZ, &winsize) != 0) return std::unexpected(IoError::last_os_error());
  return pair;
}

}  // namespace

std::string debug_form(const TerminalSize& size) {
  return fmt::format("TerminalSize {{ rows: {}, cols: {}, pixel_width: {}, pixel_height: {} }}", size.rows, size.cols,
                     size.pixel_width, size.pixel_height);
}

PtyCommand& PtyCommand::with_size(std::uint16_t rows, std::uint16_t cols) & {
  pty_size_ = TerminalSize{rows, cols, 0, 0};
  return *this;
}

std::string debug_form(const PtyCommand& command) {
  return fmt::format("PtyCommand {{ args: {}, env: {}, current_dir: {}, pty_size: {} }}",
                     debug_text::debug_string(command.args()), debug_text::debug_string(command.envs()),
                     debug_text::debug_string(command.working_dir()), debug_form(command.pty_size()));
}

std::expected<traits::SpawnedShell<PtyShell, PtyReader, PtyWriter>, IoError> PtyCommand::spawn_shell() {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "spawn_shell", tracing::debug("self", *this));
  if (auto valid = traits::detail::check_command(description()); !valid) return logged_failure(valid.error());
  auto pair = open_pty_pair(pty_size_);
  if (!pair) return logged_failure(pair.error());
  TRACING_DEBUG(TARGET, "created PTY pair");

  traits::detail::SpawnRequest request;
  request.command = &description();
  const std::string slave_name = pair->slave_name;
  // Opened after setsid and without O_NOCTTY, the terminal becomes the child's controlling terminal.
  request.redirect = [&slave_name](posix_spawn_file_actions_t* actions) {
    int rc = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, slave_name.c_str(), O_RDWR, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions, STDIN_FILENO, STDERR_FILENO);
    return rc;
  };
  auto pid = traits::detail::spawn_process(request);
  if (!pid) return logged_failure(pid.error());
  TRACING_DEBUG(TARGET, "spawned command into PTY");
  traits::ChildProcess child(*pid);

  // Should anything below fail, the child is let go (not killed) and the terminal closed with it.
  auto reader = pair->master.try_clone();
  if (!reader) return logged_failure(reader.error());
  auto writer = pair->master.try_clone();
  if (!writer) return logged_failure(writer.error());
  int notice[2];
  if (::pipe2(notice, O_CLOEXEC) != 0) return logged_failure(IoError::last_os_error());
  OwnedFd notice_read(notice[0]), notice_write(notice[1]);

  pair->slave.reset();
  return traits::SpawnedShell<PtyShell, PtyReader, PtyWriter>{
      PtyShell(std::move(child), std::move(pair->master), std::move(notice_write)),
      PtyReader(std::move(*reader), std::move(notice_read)), PtyWriter(std::move(*writer)), true};
}

PtyReader::PtyReader(OwnedFd master, OwnedFd released) : master_(std::move(master)), released_(std::move(released)) {}

std::expected<std::size_t, IoError> PtyReader::read(std::span<char> buffer) {
  while (master_) {
    struct pollfd fds[2] = {{master_.get(), POLLIN, 0}, {released_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (fds[1].revents != 0) {
      // The shell was released: let go of the terminal so that it hangs up.
      master_.reset();
      return 0;
    }
    auto n = master_.read(buffer);
    // Every process on the terminal is gone: that is how a terminal's output ends.
    if (!n && n.error().raw_os_error() == EIO) return 0;
    // The terminal is non-blocking for the writer's sake: nothing to read after all, wait again.
    if (!n && n.error().kind() == IoErrorKind::WouldBlock) continue;
    return n;
  }
  return 0;
}

PtyWriter& PtyWriter::operator=(PtyWriter&& other) noexcept {
  if (this != &other) {
    close();
    master_ = std::move(other.master_);
  }
  return *this;
}

void PtyWriter::close() {
  if (!master_) return;
  // Every line written ended with a line feed, so the end-of-file character starts a line of its own
  // and a canonical-mode read returns the end of the input. It is sent only when the terminal can
  // take it at once: a shell that reads nothing would otherwise hold us here.
  struct termios settings {};
  if (::tcgetattr(master_.get(), &settings) == 0 && settings.c_cc[VEOF] != _POSIX_VDISABLE) {
    struct pollfd writable = {master_.get(), POLLOUT, 0};
    int ready = 0;
    while ((ready = ::poll(&writable, 1, 0)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && (writable.revents & POLLOUT) != 0) {
      const char eof = static_cast<char>(settings.c_cc[VEOF]);
      (void)master_.write_all(std::span<const char>(&eof, 1), Duration::zero());
    }
  }
  master_.reset();
}

PtyExitStatus PtyExitStatus::from_wait_status(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const char* name = sigabbrev_np(WTERMSIG(wait_status));
    return PtyExitStatus{1, name ? "SIG" + std::string(name) : std::to_string(WTERMSIG(wait_status))};
  }
  return PtyExitStatus{static_cast<std::uint32_t>(WEXITSTATUS(wait_status)), std::nullopt};
}

std::string debug_form(const PtyExitStatus& status) {
  return fmt::format("PtyExitStatus {{ code: {}, signal: {} }}", status.code, debug_text::debug_string(status.signal));
}

PtyShell::PtyShell(traits::ChildProcess child, OwnedFd master, OwnedFd release_notice)
    : release_notice_(std::move(release_notice)), master_(std::move(master)), child_(std::move(child)) {}

std::expected<void, IoError> PtyShell::check_is_alive() {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "check_is_alive", tracing::debug("self", *this));
  auto exited = child_.try_wait();
  if (!exited) return logged_failure(exited.error());
  if (!*exited) return {};
  auto status = PtyExitStatus::from_wait_status(*child_.wait_status());
  TRACING_ERROR(TARGET, "shell exited prematurely", tracing::debug("exit_status", status));
  return logged_failure(IoError(
      IoErrorKind::BrokenPipe,
      fmt::format("Shell process has prematurely exited with {} exit status", status.success() ? "zero" : "non-zero")));
}

std::expected<void, IoError> PtyShell::terminate() && {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "terminate", tracing::debug("self", *this));
  auto result = child_.kill();
  child_.release();
  master_.reset();
  release_notice_.reset();
  if (!result) return logged_failure(result.error());
  return result;
}

std::string debug_form(const PtyShell& shell) {
  return fmt::format("PtyShell {{ child: {}, .. }}", debug_form(shell.child()));
}

}  // namespace quendle::pty
