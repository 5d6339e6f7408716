#include "styled_text/span_list.hpp"

namespace styled_text {

bool operator==(const SpanList& a, const SpanList& b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  if (a.first_start_ != b.first_start_) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const detail::PackedSpan& x = a.spans_[i];
    const detail::PackedSpan& y = b.spans_[i];
    if (x.end != y.end) return false;
    // A style that fits a word has only that word; side styles are compared as values, since two strings
    // may list them in different orders.
    if (x.style == y.style && !detail::style_word::is_side(x.style)) continue;
    if (!detail::style_word::is_side(x.style) || !detail::style_word::is_side(y.style)) return false;
    if (!(a.style_of(i) == b.style_of(i))) return false;
  }
  return true;
}

bool operator==(const SpanList& a, std::span<const StyledSpan> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace styled_text
