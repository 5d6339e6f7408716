/*
 * Reads styles back from class tokens and property names, writes colours as hexadecimal text, and
 * checks the vocabulary's tables while compiling. read_class fills a text style token by token,
 * and hex_key gives style_key its number for a hexadecimal text. No function here keeps state.
 */
#include "svg/data/style_vocabulary.hpp"

#include "styled_text/color_spec.hpp"
#include "styled_text/hex_color.hpp"

namespace quendle::svg::vocabulary {
namespace {

using styled_text::ColorSpec;

// Without this match a style would get other flags from its effects (flags_of) than from its span
// record, which adds e.flag, and so another style_key.
constexpr bool flags_match_effects() {
  for (const Effect& e : EFFECTS) {
    if (flags_of(e.effect) != e.flag) return false;
  }
  return true;
}
static_assert(flags_match_effects(), "a flag's bit is its effect's, closed up");

// With eight entries the union reaches 0xFF just when each flag stands there once; a repeated one
// leaves a bit unset.
constexpr bool class_order_holds_every_flag() {
  unsigned all = 0;
  for (const Flag f : CLASS_ORDER) all |= f;
  return all == 0xFFu;
}
static_assert(class_order_holds_every_flag());

// "0" to "15" written the one way the images write them: "01" and "16" are no basic colours.
std::optional<std::uint8_t> basic_index(std::string_view digits) {
  if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9') return static_cast<std::uint8_t>(digits[0] - '0');
  if (digits.size() == 2 && digits[0] == '1' && digits[1] >= '0' && digits[1] <= '5') {
    return static_cast<std::uint8_t>(10 + digits[1] - '0');
  }
  return std::nullopt;
}

}  // namespace

ColorProperty color_property(std::string_view name) noexcept {
  if (name == COLOR_PROPERTY || name == FILL_PROPERTY) return ColorProperty::Foreground;
  if (name == BACKGROUND_PROPERTY || name == BACKGROUND_COLOR_PROPERTY) return ColorProperty::Background;
  return ColorProperty::Other;
}

void append_hex(std::string& out, const Color& color) {
  if (color.kind == Color::Hex) {
    out += color.text;
    return;
  }
  out += styled_text::HexColorText(color.as_rgb()).view();
}

// Needs "#" and three or six digits. "#fff" and "#FFF" share the digits 0xFFF, but the second sets
// bit 25 too; "#ffffff" leaves bit 24 clear.
std::uint64_t hex_key(std::string_view text) noexcept {
  std::uint64_t digits = 0;
  bool upper = false;
  for (const char ch : text.substr(1)) {
    upper = upper || (ch >= 'A' && ch <= 'F');
    const unsigned d = ch <= '9' ? unsigned(ch - '0') : unsigned((ch | 0x20) - 'a' + 10);
    digits = digits * 16 + d;
  }
  return (std::uint64_t{3} << 26) | (std::uint64_t{upper} << 25) | (std::uint64_t{text.size() == 4} << 24) | digits;
}

void read_class(std::string_view token, styled_text::TextStyle& style) {
  if (token.starts_with(FG_PREFIX)) {
    if (const auto n = basic_index(token.substr(FG_PREFIX.size()))) style.fg = ColorSpec::ansi(*n);
    // A token like "fg-none" ends here without a colour; no effect's class starts with either
    // prefix.
    return;
  }
  if (token.starts_with(BG_PREFIX)) {
    const std::string_view rest = token.substr(BG_PREFIX.size());
    if (const auto n = basic_index(rest)) {
      style.bg = ColorSpec::ansi(*n);
    } else if (const auto rgb = styled_text::parse_hex_color(rest)) {
      style.bg = ColorSpec::rgb(*rgb);
    }
    return;
  }
  for (const Effect& e : EFFECTS) {
    // Compared whole, so "dimmed-bg" is not taken for "dimmed".
    if (token == e.css_class) {
      style.effects.insert(e.effect);
      return;
    }
  }
}

}  // namespace quendle::svg::vocabulary
