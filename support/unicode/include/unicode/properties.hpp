#pragma once
// Properties of characters that text layout and escaping ask about: display width, white space,
// printable, grapheme extension.

#include <string_view>

namespace unicode {

// Display width of one character in terminal columns: 0 below U+0020 and from U+007F to U+009F, 1 for
// printable ASCII, and from U+00A0 on the Unicode table's width (2 for East Asian wide and fullwidth
// characters, 0 for zero-width ones such as combining marks, else 1); 1 for values beyond U+10FFFF.
int display_width(char32_t c) noexcept;

// The characters with the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// `text` without white space at either end (bytes that are not UTF-8 are not white space).
std::string_view trim_white_space(std::string_view text) noexcept;

// Shown as itself in debug text: everything but control, format, private-use, unassigned and separator
// characters (the blank excepted).
bool is_printable(char32_t c) noexcept;

// Unicode's Grapheme_Extend property (combining marks and the like).
bool is_grapheme_extend(char32_t c) noexcept;

}  // namespace unicode
