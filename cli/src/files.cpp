/*
 * Reads whole descriptors and files into strings and formats paths for messages. read_to_end() and
 * read_file() share one loop, append_to_end(), and read_text_file() adds a UTF-8 check on top.
 * Failures, running out of memory included, come back as IoError values.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>

#include <unicode/utf8.hpp>

#include "quendle/shell/fd.hpp"

namespace quendle::cli {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

// Reads the rest of `fd` into `out`; `size_hint` (the file size, when known) spares regrowing the text.
// A text too large for memory is an error.
std::expected<void, IoError> append_to_end(int fd, std::string& out, std::size_t size_hint) try {
  // The hint only reserves space: the loop ends at a read of 0 bytes, so a file that grew since,
  // or a pipe with hint 0, is still read whole.
  out.reserve(out.size() + size_hint);
  std::array<char, READ_CHUNK> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (n == 0) return {};
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
} catch (const std::bad_alloc&) {
  // Swapping with an empty string frees the partial text at once; clear() could keep its memory.
  std::string().swap(out);
  return std::unexpected(IoError::out_of_memory());
}

std::size_t file_size_hint(int fd) {
  struct stat st {};
  // A negative size must not reach the cast, where -1 would become the largest std::size_t.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return static_cast<std::size_t>(st.st_size);
}

}  // namespace

std::expected<std::string, IoError> read_to_end(int fd) {
  std::string out;
  // F_GETFD changes nothing and serves as a probe; other faults are left for read() to report.
  if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) return out;
  auto done = append_to_end(fd, out, file_size_hint(fd));
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  OwnedFd file;
  for (;;) {
    // O_CLOEXEC keeps the file from being inherited by programs started while it is open.
    file = OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file || errno != EINTR) break;
  }
  if (!file) return std::unexpected(IoError::last_os_error());
  std::string out;
  auto done = append_to_end(file.get(), out, file_size_hint(file.get()));
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<std::string, IoError> read_text_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  // A failed read skips the check and is returned unchanged.
  if (text && !unicode::validate_utf8(*text)) {
    return std::unexpected(IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  }
  return text;
}

std::string display_path(const std::filesystem::path& path) { return unicode::to_lossy_utf8(path.native()); }

std::string quoted_path(const std::filesystem::path& path) { return "`" + display_path(path) + "`"; }

}  // namespace quendle::cli
