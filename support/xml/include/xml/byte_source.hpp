#pragma once
// Where the reader's bytes come from: a byte source and the buffer that refills from it.

#include <cstddef>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

namespace xml {

// A forward-only stream of bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `buffer.size()` bytes into `buffer` and returns how many; 0 at the end of the input.
  // An interrupted read may fail with std::errc::interrupted; the buffer retries it.
  virtual std::expected<std::size_t, std::error_code> read(std::span<char> buffer) = 0;
};

// Reads a POSIX file descriptor, which stays the caller's (it is not closed).
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) noexcept : fd_(fd) {}
  std::expected<std::size_t, std::error_code> read(std::span<char> buffer) override;

 private:
  int fd_;
};

// Hands out bytes held in memory, at most `max_chunk` per read (to exercise refills).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data, std::size_t max_chunk = std::numeric_limits<std::size_t>::max())
      : data_(data), max_chunk_(max_chunk == 0 ? 1 : max_chunk) {}
  std::expected<std::size_t, std::error_code> read(std::span<char> buffer) override;

 private:
  std::string_view data_;
  std::size_t max_chunk_;
};

// A fixed-size buffer over a source, refilled with one read (interrupted reads retried) whenever the
// caller has consumed everything in it.
class BufferedReader {
 public:
  static constexpr std::size_t DEFAULT_CAPACITY = 8192;

  explicit BufferedReader(ByteSource& source, std::size_t capacity = DEFAULT_CAPACITY);

  // The bytes not consumed yet, refilling first when there are none. Empty at the end of the input.
  std::expected<std::string_view, std::error_code> fill();
  // Marks the first `n` bytes of what fill() returned as used; n is at most their number.
  void consume(std::size_t n) noexcept;

  std::size_t capacity() const noexcept { return capacity_; }

 private:
  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace xml
