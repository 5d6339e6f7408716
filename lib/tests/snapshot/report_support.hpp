#pragma once
// Writers for the report tests: one that keeps what it is given, and one that fails on demand.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quendle/io_error.hpp"
#include "quendle/snapshot/report_writer.hpp"

namespace quendle::test::testing {

// Keeps everything; takes at most `max_chunk` bytes per write, to exercise the repeating of partial
// writes; counts the flushes.
class StringWriter final : public ReportWriter {
 public:
  explicit StringWriter(std::size_t max_chunk = std::string::npos) : max_chunk_(max_chunk) {}

  std::expected<std::size_t, IoError> write(std::string_view bytes) override {
    const std::size_t n = std::min(bytes.size(), max_chunk_);
    text += bytes.substr(0, n);
    return n;
  }
  std::expected<void, IoError> flush() override {
    ++flushes;
    return {};
  }

  std::string text;
  int flushes = 0;

 private:
  std::size_t max_chunk_;
};

// Takes `budget` bytes, then fails every write (and, when `fail_flush`, the flush) with a broken pipe.
class FailingWriter final : public ReportWriter {
 public:
  explicit FailingWriter(std::size_t budget, bool fail_flush = false) : budget_(budget), fail_flush_(fail_flush) {}

  std::expected<std::size_t, IoError> write(std::string_view bytes) override {
    ++writes;
    if (budget_ == 0) return std::unexpected(IoError(IoErrorKind::BrokenPipe, "pipe closed"));
    const std::size_t n = std::min(bytes.size(), budget_);
    budget_ -= n;
    text += bytes.substr(0, n);
    return n;
  }
  std::expected<void, IoError> flush() override {
    if (fail_flush_) return std::unexpected(IoError(IoErrorKind::BrokenPipe, "pipe closed"));
    return {};
  }

  std::string text;
  int writes = 0;

 private:
  std::size_t budget_;
  bool fail_flush_;
};

}  // namespace quendle::test::testing
