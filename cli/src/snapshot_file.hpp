#pragma once
// Reading a saved SVG snapshot back into a transcript, as `print` and `test` do.

#include <expected>
#include <filesystem>

#include <error_chain/error.hpp>

#include "quendle/transcript.hpp"

namespace quendle::cli {

// Where a snapshot is read from.
enum class SnapshotSource {
  // The file at the path, whatever it is called.
  File,
  // Standard input when the path is exactly "-", else the file.
  FileOrDashForStdin,
};

// The transcript of the snapshot at `path`, pulled through an 8 KiB buffer. Fails with the I/O error of
// opening the file or with the located error of reading it, neither with a context message.
std::expected<Transcript, error_chain::Error> read_snapshot(const std::filesystem::path& path, SnapshotSource source);

}  // namespace quendle::cli
