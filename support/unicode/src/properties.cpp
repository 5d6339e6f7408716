/*
 * Answers questions about single characters by checking a few fixed ranges first and asking
 * utf8proc's tables for the rest. Values above U+10FFFF are settled before the library is called.
 * Trimming takes whole decoded characters off each end, so it never cuts one in half.
 */
#include "unicode/properties.hpp"

#include <utf8proc.h>

#include "unicode/utf8.hpp"

namespace unicode {

int display_width(char32_t c) noexcept {
  if (c < 0x20) return 0;
  if (c < 0x7f) return 1;
  if (c < 0xa0) return 0;
  if (c > 0x10ffff) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

std::string_view trim_white_space(std::string_view text) noexcept {
  while (!text.empty()) {
    const CodePoint first = decode(text, 0, Utf8Policy::Strict);
    // A bad byte ends the trimming on its side: " \xff " loses both blanks and keeps \xff.
    if (!first.well_formed || !is_white_space(first.value)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    const CodePoint last = decode_last(text);
    if (!last.well_formed || !is_white_space(last.value)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

bool is_printable(char32_t c) noexcept {
  // The blank has category ZS, which the switch below rejects, so it has to be let through first.
  if (c == U' ') return true;
  if (c > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS: return false;
    default: return true;
  }
}

bool is_grapheme_extend(char32_t c) noexcept {
  if (c > 0x10FFFF) return false;
  // utf8proc's boundary class also counts the emoji skin-tone modifiers as extending; Grapheme_Extend does
  // not.
  if (c >= 0x1F3FB && c <= 0x1F3FF) return false;
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
}

}  // namespace unicode
