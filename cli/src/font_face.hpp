#pragma once
// Loading one font file named with `--embed-font`.

#include <expected>
#include <filesystem>

#include <error_chain/error.hpp>

#include "quendle/svg/font/subset.hpp"

namespace quendle::cli {

// The face in the whole file at `path`: "failed loading font from PATH" over the I/O error, or "invalid
// font at PATH" over the font error (not a font, subsetting or embedding forbidden, no family name, not
// monospace). Logs the INFO span `read_font_face` with its outcome (target quendle::template).
std::expected<svg::FontFace, error_chain::Error> read_font_face(const std::filesystem::path& path);

}  // namespace quendle::cli
