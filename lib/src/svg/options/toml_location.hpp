#pragma once

// Between the TOML reader's positions (lines, and columns counted in characters) and byte offsets
// of the document's text. Lines end at "\n"; a UTF-8 byte order mark at the very start is not
// part of line 1, as the reader skips it.

#include <cstddef>
#include <string_view>

#include "quendle/svg/options/toml_error.hpp"

namespace quendle::svg::detail {

/// The byte offset of a position; a column past the end of its line gives the line's end, a line
/// past the end of the text the text's end.
std::size_t toml_byte_offset(std::string_view text, TomlPosition position);

/// The bytes of a region; an end that is unknown or lies before the start gives an empty range.
ByteRange toml_byte_range(std::string_view text, const TomlRegion& region);

/// One line of the text: its 1-based number and its bytes [start, end) without the line break.
struct TextLine {
  std::size_t number = 1;
  std::size_t start = 0;
  std::size_t end = 0;
};

/// The line that holds the byte at `offset` (an offset at a line break belongs to the line it ends).
TextLine line_at(std::string_view text, std::size_t offset);

}  // namespace quendle::svg::detail
