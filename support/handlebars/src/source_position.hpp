#pragma once
// Lines and columns of byte offsets in a template's text, counted only when an error is built.

#include <cstddef>
#include <string_view>

namespace handlebars::detail {

struct LineColumn {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
};

// One pass over the text before `offset` (an offset beyond the text counts as its end).
LineColumn line_column(std::string_view source, std::size_t offset);

// The bytes line_column has examined on this thread so far; tests use it to check that compiling
// and rendering without errors count none.
std::size_t line_column_bytes();

}  // namespace handlebars::detail
