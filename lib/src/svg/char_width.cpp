/*
 * Gives a code point's column width, settling ASCII, controls and out-of-range values before
 * asking utf8proc.
 */
#include "quendle/svg/char_width.hpp"

#include <utf8proc.h>

namespace quendle::svg {

int char_width(char32_t c) {
  if (c < 0x20) return 0;
  if (c < 0x7f) return 1;
  if (c < 0xa0) return 0;
  if (c > 0x10ffff) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

}  // namespace quendle::svg
