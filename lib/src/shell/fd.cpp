#include "quendle/shell/fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <debug_text/debug_string.hpp>
#include <fmt/format.h>

namespace quendle {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void OwnedFd::reset() {
  if (fd_ >= 0) {
    // The descriptor is gone after close(2) even when it reports EINTR, so no retry.
    ::close(fd_);
    fd_ = -1;
  }
}

std::expected<OwnedFd, IoError> OwnedFd::try_clone() const {
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return OwnedFd(fd);
}

std::expected<std::size_t, IoError> OwnedFd::read(std::span<char> buffer) {
  ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(IoError::last_os_error());
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> OwnedFd::write(std::span<const char> bytes) {
  ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  if (n < 0) return std::unexpected(IoError::last_os_error());
  return static_cast<std::size_t>(n);
}

std::expected<void, IoError> write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (n == 0) return std::unexpected(IoError(IoErrorKind::Other, "failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, IoError> OwnedFd::write_all(std::span<const char> bytes) { return quendle::write_all(fd_, bytes); }

namespace {

// Waits until `fd` takes bytes again, or reports an error or hang-up (which the next write then
// shows), for at most `timeout`; false when the time ran out.
std::expected<bool, IoError> wait_writable(int fd, Duration timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = saturating_deadline(Clock::now(), timeout);
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int wait = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
    struct pollfd writable = {fd, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, wait);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
    if (ready == 0 && Clock::now() >= deadline) return false;
  }
}

}  // namespace

std::expected<void, IoError> OwnedFd::write_all(std::span<const char> bytes, Duration stall_timeout) {
  while (!bytes.empty()) {
    auto n = write(bytes);
    if (!n) {
      if (n.error().kind() == IoErrorKind::Interrupted) continue;
      if (n.error().kind() != IoErrorKind::WouldBlock) return std::unexpected(n.error());
      auto writable = wait_writable(fd_, stall_timeout);
      if (!writable) return std::unexpected(writable.error());
      if (!*writable) {
        return std::unexpected(
            IoError(IoErrorKind::TimedOut, fmt::format("the shell took none of its input for {} (the I/O time-out)",
                                                       debug_text::duration_debug(stall_timeout))));
      }
      continue;
    }
    if (*n == 0) return std::unexpected(IoError(IoErrorKind::Other, "failed to write whole buffer"));
    bytes = bytes.subspan(*n);
  }
  return {};
}

std::expected<void, IoError> OwnedFd::set_nonblocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

}  // namespace quendle
