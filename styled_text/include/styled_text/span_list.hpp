#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "styled_text/detail/packed_span.hpp"
#include "styled_text/styled_span.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

namespace detail {

// A random-access iterator over a list that hands out its elements by value, by index.
template <class List>
class IndexIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = StyledSpan;
  using difference_type = std::ptrdiff_t;
  using reference = StyledSpan;

  IndexIterator() = default;
  IndexIterator(const List* list, std::size_t index) noexcept : list_{list}, index_{index} {}

  StyledSpan operator*() const { return (*list_)[index_]; }
  StyledSpan operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
  IndexIterator& operator++() {
    ++index_;
    return *this;
  }
  IndexIterator operator++(int) {
    auto old = *this;
    ++index_;
    return old;
  }
  IndexIterator& operator--() {
    --index_;
    return *this;
  }
  IndexIterator operator--(int) {
    auto old = *this;
    --index_;
    return old;
  }
  IndexIterator& operator+=(difference_type n) {
    index_ += static_cast<std::size_t>(n);
    return *this;
  }
  IndexIterator& operator-=(difference_type n) {
    index_ -= static_cast<std::size_t>(n);
    return *this;
  }
  friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
  friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
  friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.index_ == b.index_; }
  friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.index_ <=> b.index_; }

 private:
  const List* list_ = nullptr;
  std::size_t index_ = 0;
};

}  // namespace detail

// A run of neighbouring spans of one string, in the string's byte coordinates, read as StyledSpan values. The
// string keeps them packed (where each ends, its style as one word); this list unpacks them as they are read.
// Copying it copies a few words; it must not outlive the string.
class SpanList {
 public:
  using iterator = detail::IndexIterator<SpanList>;
  using const_iterator = iterator;
  using value_type = StyledSpan;
  using size_type = std::size_t;

  SpanList() = default;
  // `first_start` is where the first span starts; `side` is the string's list of styles that do not fit a word.
  SpanList(std::span<const detail::PackedSpan> spans, std::uint64_t first_start, const TextStyle* side) noexcept
      : spans_{spans}, first_start_{first_start}, side_{side} {}

  std::size_t size() const noexcept { return spans_.size(); }
  bool empty() const noexcept { return spans_.empty(); }

  std::uint64_t start_of(std::size_t i) const noexcept { return i == 0 ? first_start_ : spans_[i - 1].end; }
  std::uint64_t end_of(std::size_t i) const noexcept { return spans_[i].end; }
  TextStyle style_of(std::size_t i) const noexcept {
    const std::uint64_t word = spans_[i].style;
    return detail::style_word::is_side(word) ? side_[detail::style_word::side_index(word)]
                                             : detail::style_word::unpack(word);
  }

  // A number equal for two spans of any strings exactly when their styles are equal, for caches of
  // what is made of a style; none for the rare styles it cannot hold (those of the side list).
  std::optional<std::uint64_t> style_id(std::size_t i) const noexcept {
    const std::uint64_t word = spans_[i].style;
    if (detail::style_word::is_side(word)) return std::nullopt;
    return word;
  }

  StyledSpan operator[](std::size_t i) const noexcept {
    const std::uint64_t start = start_of(i);
    return StyledSpan{start, spans_[i].end - start, style_of(i)};
  }
  StyledSpan front() const noexcept { return (*this)[0]; }
  StyledSpan back() const noexcept { return (*this)[size() - 1]; }
  iterator begin() const noexcept { return iterator{this, 0}; }
  iterator end() const noexcept { return iterator{this, size()}; }

  // The first `n` spans; the spans from `k` on.
  SpanList first(std::size_t n) const noexcept { return SpanList{spans_.first(n), first_start_, side_}; }
  SpanList subspan(std::size_t k) const noexcept { return SpanList{spans_.subspan(k), start_of(k), side_}; }

  // Equal when the spans are, as values.
  friend bool operator==(const SpanList& a, const SpanList& b) noexcept;
  friend bool operator==(const SpanList& a, std::span<const StyledSpan> b) noexcept;

 private:
  std::span<const detail::PackedSpan> spans_;
  std::uint64_t first_start_ = 0;
  const TextStyle* side_ = nullptr;
};

}  // namespace styled_text
