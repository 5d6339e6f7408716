/*
 * Turns a byte offset into a line and column by scanning the text before it, and adds the bytes
 * scanned to a counter kept per thread.
 */
#include "source_position.hpp"

#include <algorithm>

#include <unicode/utf8.hpp>

namespace handlebars::detail {
namespace {
thread_local std::size_t examined = 0;
}  // namespace

LineColumn line_column(std::string_view source, std::size_t offset) {
  const std::string_view before = source.substr(0, std::min(offset, source.size()));
  examined += before.size();
  const std::size_t last_break = before.rfind('\n');
  const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  LineColumn at;
  at.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  at.column = 1 + unicode::count_code_points(before.substr(line_start));
  return at;
}

std::size_t line_column_bytes() { return examined; }

}  // namespace handlebars::detail
