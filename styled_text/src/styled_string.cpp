#include "styled_text/styled_string.hpp"

#include <unicode/utf8.hpp>

#include "styled_text/rich_writer.hpp"

namespace styled_text {

std::optional<std::pair<char32_t, TextStyle>> StyledString::pop_char() {
  if (text_.empty()) return std::nullopt;
  const unicode::CodePoint popped = unicode::decode_last(text_);
  const char32_t c = popped.value;
  const std::size_t n = popped.length;
  text_.resize(text_.size() - n);
  if (spans_.empty()) return std::pair{c, TextStyle{}};
  StyledSpan& last = spans_.back();
  const TextStyle style = last.style;
  if (last.len <= n) {
    spans_.pop_back();
  } else {
    last.len -= n;
  }
  return std::pair{c, style};
}

std::string debug_form(const StyledString& string) { return to_rich(string.as_str()); }

}  // namespace styled_text
