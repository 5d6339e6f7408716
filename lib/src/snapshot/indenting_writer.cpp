/*
 * Passes text on to an inner writer with an indent before each line that is not empty. Whether the
 * next byte starts a line is remembered between calls, so one line may arrive in several writes.
 */
#include "quendle/snapshot/indenting_writer.hpp"

namespace quendle::test {

std::expected<std::size_t, IoError> IndentingWriter::write(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::string_view rest = bytes;
  bool line_start = at_line_start_;
  bool first = true;
  while (true) {
    const std::size_t newline = rest.find('\n');
    const std::string_view piece = rest.substr(0, newline);
    // A newline is written on reaching the piece after it. For "a\n" that last piece is empty and
    // gets no indent.
    if (!first) {
      if (auto w = inner_.write_all("\n"); !w) return std::unexpected(std::move(w.error()));
    }
    if (line_start && !piece.empty()) {
      if (auto w = inner_.write_all(indent_); !w) return std::unexpected(std::move(w.error()));
    }
    if (auto w = inner_.write_all(piece); !w) return std::unexpected(std::move(w.error()));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
    line_start = true;
    first = false;
  }
  at_line_start_ = bytes.back() == '\n';
  return bytes.size();
}

}  // namespace quendle::test
