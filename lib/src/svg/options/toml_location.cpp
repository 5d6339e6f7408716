#include "svg/options/toml_location.hpp"

#include <algorithm>

#include <unicode/utf8.hpp>

namespace quendle::svg::detail {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

std::size_t first_line_start(std::string_view text) {
  return text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
}

}  // namespace

std::size_t toml_byte_offset(std::string_view text, TomlPosition position) {
  std::size_t at = first_line_start(text);
  for (std::uint32_t line = 1; line < position.line; ++line) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) return text.size();
    at = newline + 1;
  }
  // Steps by whole characters: in "é = 1" column 3 is byte 3, because "é" takes two bytes.
  for (std::uint32_t column = 1; column < position.column && at < text.size() && text[at] != '\n'; ++column) {
    at += unicode::decode(text, at, unicode::Utf8Policy::Lenient).length;
  }
  return std::min(at, text.size());
}

ByteRange toml_byte_range(std::string_view text, const TomlRegion& region) {
  const std::size_t start = toml_byte_offset(text, region.begin);
  if (region.end.line == 0) return {start, start};
  return {start, std::max(start, toml_byte_offset(text, region.end))};
}

TextLine line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextLine line;
  const std::size_t bom_end = first_line_start(text);
  // An offset inside the byte order mark starts the line at 0, so that the start never lies beyond
  // the offset.
  line.start = offset >= bom_end ? bom_end : 0;
  for (std::size_t at = line.start; at < offset; ++at) {
    if (text[at] == '\n') {
      ++line.number;
      line.start = at + 1;
    }
  }
  line.end = std::min(text.find('\n', offset), text.size());
  // The length test keeps an empty first line from reading before the text.
  if (line.end > line.start && text[line.end - 1] == '\r') --line.end;
  return line;
}

}  // namespace quendle::svg::detail
