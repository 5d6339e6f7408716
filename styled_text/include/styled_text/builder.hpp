#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "styled_text/detail/packed_span.hpp"
#include "styled_text/styled_string.hpp"
#include "styled_text/text_style.hpp"
#include "styled_text/detail/message_formatter.hpp"

namespace styled_text {

// push_text refused text holding the escape character.
class EscapeCharError {
 public:
  std::string message() const { return "Text contains 0x1b escape char"; }
  friend bool operator==(const EscapeCharError&, const EscapeCharError&) = default;
};

// "EscapeCharError"
std::string debug_form(const EscapeCharError& error);

namespace detail {
struct BuilderAccess;

// A style of the side list as a hash key: its colour fields and effects, which tell styles apart.
struct SideStyleKey {
  std::uint64_t colors = 0;
  std::uint64_t rest = 0;

  friend bool operator==(const SideStyleKey&, const SideStyleKey&) = default;
};

struct SideStyleHash {
  std::size_t operator()(const SideStyleKey& key) const noexcept {
    return static_cast<std::size_t>((key.colors * 0x9E3779B97F4A7C15u) ^ key.rest);
  }
};
}  // namespace detail

// Builds a StyledString from pushed text and style changes. Text pushed since the last style change (the
// pending text) gets the current style when the next set_style or build closes it. Indexed foreground and
// background colours are normalised: 0..15 become basic colours, 16..255 RGB colours of the 6x6x6 cube and
// the grey ramp. Neighbouring runs of equal style merge into one span.
class StyledStringBuilder {
 public:
  StyledStringBuilder() = default;

  // Appends UTF-8 text to the pending text. Text holding 0x1B is refused and nothing is appended.
  std::expected<void, EscapeCharError> push_text(std::string_view text);
  // Closes the pending text with the current style and makes the (normalised) style current.
  void set_style(const TextStyle& style);

  // The string so far; its text may run past the last span (the pending text).
  const StyledString& inner() const noexcept { return inner_; }
  const TextStyle& current_style() const noexcept { return current_style_; }

  // Closes the pending text and hands out the string.
  StyledString build() &&;

 private:
  friend struct detail::BuilderAccess;
  void push_unchecked(std::string_view text) { inner_.text_.append(text); }
  std::string& text_storage() noexcept { return inner_.text_; }
  // set_style for a text of `text_end` bytes so far: the parser writes the text in place over its input, which
  // the string holds whole until the parse ends.
  void set_style_at(const TextStyle& style, std::uint64_t text_end);
  void reserve(std::size_t text_bytes, std::size_t spans) {
    inner_.text_.reserve(text_bytes);
    inner_.spans_.reserve(spans);
  }
  const void* span_storage() const noexcept { return inner_.spans_.data(); }
  // Gives back room that a reserve left unused, when that is more than three quarters: less costs more to
  // copy than it wastes.
  static void release_unused(StyledString& string) {
    if (string.text_.capacity() / 4 > string.text_.size()) string.text_.shrink_to_fit();
    if (string.spans_.capacity() / 4 > string.spans_.size()) string.spans_.shrink_to_fit();
  }

  // The word a span of this style gets; a style that needs the side list is listed there once.
  std::uint64_t word_of(const TextStyle& style) {
    const auto packed = detail::style_word::pack(style);
    return packed ? *packed : side_word(style);
  }
  std::uint64_t side_word(const TextStyle& style);

  StyledString inner_;
  TextStyle current_style_;
  // Where each style of the side list of `inner_` stands in it.
  std::unordered_map<detail::SideStyleKey, std::size_t, detail::SideStyleHash> side_index_;
};

// "StyledStringBuilder { inner: \"...\", current_style: TextStyle { ... } }" with `inner` in its rich-markup
// form.
std::string debug_form(const StyledStringBuilder& builder);

// The normalised form of a colour as set_style stores foreground and background: indices 0..15 become basic
// colours, 16..231 the RGB colours of the 6x6x6 cube, 232..255 the grey ramp; other colours stay.
constexpr ColorSpec normalize_color(ColorSpec color) noexcept {
  const auto index = color.as_indexed();
  if (!index) return color;
  const unsigned n = *index;
  if (n <= 15) return ColorSpec::ansi(static_cast<std::uint8_t>(n));
  constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
  if (n <= 231) {
    const unsigned k = n - 16;
    return ColorSpec::rgb(levels[k / 36], levels[(k / 6) % 6], levels[k % 6]);
  }
  const auto v = static_cast<std::uint8_t>(8 + 10 * (n - 232));
  return ColorSpec::rgb(v, v, v);
}

}  // namespace styled_text

template <>
struct fmt::formatter<styled_text::EscapeCharError> : styled_text::detail::MessageFormatter {};
