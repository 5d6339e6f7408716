#pragma once
// Reading the files the rendering options name (configuration, fonts, templates) whole, and the way
// messages show their paths.

#include <expected>
#include <filesystem>
#include <string>

#include "quendle/io_error.hpp"

namespace quendle::cli {

// The whole content of a descriptor, read to its end; interrupted reads are repeated. A descriptor that
// is not open (EBADF) reads as empty: a program started without standard input has nothing to give.
std::expected<std::string, IoError> read_to_end(int fd);

// The whole content of the file.
std::expected<std::string, IoError> read_file(const std::filesystem::path& path);
// As read_file; text that is not UTF-8 fails with "stream did not contain valid UTF-8" (InvalidData).
std::expected<std::string, IoError> read_text_file(const std::filesystem::path& path);

// The path as text for messages: bytes that are not UTF-8 shown as U+FFFD.
std::string display_path(const std::filesystem::path& path);
// The same between backquotes: "`out/image.svg`".
std::string quoted_path(const std::filesystem::path& path);

}  // namespace quendle::cli
