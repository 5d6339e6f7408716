#pragma once
// The UTF-8 checks the parser needs, kept behind these few functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace cli_args::detail {

bool is_valid_utf8(std::string_view bytes) noexcept;
// The text with every byte sequence that is not UTF-8 replaced by U+FFFD, for messages.
std::string lossy(std::string_view bytes);
// The length in bytes of the well-formed character at text[at] (1 for a byte that starts none).
std::size_t char_length(std::string_view text, std::size_t at) noexcept;
// The length of the Unicode white space character at text[at], or 0 when there is none.
std::size_t white_space_length(std::string_view text, std::size_t at) noexcept;
// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace cli_args::detail
