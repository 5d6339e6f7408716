#pragma once

namespace styled_text::detail {

// Shown as itself in debug text: everything but control, format, private-use, unassigned and separator
// characters (the blank excepted).
bool is_printable(char32_t c) noexcept;

// Unicode's Grapheme_Extend property (combining marks and the like).
bool is_grapheme_extend(char32_t c) noexcept;

}  // namespace styled_text::detail
