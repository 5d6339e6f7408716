#pragma once
// The byte writers that the snapshot-test report is written through, and the two simplest ones.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <console/stripper.hpp>

#include "quendle/io_error.hpp"

namespace quendle::test {

// A byte writer: `write` takes some or all of a buffer and says how much, `flush` pushes out what a
// writer holds back.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual std::expected<std::size_t, IoError> write(std::string_view bytes) = 0;
  virtual std::expected<void, IoError> flush() = 0;

  // The whole buffer, repeating partial writes; a write that takes nothing of a non-empty rest fails.
  std::expected<void, IoError> write_all(std::string_view bytes);
};

// Takes everything and keeps nothing: the report when it is quiet.
class SinkWriter final : public ReportWriter {
 public:
  std::expected<std::size_t, IoError> write(std::string_view bytes) override { return bytes.size(); }
  std::expected<void, IoError> flush() override { return {}; }
};

// Removes ANSI escape sequences before the text reaches `inner`; a sequence may be split across
// writes. Borrows `inner`.
class StrippingWriter final : public ReportWriter {
 public:
  explicit StrippingWriter(ReportWriter& inner) : inner_(inner) {}

  std::expected<std::size_t, IoError> write(std::string_view bytes) override;
  std::expected<void, IoError> flush() override { return inner_.flush(); }

 private:
  ReportWriter& inner_;
  console::AnsiStripper stripper_;
  std::string scratch_;
};

}  // namespace quendle::test
