/*
 * Classifies single code points by utf8proc's tables and keeps no state. Both functions answer
 * false for values above 0x10FFFF before asking the library.
 */
#include "unicode.hpp"

#include <utf8proc.h>

namespace styled_text::detail {

bool is_printable(char32_t c) noexcept {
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
    // The ordinary blank has already returned true, so this rejects the other spaces, such as
    // U+00A0.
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

}  // namespace styled_text::detail
