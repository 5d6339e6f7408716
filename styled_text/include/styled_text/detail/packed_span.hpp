#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "styled_text/color_spec.hpp"
#include "styled_text/effect_flags.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text::detail {

// One style run as a string keeps it: where it ends, and its style as one word (see style_word). It starts
// where the run before it ends, the first one at 0.
struct PackedSpan {
  std::uint64_t end = 0;
  std::uint64_t style = 0;

  friend constexpr bool operator==(const PackedSpan&, const PackedSpan&) = default;
};

// The style word of a run. Foreground in bits 0..25 and background in 26..51, each a kind (none, basic, palette
// index, RGB) over 24 bits of payload; the eight named effects in bits 52..59. Every style that terminal output
// gives fits. One that does not (an underline colour, effect bits without a name) lives in the string's side
// list: its word is SIDE together with its index there. The word of a style that fits is unique, so for two
// such words equality of the words is equality of the styles; the plain style is 0.
namespace style_word {

inline constexpr std::uint64_t SIDE = std::uint64_t{1} << 63;
inline constexpr std::uint64_t PLAIN = 0;

inline constexpr int BG_SHIFT = 26;
inline constexpr int EFFECTS_SHIFT = 52;
inline constexpr std::uint64_t COLOR_MASK = (std::uint64_t{1} << 26) - 1;
inline constexpr int KIND_SHIFT = 24;
inline constexpr std::uint64_t PAYLOAD_MASK = (std::uint64_t{1} << KIND_SHIFT) - 1;
// The named effects: BOLD..UNDERLINE in the low nibble, BLINK..STRIKETHROUGH in the third.
inline constexpr std::uint16_t NAMED_EFFECTS = 0x0F0F;

constexpr bool is_side(std::uint64_t word) noexcept { return (word & SIDE) != 0; }
constexpr std::uint64_t side(std::size_t index) noexcept { return SIDE | index; }
constexpr std::size_t side_index(std::uint64_t word) noexcept { return static_cast<std::size_t>(word & ~SIDE); }

// A colour's field: its kind plus one (0 is no colour) over its three payload bytes. A ColorSpec is those four
// bytes, its unused ones zero, so the field is read and rebuilt byte for byte.
constexpr std::uint64_t pack_color(const std::optional<ColorSpec>& color) noexcept {
  static_assert(sizeof(ColorSpec) == 4);
  const auto b = std::bit_cast<std::array<std::uint8_t, 4>>(color.value_or(ColorSpec::ansi(0)));
  const std::uint64_t field =
      std::uint64_t{b[0] + 1u} << KIND_SHIFT | std::uint64_t{b[1]} << 16 | std::uint64_t{b[2]} << 8 | b[3];
  return color ? field : 0;
}

constexpr std::optional<ColorSpec> unpack_color(std::uint64_t field) noexcept {
  if (field == 0) return std::nullopt;
  return std::bit_cast<ColorSpec>(std::array<std::uint8_t, 4>{
      static_cast<std::uint8_t>((field >> KIND_SHIFT) - 1), static_cast<std::uint8_t>(field >> 16),
      static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field)});
}

// The word of a style, or nothing when the style needs the side list.
constexpr std::optional<std::uint64_t> pack(const TextStyle& style) noexcept {
  const std::uint16_t bits = style.effects.bits();
  if (style.underline_color || (bits & ~NAMED_EFFECTS) != 0) return std::nullopt;
  const std::uint64_t effects = (bits & 0x000F) | (bits & 0x0F00) >> 4;
  return pack_color(style.fg) | pack_color(style.bg) << BG_SHIFT | effects << EFFECTS_SHIFT;
}

// The style of a word that is not SIDE.
constexpr TextStyle unpack(std::uint64_t word) noexcept {
  const auto effects = static_cast<std::uint16_t>(word >> EFFECTS_SHIFT);
  return TextStyle{
      .fg = unpack_color(word & COLOR_MASK),
      .bg = unpack_color(word >> BG_SHIFT & COLOR_MASK),
      .underline_color = std::nullopt,
      .effects = EffectFlags::from_bits(static_cast<std::uint16_t>((effects & 0x0F) | (effects & 0xF0) << 4))};
}

}  // namespace style_word

}  // namespace styled_text::detail
