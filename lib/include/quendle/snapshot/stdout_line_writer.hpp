#pragma once
// Prints the snapshot-test report to standard output one whole line at a time.

#include <unistd.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quendle/io_error.hpp"
#include "quendle/snapshot/report_writer.hpp"

namespace quendle::test {

// Holds the text written since the last printed line; each completed line is checked to be UTF-8 and
// printed with its "\n" in one write, so the report appears line by line while it is made. `flush`
// prints the incomplete rest without a newline. Destroying the writer prints nothing: text never
// flushed is lost. Failures: a line that is not UTF-8 is an InvalidInput error with the decoding error's
// message; a failed print is an error of the print's kind, "failed printing to stdout: " and its message.
// Either way the line stays in the buffer and the rest of that write is not taken.
class StdoutLineWriter final : public ReportWriter {
 public:
  // `fd` is standard output except in tests; it stays the caller's.
  explicit StdoutLineWriter(int fd = STDOUT_FILENO) : fd_(fd) {}

  std::expected<std::size_t, IoError> write(std::string_view bytes) override;
  std::expected<void, IoError> flush() override;

  // What has been written and not printed yet.
  std::string_view pending() const noexcept { return line_; }

 private:
  // Checks and prints `line_` followed by `newline` (or nothing), leaving `line_` as it was.
  std::expected<void, IoError> print_line(std::string_view newline);

  int fd_;
  std::string line_;
};

}  // namespace quendle::test
