#pragma once

// The markup the embedded span partials write for a style (see native_partials.cpp), as functions of
// a `SpanStyle` (style_vocabulary.hpp), and the span records of the JSON value as the native partials
// read them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.hpp>

#include "svg/data/style_vocabulary.hpp"

namespace quendle::svg::detail {

/// A span record of the JSON value: an object of true or false flags, `fg` and `bg` as a palette
/// index or a "#rgb"/"#rrggbb" text (nothing in it needs escaping or trimming), and a string `text`.
struct SpanRecord {
  vocabulary::SpanStyle style;
  std::string_view text;
};

/// Reads a record the native renderings take; false for any other context (it goes to the
/// partial's body).
bool read_record(const json::Value& context, SpanRecord& out);

/// Whether a span's text holds a tab (spans are short: a loop of its own beats a call).
inline bool holds_tab(std::string_view text) {
  for (const char c : text) {
    if (c == '\t') return true;
  }
  return false;
}

/// Whether the helpers trace their calls: the bodies' "call" spans are part of what a rendering
/// shows then, so the native renderings step aside.
bool tracing_calls();

void append_number(std::string& out, std::uint64_t n);

/// common_span_classes, with the colours as the caller passes them: each class after a space.
void append_common_classes(std::string& out, const vocabulary::SpanStyle& style, const vocabulary::Color& fg,
                           const vocabulary::Color& bg);

/// ` class="..."` from a class list whose every entry follows a space (the bodies trim the list).
void append_class_attribute(std::string& out, std::string_view classes);

/// The tags html_span (of "_helpers") writes around the text of a styled span: the start tags (the
/// span's, and the inner one of dimmed or blinking text) and the end tags.
void append_html_start(std::string& out, const vocabulary::SpanStyle& style);
std::string_view html_end(const vocabulary::SpanStyle& style);

/// What svg_tspan_attrs (of "_helpers") writes for a span.
void append_tspan_attrs(std::string& out, const vocabulary::SpanStyle& style);

/// What the pure-SVG template's svg_bg_tspan_attrs writes for a span.
void append_bg_tspan_attrs(std::string& out, const vocabulary::SpanStyle& style);

/// What is made of a style (by `make(style, markup)`), for the last styles seen: long outputs repeat
/// a few styles over and over. Keyed by a number that stands for the style: style_key (which leaves
/// `styled` out) or a packed style's id (which never has NO_KEY's value). It holds 2^8 styles at
/// first, and up to 2^MaxBits once it misses often (an output of all 256 palette colours).
template <class Markup, unsigned MaxBits = 8>
class StyleCache {
 public:
  template <class Make>
  const Markup& get(const vocabulary::SpanStyle& style, Make&& make) {
    return get(
        vocabulary::style_key(style), [&] { return style; }, make);
  }
  /// The same for a style known by its key, made (by `style()`) only when it is not cached.
  template <class Style, class Make>
  const Markup& get(std::uint64_t key, Style&& style, Make&& make) {
    if (key == vocabulary::NO_KEY) {
      make(style(), scratch_);
      return scratch_;
    }
    if (entries_.empty()) entries_.resize(std::size_t{1} << bits_);
    Entry& e = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - bits_)];
    if (e.used && e.key == key) return e.markup;
    if (++misses_ > 4 * entries_.size() && bits_ < MaxBits) return grown(key, style, make);
    make(style(), e.markup);
    e.key = key;
    e.used = true;
    return e.markup;
  }

 private:
  struct Entry {
    std::uint64_t key = 0;
    bool used = false;
    Markup markup;
  };

  template <class Style, class Make>
  const Markup& grown(std::uint64_t key, Style&& style, Make&& make) {
    bits_ = std::min(bits_ + 2, MaxBits);
    misses_ = 0;
    entries_.clear();
    return get(key, style, make);
  }

  unsigned bits_ = 8;
  std::size_t misses_ = 0;
  std::vector<Entry> entries_;
  Markup scratch_;
};

/// append_tspan_attrs and append_bg_tspan_attrs, through a cache of the thread's.
void append_cached_tspan_attrs(std::string& out, const vocabulary::SpanStyle& style);
void append_cached_bg_tspan_attrs(std::string& out, const vocabulary::SpanStyle& style);
/// The same for a style of the transcript, made a SpanStyle only when its markup is not cached.
void append_cached_tspan_attrs(std::string& out, const styled_text::TextStyle& style);
void append_cached_bg_tspan_attrs(std::string& out, const styled_text::TextStyle& style);

/// Whether the pure image draws a background for the span.
inline bool has_background(const vocabulary::SpanStyle& style) {
  return !style.bg.is_none() || style.has(vocabulary::INVERTED);
}
inline bool has_background(const styled_text::TextStyle& style) {
  return style.bg.has_value() || (vocabulary::flags_of(style.effects) & vocabulary::INVERTED) != 0;
}

}  // namespace quendle::svg::detail
