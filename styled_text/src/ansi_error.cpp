/*
 * Turns a parse error into text, either as a sentence for people or as a variant-like debug form.
 * Both switch on the kind and fetch the detail through accessors that read one shared variant
 * payload. An accessor whose type is not the one held returns a fallback instead of throwing, so
 * the kind has to be checked before a detail means anything.
 */
#include "styled_text/ansi_error.hpp"

#include <fmt/format.h>
#include <debug_text/debug_string.hpp>

namespace styled_text {

// A result of 0 is ambiguous: ESC followed by a NUL byte also stores 0.
std::uint8_t AnsiError::byte() const noexcept {
  const auto* b = std::get_if<std::uint8_t>(&payload_);
  return b ? *b : 0;
}

// The fallback is static because a reference is returned; otherwise the reference refers into this
// error and lives no longer than its payload.
const std::string& AnsiError::color_type() const noexcept {
  static const std::string none;
  const auto* s = std::get_if<std::string>(&payload_);
  return s ? *s : none;
}

ColorIndexError AnsiError::int_error() const noexcept {
  const auto* e = std::get_if<ColorIndexError>(&payload_);
  return e ? *e : ColorIndexError{ColorIndexError::Kind::InvalidDigit};
}

const unicode::Utf8Error& AnsiError::utf8_error() const noexcept {
  static const unicode::Utf8Error none;
  const auto* e = std::get_if<unicode::Utf8Error>(&payload_);
  return e ? *e : none;
}

// Bytes print as decimal numbers, so ESC followed by "c" reports 99.
std::string AnsiError::message() const {
  switch (kind_) {
    case Kind::UnfinishedSequence: return "Unfinished ANSI escape sequence";
    case Kind::UnrecognizedSequence: return fmt::format("Unrecognized escape sequence (first byte is {})", byte());
    case Kind::InvalidSgrFinalByte: return fmt::format("Invalid final byte for an SGR escape sequence: {}", byte());
    case Kind::UnfinishedColor: return "Unfinished color spec";
    case Kind::InvalidColorType: return "Invalid type of a color spec: " + color_type();
    case Kind::InvalidColorIndex: return "Failed parsing color index: " + int_error().message();
    case Kind::Utf8: return "UTF-8 decoding error: " + utf8_error().message();
  }
  // Reached only if the kind matches no enumerator.
  return {};
}

// Unlike in message(), the colour type is quoted here, which keeps an empty one visible.
std::string debug_form(const AnsiError& error) {
  switch (error.kind()) {
    case AnsiError::Kind::UnfinishedSequence: return "UnfinishedSequence";
    case AnsiError::Kind::UnrecognizedSequence: return fmt::format("UnrecognizedSequence({})", error.byte());
    case AnsiError::Kind::InvalidSgrFinalByte: return fmt::format("InvalidSgrFinalByte({})", error.byte());
    case AnsiError::Kind::UnfinishedColor: return "UnfinishedColor";
    case AnsiError::Kind::InvalidColorType:
      return fmt::format("InvalidColorType({})", debug_text::quoted(error.color_type()));
    case AnsiError::Kind::InvalidColorIndex: return fmt::format("InvalidColorIndex({})", debug_form(error.int_error()));
    case AnsiError::Kind::Utf8: return fmt::format("Utf8({})", debug_form(error.utf8_error()));
  }
  return {};
}

}  // namespace styled_text
