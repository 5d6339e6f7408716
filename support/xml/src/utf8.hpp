#pragma once
// The one place that checks UTF-8, so that a shared Unicode library can take it over.

#include <cstddef>
#include <string_view>

namespace xml::detail {

// The index of the first byte that does not begin a well-formed UTF-8 character (no overlong forms, no
// surrogates, nothing above U+10FFFF, no character cut off at the end), or npos when all of `bytes` is
// UTF-8.
std::size_t invalid_utf8_offset(std::string_view bytes) noexcept;

}  // namespace xml::detail
