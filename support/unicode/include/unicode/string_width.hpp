#pragma once

// Display width of a whole string, extended grapheme cluster by cluster.

#include <cstddef>
#include <string_view>

namespace unicode {

// Columns the text takes in a terminal. Every character below U+00A1 counts 1 (control
// characters and the line feed included), except a carriage return right before a line feed,
// which counts 0; wide and fullwidth characters count 2, zero-width and combining ones 0. Within
// an extended grapheme cluster the emoji sequences count as one picture: 2 columns for a
// sequence joined by U+200D, with an emoji modifier, a tag sequence, a regional-indicator pair
// or U+FE0F (emoji presentation) after its base, and 1 for a base with U+FE0E (text
// presentation). Bytes that are not UTF-8 count 1 each.
std::size_t string_width(std::string_view text);

}  // namespace unicode
