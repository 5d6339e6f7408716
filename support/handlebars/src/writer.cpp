/*
 * Appends rendered bytes to a string or a stream; only the stream writer reports failure, judged
 * by the stream's state after each write.
 */
#include "handlebars/writer.hpp"

#include <ostream>

namespace handlebars {

std::expected<void, std::string> StringWriter::write(std::string_view bytes) {
  out_.append(bytes);
  return {};
}

std::expected<void, std::string> StreamWriter::write(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) return std::unexpected(std::string("the output stream failed"));
  return {};
}

}  // namespace handlebars
