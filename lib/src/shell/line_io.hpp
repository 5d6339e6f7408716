#pragma once
// The buffered ends of a shell's streams: the output read line by line through an 8192-byte buffer,
// the input held back in a 1024-byte buffer until a line is complete and written with a stall time-out.

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quendle/duration.hpp"
#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"
#include "quendle/shell/backend.hpp"

namespace quendle::shell::detail {

template <traits::OutputReader Reader>
class BufferedReader {
 public:
  static constexpr std::size_t CAPACITY = 8192;

  explicit BufferedReader(Reader reader) : reader_(std::move(reader)) {}

  // Appends the bytes up to and including the next '\n', or up to the end of the output, to `line`;
  // the count appended, 0 at the end of the output. Interrupted reads are repeated.
  std::expected<std::size_t, IoError> read_line(std::string& line) {
    std::size_t appended = 0;
    while (true) {
      auto n = read_piece(line);
      if (!n) return n;
      if (*n == 0) return appended;
      appended += *n;
      if (line.back() == '\n') return appended;
    }
  }

  // Appends the bytes up to and including the next '\n' to `piece`, or, when the buffer holds no more
  // of the line, what it holds: a piece that ends without '\n' is the part of a line read so far. The
  // count appended, 0 at the end of the output. Reads only when the buffer is empty.
  std::expected<std::size_t, IoError> read_piece(std::string& piece) {
    while (pos_ == filled_) {
      auto n = reader_.read(std::span<char>(buffer_.data(), buffer_.size()));
      if (!n) {
        if (n.error().kind() == IoErrorKind::Interrupted) continue;
        return std::unexpected(n.error());
      }
      pos_ = 0;
      filled_ = *n;
      if (filled_ == 0) return 0;
    }
    std::string_view available(buffer_.data() + pos_, filled_ - pos_);
    std::size_t newline = available.find('\n');
    std::size_t take = newline == std::string_view::npos ? available.size() : newline + 1;
    piece.append(available.substr(0, take));
    pos_ += take;
    return take;
  }

 private:
  Reader reader_;
  std::array<char, CAPACITY> buffer_{};
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

// Bytes are held until a '\n' is written; then everything up to and including the last '\n' goes to
// the shell. A tail longer than the buffer is written through.
template <traits::InputWriter Writer>
class LineWriter {
 public:
  static constexpr std::size_t CAPACITY = 1024;

  // Each write waits at most `stall_timeout` for a shell that takes none of its input.
  explicit LineWriter(Writer writer, Duration stall_timeout = Duration::max())
      : writer_(std::move(writer)), stall_timeout_(stall_timeout) {
    pending_.reserve(CAPACITY);
  }
  LineWriter(LineWriter&&) noexcept = default;
  ~LineWriter() { (void)close(); }

  std::expected<void, IoError> write(std::string_view bytes) {
    std::size_t last_newline = bytes.rfind('\n');
    if (last_newline != std::string_view::npos) {
      pending_.append(bytes.substr(0, last_newline + 1));
      if (auto flushed = flush(); !flushed) return flushed;
      bytes.remove_prefix(last_newline + 1);
    }
    if (pending_.size() + bytes.size() > CAPACITY) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (bytes.size() > CAPACITY) return writer_->write_all(bytes, stall_timeout_);
    }
    pending_.append(bytes);
    return {};
  }

  std::expected<void, IoError> flush() {
    if (pending_.empty()) return {};
    auto written = writer_->write_all(pending_, stall_timeout_);
    pending_.clear();
    return written;
  }

  // Passes on what is still held, then closes the shell's input.
  std::expected<void, IoError> close() {
    if (!writer_) return {};
    auto flushed = flush();
    writer_.reset();
    return flushed;
  }

 private:
  std::optional<Writer> writer_;
  Duration stall_timeout_;
  std::string pending_;
};

}  // namespace quendle::shell::detail
