#pragma once
// Where an image or the template data goes: the `--out` file or standard output.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <error_chain/error.hpp>
#include <json/writer.hpp>

#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"

namespace quendle::cli {

// A destination made ready before anything runs, written, then committed. A file is written as a
// temporary file in its folder and renamed over it once complete, so that a failed run leaves an
// existing file as it was and creates no new one; dropping the value without a commit removes the
// temporary file. The new file is a new inode: other hard links to the old one keep its content.
// Standard output, and an existing file that is not a regular file (a device, a pipe, opened at once and
// so waiting for a reader), are written as they are: what was written stays.
class Destination {
 public:
  // Standard output when `out` is absent (no path stands for it: "-" is a file). Else checks at once
  // that the file can be made or replaced and makes the temporary file: fails with "cannot create output
  // file `PATH`" over the I/O error (a missing folder, a folder or file that cannot be written, a
  // directory). A symbolic link is followed: the file it leads to is replaced, the link stays. A
  // replaced file's permission bits (and, where allowed, its owner and group) go to the new one.
  static std::expected<Destination, error_chain::Error> prepare(const std::optional<std::filesystem::path>& out);

  Destination(Destination&& other) noexcept;
  Destination& operator=(Destination&&) = delete;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();

  // How messages name it: "`PATH`" or "stdout".
  const std::string& name() const noexcept { return name_; }

  // Hands all bytes to the descriptor at once, repeating short and interrupted writes.
  json::Sink& sink() noexcept { return sink_; }
  std::expected<void, IoError> write_all(std::string_view bytes);

  // Makes what was written the destination: closes the temporary file and renames it over the file. A
  // failure to close is a write failure, reported as `write_failure` and the name over the I/O error; a
  // failure to put the file in place is "cannot create output file `PATH`" over it. Either way the
  // destination is left as it was. Nothing to do for standard output and devices.
  std::expected<void, error_chain::Error> commit(std::string_view write_failure);

 private:
  enum class Mode {
    // Written as it is: standard output, a device or a pipe.
    Direct,
    // An unnamed temporary file in the folder, given a hidden name and renamed at the commit.
    Unnamed,
    // A hidden temporary file in the folder, renamed at the commit.
    Named,
    // A file whose folder takes no new file: kept in memory and written over the file at the commit (a
    // failure of that last write leaves it partly written).
    InPlace,
  };

  Destination(Mode mode, OwnedFd file, int fd, std::string name);

  std::expected<void, IoError> write_in_place();

  Mode mode_;
  // What is written to: the temporary file or the copy in memory; absent for standard output.
  OwnedFd file_;
  int fd_;
  std::string name_;
  // The file that the commit replaces, its folder, and the hidden name of a named temporary file.
  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path temporary_;
  // The file written in place.
  OwnedFd in_place_;
  bool committed_ = false;
  json::FdSink sink_{fd_};
};

// Removes the temporary file of the destination being written, if one has a name by now. Safe in a
// signal handler (it only unlinks a path kept ready): a handler that ends the process on SIGTERM, SIGINT
// or SIGHUP calls it before it exits, so that no hidden file is left in the user's folder. It also runs
// at exit(). An unnamed temporary file needs nothing: it goes with the process.
void remove_unfinished_output() noexcept;

}  // namespace quendle::cli
