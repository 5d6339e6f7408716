/*
 * Writes a line diff of two texts; with a non-zero indent both are first copied in indented form,
 * so the diff compares the indented lines.
 */
#include "styled_text/text_diff.hpp"

#include "styled_text/detail/line_diff.hpp"
#include "styled_text/indented_text.hpp"

namespace styled_text {

void TextDiff::append_to(std::string& out, TextDiffLayout layout) const {
  const std::size_t indent = layout.indent();
  if (indent == 0) {
    detail::append_line_diff(lhs, rhs, out);
    return;
  }
  detail::append_line_diff(IndentedText{lhs, indent}.to_string(), IndentedText{rhs, indent}.to_string(), out);
}

}  // namespace styled_text
