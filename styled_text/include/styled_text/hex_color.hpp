#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "styled_text/rgb.hpp"
#include "styled_text/detail/message_formatter.hpp"

namespace styled_text {

// Why a text is not a "#rgb" / "#rrggbb" colour.
class HexColorError {
 public:
  enum class Kind : std::uint8_t { MissingHash, InvalidLength, InvalidHexDigit };

  constexpr explicit HexColorError(Kind kind) noexcept : kind_{kind} {}
  constexpr Kind kind() const noexcept { return kind_; }
  std::string message() const;

  friend constexpr bool operator==(const HexColorError&, const HexColorError&) = default;

 private:
  Kind kind_;
};

// "MissingHash", "InvalidLength", "InvalidHexDigit"
std::string debug_form(const HexColorError& error);

// "#" and three lower-case hex digits when every component is a multiple of 17, else "#" and six.
std::string format_hex_color(Rgb color);

// The text of format_hex_color, held inline (for writers that make it once a run of text).
class HexColorText {
 public:
  explicit HexColorText(Rgb color) noexcept;
  std::string_view view() const noexcept { return {digits_, size_}; }

 private:
  char digits_[7];
  std::uint8_t size_;
};

// "#" and three or six hex digits of either case; a three-digit digit d stands for d * 17.
std::expected<Rgb, HexColorError> parse_hex_color(std::string_view text);

}  // namespace styled_text

template <>
struct fmt::formatter<styled_text::HexColorError> : styled_text::detail::MessageFormatter {};
