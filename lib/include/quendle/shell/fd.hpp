#pragma once
// An owned file descriptor: the byte streams of a shell (its input, its output) are descriptors.

#include <cstddef>
#include <expected>
#include <span>

#include "quendle/duration.hpp"
#include "quendle/io_error.hpp"

namespace quendle {

// Writes everything to a descriptor that stays the caller's, repeating interrupted and short writes.
std::expected<void, IoError> write_all(int fd, std::span<const char> bytes);

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

  // A close-on-exec duplicate.
  std::expected<OwnedFd, IoError> try_clone() const;

  // One read(2); 0 means end of input. An interrupted read is an error of kind Interrupted.
  std::expected<std::size_t, IoError> read(std::span<char> buffer);
  // One write(2); the count of bytes written.
  std::expected<std::size_t, IoError> write(std::span<const char> bytes);
  // Writes everything, repeating interrupted and short writes.
  std::expected<void, IoError> write_all(std::span<const char> bytes);
  // The same on a non-blocking descriptor: while the reader takes nothing it waits at most
  // `stall_timeout` for room, then fails with a time-out error that names the wait. A reader that
  // keeps taking bytes may take as long as it needs.
  std::expected<void, IoError> write_all(std::span<const char> bytes, Duration stall_timeout);
  // Puts the descriptor's open file description into non-blocking mode.
  std::expected<void, IoError> set_nonblocking();

 private:
  int fd_ = -1;
};

}  // namespace quendle
