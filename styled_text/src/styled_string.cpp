/*
 * Cuts styled text into pieces while keeping its style spans in step. A view pairs its text with a
 * list of spans whose offsets count from the start of the whole string, so start_ and end_ place
 * the view among them and a split only narrows the list. The line iterator splits its remainder
 * after each line feed and trims the line it hands out. The owning string shortens its last span
 * instead.
 */
#include "styled_text/styled_string.hpp"

#include <algorithm>

#include <unicode/utf8.hpp>

#include "precondition.hpp"
#include "styled_text/rich_writer.hpp"

namespace styled_text {

// The view and the owned string are one concept in two forms: they are defined together.

StyledStr::StyledStr(const StyledString& string) noexcept {
  const std::uint64_t end = string.spans_.empty() ? 0 : string.spans_.back().end;
  text_ = std::string_view{string.text_}.substr(0, end);
  raw_spans_ = string.spans();
  start_ = 0;
  end_ = end;
}

std::pair<StyledStr, StyledStr> StyledStr::split_at(std::uint64_t mid) const {
  if (mid > size()) detail::precondition_failed("`mid` is out of bounds");
  if (mid > 0 && mid < size() && unicode::is_continuation_byte(text_[mid])) {
    detail::precondition_failed("`mid` is not on a character boundary");
  }
  const std::uint64_t a = start_ + mid;
  SpanList left_spans;
  SpanList right_spans = raw_spans_;
  if (a != 0) {
    // Span ends increase strictly, so bisection finds the first span that reaches the split point. The
    // bracket for it grows from the front first: splitting off lines cuts near the start of a long view.
    const std::size_t count = raw_spans_.size();
    std::size_t lo = 0;
    std::size_t hi = 1;
    // Each failed test rules out the spans below hi, so lo can jump there. With ten spans that all
    // end too early, hi goes 1, 3, 7, 10 and lo ends at 7.
    while (hi < count && raw_spans_.end_of(hi - 1) < a) {
      lo = hi;
      hi = std::min(2 * hi + 1, count);
    }
    hi = std::min(hi, count);
    while (lo < hi) {
      const std::size_t probe = lo + (hi - lo) / 2;
      if (raw_spans_.end_of(probe) < a) {
        lo = probe + 1;
      } else {
        hi = probe;
      }
    }
    const std::size_t m = lo;
    // A span that ends exactly at the split point stays on the left only. With span ends 3, 5 and
    // 9, a = 5 gives m = 1, two spans left and one right; a = 4 also gives m = 1, but span 1 goes
    // to both sides.
    if (m != count && raw_spans_.end_of(m) == a) {
      left_spans = raw_spans_.first(m + 1);
      right_spans = raw_spans_.subspan(m + 1);
    } else {
      // The span that holds the split point belongs to both sides.
      left_spans = raw_spans_.first(std::min(m + 1, count));
      right_spans = raw_spans_.subspan(m);
    }
  }
  // In a view that starts past 0 the search can give an empty half a span, so empty halves are
  // cleared here.
  if (mid == 0) left_spans = {};
  if (mid == size()) right_spans = {};
  const auto at = static_cast<std::size_t>(mid);
  return {StyledStr{text_.substr(0, at), left_spans, start_, a}, StyledStr{text_.substr(at), right_spans, a, end_}};
}

std::optional<std::pair<char32_t, TextStyle>> StyledStr::pop_char() noexcept {
  if (empty()) return std::nullopt;
  const unicode::CodePoint popped = unicode::decode_last(text_);
  const char32_t c = popped.value;
  const std::size_t n = popped.length;
  text_.remove_suffix(n);
  end_ -= n;
  if (raw_spans_.empty()) return std::pair{c, TextStyle{}};
  const std::size_t last = raw_spans_.size() - 1;
  const TextStyle style = raw_spans_.style_of(last);
  if (empty()) {
    raw_spans_ = {};
  } else if (raw_spans_.start_of(last) >= end_) {
    raw_spans_ = raw_spans_.first(raw_spans_.size() - 1);
  }
  return std::pair{c, style};
}

// Takes one byte without decoding it: the view must not be empty and that byte must be a whole
// character. trim checks both before it calls.
void StyledStr::drop_last_byte() noexcept {
  text_.remove_suffix(1);
  --end_;
  if (empty()) {
    raw_spans_ = {};
  } else if (!raw_spans_.empty() && raw_spans_.start_of(raw_spans_.size() - 1) >= end_) {
    raw_spans_ = raw_spans_.first(raw_spans_.size() - 1);
  }
}

void StyledLines::trim(StyledStr& line) noexcept {
  if (!line.empty() && line.text().back() == '\n') line.drop_last_byte();
  if (!line.empty() && line.text().back() == '\r') line.drop_last_byte();
}

void StyledLines::iterator::advance() noexcept {
  // done_ is set one call after the remainder runs out, so the last line is still handed out:
  // "a\n" gives one line and no empty one after it.
  if (rest_.empty()) {
    done_ = true;
    return;
  }
  const std::string_view text = rest_.text();
  const std::size_t lf = text.find('\n');
  const std::uint64_t cut = lf == std::string_view::npos ? text.size() : lf + 1;
  auto [line, rest] = rest_.split_at(cut);
  trim(line);
  line_ = line;
  rest_ = rest;
}

std::string debug_form(const StyledStr& view) { return to_rich(view); }

std::optional<std::pair<char32_t, TextStyle>> StyledString::pop_char() {
  if (text_.empty()) return std::nullopt;
  const unicode::CodePoint popped = unicode::decode_last(text_);
  const char32_t c = popped.value;
  const std::size_t n = popped.length;
  text_.resize(text_.size() - n);
  if (spans_.empty()) return std::pair{c, TextStyle{}};
  const SpanList spans = this->spans();
  const std::size_t last = spans.size() - 1;
  const TextStyle style = spans.style_of(last);
  if (spans.end_of(last) - spans.start_of(last) <= n) {
    spans_.pop_back();
  } else {
    spans_.back().end -= n;
  }
  return std::pair{c, style};
}

std::string debug_form(const StyledString& string) { return to_rich(string.as_str()); }

}  // namespace styled_text
