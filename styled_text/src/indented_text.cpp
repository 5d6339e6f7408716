/*
 * Appends a text with its lines indented by a number of spaces. With a non-zero indent, CRLF
 * becomes LF and the output ends in a newline unless the text is empty: "a\r\nb" indented by 2
 * gives "  a\n  b\n".
 */
#include "styled_text/indented_text.hpp"

namespace styled_text {

void IndentedText::append_to(std::string& out) const {
  // Zero indent copies the text untouched, line endings included.
  if (indent == 0) {
    out += text;
    return;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.append(indent, ' ');
    out += line;
    out += '\n';
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
}

std::string IndentedText::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

}  // namespace styled_text
