#pragma once
// Puts a fixed indent in front of every non-empty line of what passes through it.

#include <cstddef>
#include <expected>
#include <string_view>

#include "quendle/io_error.hpp"
#include "quendle/snapshot/report_writer.hpp"

namespace quendle::test {

// Borrows `inner` and `indent`. Empty lines get no indent, so they stay empty. Each write hands its
// pieces to `inner` whole; the first failure of `inner` is returned at once and leaves
// `at_line_start()` as it was.
class IndentingWriter final : public ReportWriter {
 public:
  IndentingWriter(ReportWriter& inner, std::string_view indent, bool at_line_start = true)
      : inner_(inner), indent_(indent), at_line_start_(at_line_start) {}

  std::expected<std::size_t, IoError> write(std::string_view bytes) override;
  std::expected<void, IoError> flush() override { return inner_.flush(); }

  // Whether the next byte written begins a line.
  bool at_line_start() const noexcept { return at_line_start_; }

 private:
  ReportWriter& inner_;
  std::string_view indent_;
  bool at_line_start_;
};

}  // namespace quendle::test
