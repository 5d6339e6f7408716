#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "styled_text/detail/lcs.hpp"

namespace styled_text::detail {

// The coloured line diff of two texts: the header 'Diff < left / right > :', then each line after " " when
// both texts have it, after "<" in red when only the left one does and after ">" in green when only the right
// one does; in each changed stretch the left lines come first. A single left line replaced by a single right
// line is diffed by characters too: what only one side has is bold on a dark red or dark green background.
// Lines end at "\n", which is not shown; a last line without it differs from the same line with it.
void append_line_diff(std::string_view left, std::string_view right, std::string& out,
                      std::size_t table_cell_limit = LCS_TABLE_CELL_LIMIT);

}  // namespace styled_text::detail
