/*
 * Writes bytes to a descriptor, either unchanged or through the stripper, with the choice fixed at
 * construction. Both public writes end in one loop that handles partial writes.
 */
#include "console/console_stream.hpp"

#include <unistd.h>

#include <cerrno>

namespace console {

ConsoleStream::ConsoleStream(int fd, ColorMode mode) : ConsoleStream(fd, colors_enabled(mode, fd)) {}

ConsoleStream::ConsoleStream(int fd, bool colors) : fd_(fd), colors_(colors) {}

ConsoleStream ConsoleStream::stdout_stream(ColorMode mode) { return ConsoleStream(STDOUT_FILENO, mode); }

std::expected<void, std::error_code> ConsoleStream::write(std::string_view bytes) {
  if (colors_) return write_raw(bytes);
  // The stripper appends, so text left from the previous call would be written again.
  scratch_.clear();
  stripper_.feed(bytes, scratch_);
  return write_raw(scratch_);
}

std::expected<void, std::error_code> ConsoleStream::write_styled(const TermStyle& style, std::string_view text) {
  // The style is skipped, but escape sequences inside the text still have to be stripped.
  if (!colors_) return write(text);
  std::string piece = style.start();
  piece += text;
  piece += TermStyle::reset();
  return write_raw(piece);
}

std::expected<void, std::error_code> ConsoleStream::write_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    // The system may accept only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace console
