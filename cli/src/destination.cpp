/*
 * Opens the place output goes to and writes bytes there through one descriptor sink, whether it is
 * a file or standard output.
 */
#include "destination.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files.hpp"

namespace quendle::cli {

std::expected<Destination, error_chain::Error> Destination::open(const std::optional<std::filesystem::path>& out) {
  // The empty `OwnedFd` leaves the object nothing to close, so standard output stays open
  // afterwards.
  if (!out) return Destination(OwnedFd(), STDOUT_FILENO, "stdout");
  OwnedFd file;
  for (;;) {
    file = OwnedFd(::open(out->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // A signal can interrupt the open, which is then simply repeated; any other failure leaves the
    // loop with `file` empty.
    if (file || errno != EINTR) break;
  }
  if (!file) {
    const IoError error = IoError::last_os_error();
    return std::unexpected(error_chain::Error("cannot create output file " + quoted_path(*out), to_error_chain(error)));
  }
  // Read before the move: arguments are evaluated in no fixed order, so `file.get()` inside the
  // call could see an emptied owner.
  const int fd = file.get();
  return Destination(std::move(file), fd, quoted_path(*out));
}

std::expected<void, IoError> Destination::write_all(std::string_view bytes) {
  if (const std::error_code e = sink_.write(bytes)) return std::unexpected(IoError::from_errno(e.value()));
  return {};
}

}  // namespace quendle::cli
