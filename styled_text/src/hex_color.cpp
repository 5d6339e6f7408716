/*
 * Converts between RGB colours and hex text of the form "#rgb" or "#rrggbb". Formatting picks the
 * short form whenever it loses nothing, and parsing accepts both forms and reports the first rule
 * the text breaks as a HexColorError, so formatted text parses back to the same colour.
 */
#include "styled_text/hex_color.hpp"

namespace styled_text {

namespace {

constexpr const char* HEX_DIGITS = "0123456789abcdef";

// Takes digits of either case; -1 marks any other character, which parse_hex_color tests for.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexColorError::message() const {
  switch (kind_) {
    case Kind::MissingHash: return "color string doesn't start with a hash `#`";
    case Kind::InvalidLength: return "color string has unexpected length (not 4 or 7)";
    case Kind::InvalidHexDigit: return "color string contains an invalid hex digit";
  }
  return {};
}

std::string debug_form(const HexColorError& error) {
  switch (error.kind()) {
    case HexColorError::Kind::MissingHash: return "MissingHash";
    case HexColorError::Kind::InvalidLength: return "InvalidLength";
    case HexColorError::Kind::InvalidHexDigit: return "InvalidHexDigit";
  }
  return {};
}

HexColorText::HexColorText(Rgb color) noexcept {
  digits_[0] = '#';
  // A byte whose two hex digits are equal is that digit times 17: 0xaa = 170 = 10 * 17. All three
  // channels must be so, since the short form has one digit for each: (255, 170, 0) gives "#fa0",
  // but (255, 170, 1) gives "#ffaa01".
  if (color.r % 17 == 0 && color.g % 17 == 0 && color.b % 17 == 0) {
    digits_[1] = HEX_DIGITS[color.r / 17];
    digits_[2] = HEX_DIGITS[color.g / 17];
    digits_[3] = HEX_DIGITS[color.b / 17];
    size_ = 4;
    return;
  }
  digits_[1] = HEX_DIGITS[color.r >> 4];
  digits_[2] = HEX_DIGITS[color.r & 15];
  digits_[3] = HEX_DIGITS[color.g >> 4];
  digits_[4] = HEX_DIGITS[color.g & 15];
  digits_[5] = HEX_DIGITS[color.b >> 4];
  digits_[6] = HEX_DIGITS[color.b & 15];
  size_ = 7;
}

// The string copies the characters while the temporary HexColorText still lives; returning its
// view instead would dangle.
std::string format_hex_color(Rgb color) { return std::string(HexColorText(color).view()); }

std::expected<Rgb, HexColorError> parse_hex_color(std::string_view text) {
  using Kind = HexColorError::Kind;
  // The hash is checked before the length, so empty text and "fff" both give MissingHash.
  if (text.empty() || text.front() != '#') return std::unexpected{HexColorError{Kind::MissingHash}};
  // This check also keeps the loop below within digits[6]: at most 7 - 1 = 6 characters are read.
  // The length counts bytes.
  if (text.size() != 4 && text.size() != 7) return std::unexpected{HexColorError{Kind::InvalidLength}};
  int digits[6];
  const std::size_t count = text.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    digits[i] = hex_value(text[i + 1]);
    if (digits[i] < 0) return std::unexpected{HexColorError{Kind::InvalidHexDigit}};
  }
  if (count == 3) {
    // Times 17 doubles the digit: "f" gives 15 * 17 = 255, the same as "ff".
    return Rgb{static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
               static_cast<std::uint8_t>(digits[2] * 17)};
  }
  return Rgb{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
             static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
             static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
}

}  // namespace styled_text
