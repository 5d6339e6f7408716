/*
 * Brings input bytes into memory from a file descriptor or from a string, behind one read()
 * interface. BufferedReader asks its source for more only when begin_ has caught up with end_, so
 * callers alternate fill() and consume().
 */
#include "xml/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace xml {

std::expected<std::size_t, std::error_code> FdSource::read(std::span<char> buffer) {
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, std::error_code> MemorySource::read(std::span<char> buffer) {
  // With 10 bytes left, a buffer of 8 and max_chunk_ 3, successive reads give 3, 3, 3, 1 and then
  // 0, the end of the input.
  const std::size_t n = std::min({buffer.size(), data_.size(), max_chunk_});
  if (n > 0) std::memcpy(buffer.data(), data_.data(), n);
  data_.remove_prefix(n);
  return n;
}

// buffer_ is sized from capacity_, so capacity_ must stay declared before it.
BufferedReader::BufferedReader(ByteSource& source, std::size_t capacity)
    : source_(source), capacity_(capacity == 0 ? 1 : capacity), buffer_(new char[capacity_]) {}

std::expected<std::string_view, std::error_code> BufferedReader::fill() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    for (;;) {
      const auto n = source_.read(std::span<char>(buffer_.get(), capacity_));
      if (n) {
        end_ = std::min(*n, capacity_);
        break;
      }
      if (n.error() != std::errc::interrupted) return std::unexpected(n.error());
    }
  }
  return std::string_view(buffer_.get() + begin_, end_ - begin_);
}

void BufferedReader::consume(std::size_t n) noexcept { begin_ = std::min(end_, begin_ + n); }

}  // namespace xml
