#pragma once

// Lenient UTF-8 decoding for walking output text: a byte sequence that is not UTF-8 counts as
// one U+FFFD that takes its lead byte and the continuation bytes after it, so that every
// position it yields is on a character boundary.

#include <cstddef>
#include <string_view>

namespace quendle::svg::detail {

struct Decoded {
  char32_t c;
  std::size_t len;
};

inline bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

inline Decoded decode_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1, c = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2, c = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  }
  std::size_t n = 1;
  if (need != 0) {
    while (n <= need && i + n < s.size() && is_continuation(static_cast<unsigned char>(s[i + n]))) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + n]) & 0x3f);
      ++n;
    }
    if (n == need + 1 && c >= min && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff)) return {c, n};
  }
  while (i + n < s.size() && is_continuation(static_cast<unsigned char>(s[i + n]))) ++n;
  return {0xfffd, n};
}

}  // namespace quendle::svg::detail
