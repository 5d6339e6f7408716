#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "styled_text/span_list.hpp"
#include "styled_text/styled_span.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

class StyledString;
class StyledStr;

// The spans of a view, clipped to the view's range and shifted so that the view starts at offset 0.
// Clipping happens as spans are read; nothing is copied.
class ViewSpans {
 public:
  using iterator = detail::IndexIterator<ViewSpans>;
  using const_iterator = iterator;
  using value_type = StyledSpan;
  using size_type = std::size_t;

  ViewSpans() = default;
  ViewSpans(SpanList raw, std::uint64_t start, std::uint64_t end) noexcept : raw_{raw}, start_{start}, end_{end} {}

  std::size_t size() const noexcept { return raw_.size(); }
  bool empty() const noexcept { return raw_.empty(); }
  StyledSpan operator[](std::size_t i) const noexcept {
    const auto [start, len] = extent(i);
    return StyledSpan{start, len, raw_.style_of(i)};
  }
  // The i-th span's start and length, without unpacking its style; its style; its style's id (see SpanList).
  std::pair<std::uint64_t, std::uint64_t> extent(std::size_t i) const noexcept {
    const std::uint64_t raw_start = raw_.start_of(i);
    const std::uint64_t raw_end = raw_.end_of(i);
    const std::uint64_t from = raw_start > start_ ? raw_start : start_;
    const std::uint64_t to = raw_end < end_ ? raw_end : end_;
    return {from - start_, to - from};
  }
  TextStyle style_of(std::size_t i) const noexcept { return raw_.style_of(i); }
  std::optional<std::uint64_t> style_id(std::size_t i) const noexcept { return raw_.style_id(i); }
  StyledSpan front() const noexcept { return (*this)[0]; }
  StyledSpan back() const noexcept { return (*this)[raw_.size() - 1]; }
  iterator begin() const noexcept { return iterator{this, 0}; }
  iterator end() const noexcept { return iterator{this, raw_.size()}; }

 private:
  SpanList raw_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

class StyledLines;

// A read-only view of a byte range of a StyledString. Copying a view copies only its bounds; a view must not
// outlive the string it looks at.
class StyledStr {
 public:
  // The empty view.
  StyledStr() noexcept = default;
  // The whole view: all text covered by spans, all spans.
  StyledStr(const StyledString& string) noexcept;  // NOLINT(google-explicit-constructor): a string is its whole view

  std::string_view text() const noexcept { return text_; }
  std::uint64_t size() const noexcept { return end_ - start_; }
  bool empty() const noexcept { return start_ == end_; }
  // Spans as seen through the view: clipped to it and relative to its first byte.
  ViewSpans spans() const noexcept { return ViewSpans{raw_spans_, start_, end_}; }
  // The parent's spans that overlap the view, in the parent's coordinates (unclipped).
  SpanList raw_spans() const noexcept { return raw_spans_; }
  // Bounds of the view in the parent's byte coordinates.
  std::uint64_t start() const noexcept { return start_; }
  std::uint64_t end() const noexcept { return end_; }

  // Splits at byte offset `mid` (0 <= mid <= size(), on a character boundary) into the views before and
  // after it. Anything else is a programming error and aborts.
  std::pair<StyledStr, StyledStr> split_at(std::uint64_t mid) const;

  // Removes the last character from this view (not from the string) and returns it with its style.
  std::optional<std::pair<char32_t, TextStyle>> pop_char() noexcept;

  // One view per line, without "\n" and a "\r" before it (or at the very end). An empty view has no lines
  // and a final "\n" gives no empty last line.
  StyledLines lines() const noexcept;

 private:
  friend class StyledString;
  friend class StyledLines;
  // pop_char for a line break, without building the character and its style.
  void drop_last_byte() noexcept;

  StyledStr(std::string_view text, SpanList spans, std::uint64_t start, std::uint64_t end) noexcept
      : text_{text}, raw_spans_{spans}, start_{start}, end_{end} {}

  std::string_view text_;
  SpanList raw_spans_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

// The lines of a view, as views; see StyledStr::lines. Holds its own copy of the view.
class StyledLines {
 public:
  class sentinel {};
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::input_iterator_tag;
    using value_type = StyledStr;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    const StyledStr& operator*() const noexcept { return line_; }
    const StyledStr* operator->() const noexcept { return &line_; }
    iterator& operator++() noexcept {
      advance();
      return *this;
    }
    void operator++(int) noexcept { advance(); }
    friend bool operator==(const iterator& it, sentinel) noexcept { return it.done_; }

   private:
    friend class StyledLines;
    explicit iterator(const StyledStr& view) noexcept : rest_{view} { advance(); }
    void advance() noexcept;

    StyledStr rest_;
    StyledStr line_;
    bool done_ = false;
  };

  explicit StyledLines(const StyledStr& view) noexcept : view_{view} {}
  iterator begin() const noexcept { return iterator{view_}; }
  sentinel end() const noexcept { return {}; }

 private:
  static void trim(StyledStr& line) noexcept;

  StyledStr view_;
};

inline StyledLines StyledStr::lines() const noexcept { return StyledLines{*this}; }

// The rich-markup form (see rich_writer.hpp).
std::string debug_form(const StyledStr& view);

}  // namespace styled_text
