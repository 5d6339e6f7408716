/*
 * Collects report bytes into lines and writes each to the descriptor once its newline arrives, or
 * at a flush.
 */
#include "quendle/snapshot/stdout_line_writer.hpp"

#include <span>

#include <unicode/utf8.hpp>

#include "quendle/shell/fd.hpp"

namespace quendle::test {

std::expected<void, IoError> StdoutLineWriter::print_line(std::string_view newline) {
  // Checked per line, not per write, so a character split between two writes is whole by now.
  if (auto valid = unicode::validate_utf8(line_); !valid) {
    return std::unexpected(IoError(IoErrorKind::InvalidInput, valid.error().message()));
  }
  const std::size_t length = line_.size();
  // The newline joins the buffer for one combined write and is cut off again, leaving line_ as it
  // was even on failure.
  line_ += newline;
  auto printed = quendle::write_all(fd_, std::span<const char>(line_.data(), line_.size()));
  line_.resize(length);
  if (!printed) {
    return std::unexpected(IoError(printed.error().kind(), "failed printing to stdout: " + printed.error().message()));
  }
  return {};
}

// Writing "ab\ncd" prints "ab\n" and keeps "cd" for later.
std::expected<std::size_t, IoError> StdoutLineWriter::write(std::string_view bytes) {
  std::string_view rest = bytes;
  for (std::size_t newline = rest.find('\n'); newline != std::string_view::npos; newline = rest.find('\n')) {
    line_.append(rest.substr(0, newline));
    if (auto printed = print_line("\n"); !printed) return std::unexpected(std::move(printed.error()));
    line_.clear();
    rest.remove_prefix(newline + 1);
  }
  line_.append(rest);
  return bytes.size();
}

std::expected<void, IoError> StdoutLineWriter::flush() {
  if (line_.empty()) return {};
  if (auto printed = print_line(""); !printed) return printed;
  line_.clear();
  return {};
}

}  // namespace quendle::test
