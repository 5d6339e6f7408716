#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace styled_text::detail {

constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The last character of a non-empty text and its length in bytes. Text that does not end in a well-formed
// character gives U+FFFD for its last byte alone.
inline std::pair<char32_t, std::size_t> decode_last(std::string_view text) noexcept {
  const std::size_t n = text.size();
  std::size_t i = n - 1;
  while (i > 0 && n - i < 4 && is_continuation(static_cast<unsigned char>(text[i]))) --i;
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t len = n - i;
  std::size_t expected = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    expected = 1;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    expected = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    expected = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    expected = 4;
    c = lead & 0x07;
  }
  if (expected != len) return {U'\uFFFD', 1};
  for (std::size_t k = i + 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  return {c, len};
}

// Decodes the character at text[i] (well-formed UTF-8 expected); returns it and its length. A malformed byte
// gives U+FFFD with length 1.
inline std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  char32_t c = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    len = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    c = lead & 0x07;
  } else {
    return {U'\uFFFD', 1};
  }
  if (i + len > text.size()) return {U'\uFFFD', 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!is_continuation(b)) return {U'\uFFFD', 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len};
}

}  // namespace styled_text::detail
