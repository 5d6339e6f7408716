#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include "styled_text/detail/message_formatter.hpp"

namespace styled_text {

// Where and how a byte sequence stops being UTF-8.
struct Utf8Error {
  // Index of the first bad byte: everything before it is valid UTF-8.
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence (1 to 3 bytes), or none when the input ends inside a character.
  std::optional<std::uint8_t> error_len;

  // "invalid utf-8 sequence of 1 bytes from index 0" / "incomplete utf-8 byte sequence from index 1"
  std::string message() const;

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

// "Utf8Error { valid_up_to: 1, error_len: Some(1) }"
std::string debug_form(const Utf8Error& error);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The invalid sequence is the longest
// prefix of a well-formed character that the bytes begin with (at least one byte).
std::expected<void, Utf8Error> validate_utf8(std::string_view bytes) noexcept;

}  // namespace styled_text

template <>
struct fmt::formatter<styled_text::Utf8Error> : styled_text::detail::MessageFormatter {};
