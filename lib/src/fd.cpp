/*
 * Moves, duplicates, reads and writes POSIX descriptors; failed calls other than close become an
 * `IoError`, and only the write-all loop retries EINTR.
 */
#include "quendle/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quendle {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  // On self-move, the reset would close the descriptor being kept.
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
  // The duplicate shares its file offset with the original but closes on exec.
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return OwnedFd(fd);
}

std::expected<std::size_t, IoError> OwnedFd::read(std::span<char> buffer) {
  ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(IoError::last_os_error());
  // For a non-empty buffer, 0 means end of file.
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> OwnedFd::write(std::span<const char> bytes) {
  ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  if (n < 0) return std::unexpected(IoError::last_os_error());
  // Can be less than `bytes.size()`.
  return static_cast<std::size_t>(n);
}

std::expected<void, IoError> write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    // A zero result would leave `bytes` unchanged and the loop endless.
    if (n == 0) return std::unexpected(IoError(IoErrorKind::Other, "failed to write whole buffer"));
    // If 4 of 10 bytes were taken, the next pass offers the other 6.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, IoError> OwnedFd::write_all(std::span<const char> bytes) { return quendle::write_all(fd_, bytes); }

}  // namespace quendle
