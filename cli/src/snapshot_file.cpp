/*
 * Opens a snapshot, or takes standard input for "-", and parses it into a transcript.
 */
#include "snapshot_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <xml/byte_source.hpp>

#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"
#include "quendle/snapshot/parse_error.hpp"

namespace quendle::cli {

std::expected<Transcript, error_chain::Error> read_snapshot(const std::filesystem::path& path, SnapshotSource source) {
  // Declared out here so that the descriptor outlives the parse; `fd` is just its number.
  OwnedFd file;
  int fd = STDIN_FILENO;
  // With `File`, "-" names an ordinary file.
  if (source == SnapshotSource::File || path.native() != "-") {
    file = OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::unexpected(to_error_chain(IoError::last_os_error()));
    fd = file.get();
  }
  xml::FdSource bytes(fd);
  xml::BufferedReader input(bytes, xml::BufferedReader::DEFAULT_CAPACITY);
  auto transcript = Transcript::from_svg(input);
  if (!transcript) return std::unexpected(test::to_error_chain(transcript.error()));
  return std::move(*transcript);
}

}  // namespace quendle::cli
