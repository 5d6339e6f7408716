/*
 * Turns single, possibly partial writes into whole-buffer writes, and passes text through a
 * stripper before it reaches another writer.
 */
#include "quendle/snapshot/report_writer.hpp"

namespace quendle::test {

std::expected<void, IoError> ReportWriter::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = write(bytes);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return std::unexpected(IoError(IoErrorKind::Other, "failed to write whole buffer"));
    bytes.remove_prefix(*n);
  }
  return {};
}

std::expected<std::size_t, IoError> StrippingWriter::write(std::string_view bytes) {
  scratch_.clear();
  stripper_.feed(bytes, scratch_);
  if (auto written = inner_.write_all(scratch_); !written) return std::unexpected(std::move(written.error()));
  // Counts the bytes taken in, not the stripped ones, so that write_all removes the right prefix.
  return bytes.size();
}

}  // namespace quendle::test
