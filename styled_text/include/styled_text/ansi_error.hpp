#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <integer/parse.hpp>
#include <unicode/utf8.hpp>

#include "styled_text/detail/message_formatter.hpp"

namespace styled_text {

// Why a number in a colour spec could not be read: InvalidDigit or PosOverflow, the only kinds a colour
// number meets.
using ColorIndexError = integer::ParseIntError;

// The error of StyledString::from_ansi.
class AnsiError {
 public:
  enum class Kind : std::uint8_t {
    UnfinishedSequence,
    UnrecognizedSequence,
    InvalidSgrFinalByte,
    UnfinishedColor,
    InvalidColorType,
    InvalidColorIndex,
    Utf8,
  };

  static AnsiError unfinished_sequence() { return AnsiError{Kind::UnfinishedSequence, std::monostate{}}; }
  // The byte after ESC.
  static AnsiError unrecognized_sequence(std::uint8_t byte) { return AnsiError{Kind::UnrecognizedSequence, byte}; }
  static AnsiError invalid_sgr_final_byte(std::uint8_t byte) { return AnsiError{Kind::InvalidSgrFinalByte, byte}; }
  static AnsiError unfinished_color() { return AnsiError{Kind::UnfinishedColor, std::monostate{}}; }
  static AnsiError invalid_color_type(std::string type) { return AnsiError{Kind::InvalidColorType, std::move(type)}; }
  static AnsiError invalid_color_index(ColorIndexError error) { return AnsiError{Kind::InvalidColorIndex, error}; }
  static AnsiError utf8(unicode::Utf8Error error) { return AnsiError{Kind::Utf8, error}; }

  Kind kind() const noexcept { return kind_; }
  // Payload of UnrecognizedSequence and InvalidSgrFinalByte.
  std::uint8_t byte() const noexcept;
  // Payload of InvalidColorType.
  const std::string& color_type() const noexcept;
  // Payload of InvalidColorIndex.
  ColorIndexError int_error() const noexcept;
  // Payload of Utf8.
  const unicode::Utf8Error& utf8_error() const noexcept;

  // The fixed message, e.g. "Unrecognized escape sequence (first byte is 88)".
  std::string message() const;

  friend bool operator==(const AnsiError&, const AnsiError&) = default;

 private:
  using Payload = std::variant<std::monostate, std::uint8_t, std::string, ColorIndexError, unicode::Utf8Error>;
  AnsiError(Kind kind, Payload payload) : kind_{kind}, payload_{std::move(payload)} {}

  Kind kind_;
  Payload payload_;
};

// "UnfinishedSequence", "UnrecognizedSequence(88)", "InvalidColorType(\"7\")",
// "InvalidColorIndex(ParseIntError { kind: PosOverflow })", "Utf8(Utf8Error { valid_up_to: 0, error_len:
// Some(1) })"
std::string debug_form(const AnsiError& error);

}  // namespace styled_text

template <>
struct fmt::formatter<styled_text::AnsiError> : styled_text::detail::MessageFormatter {};
