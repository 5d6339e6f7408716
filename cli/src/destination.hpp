#pragma once
// Where an image or the template data goes: the `--out` file or standard output.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <error_chain/error.hpp>
#include <json/writer.hpp>

#include "quendle/fd.hpp"
#include "quendle/io_error.hpp"

namespace quendle::cli {

// An open destination. A file is closed when the value goes, whatever happened; it is never deleted.
// Standard output is only borrowed.
class Destination {
 public:
  // Standard output when `out` is absent (no path stands for it: "-" is a file). Else the file, created
  // when missing and truncated when present; fails with "cannot create output file `PATH`" over the I/O
  // error.
  static std::expected<Destination, error_chain::Error> open(const std::optional<std::filesystem::path>& out);

  // How messages name it: "`PATH`" or "stdout".
  const std::string& name() const noexcept { return name_; }

  // Hands all bytes to the descriptor at once, repeating short and interrupted writes.
  json::Sink& sink() noexcept { return sink_; }
  std::expected<void, IoError> write_all(std::string_view bytes);

 private:
  Destination(OwnedFd file, int fd, std::string name) : file_(std::move(file)), sink_(fd), name_(std::move(name)) {}

  OwnedFd file_;
  json::FdSink sink_;
  std::string name_;
};

}  // namespace quendle::cli
