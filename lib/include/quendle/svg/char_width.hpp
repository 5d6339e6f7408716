#pragma once

namespace quendle::svg {

/// Display width of one character in terminal columns: 0 below U+0020 and from U+007F to
/// U+009F, 1 for printable ASCII, and from U+00A0 on the Unicode table's width (2 for East Asian
/// wide and fullwidth characters, 0 for zero-width ones such as combining marks, else 1).
int char_width(char32_t c);

}  // namespace quendle::svg
