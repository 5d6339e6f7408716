#include "svg/style_vocabulary.hpp"

#include "styled_text/color_spec.hpp"
#include "styled_text/hex_color.hpp"

namespace quendle::svg::vocabulary {
namespace {

using styled_text::ColorSpec;

constexpr bool flags_match_effects() {
  for (const Effect& e : EFFECTS) {
    if (flags_of(e.effect) != e.flag) return false;
  }
  return true;
}
static_assert(flags_match_effects(), "a flag's bit is its effect's, closed up");

// "0" to "15" written the one way the images write them: "01" and "16" are no basic colours.
std::optional<std::uint8_t> basic_index(std::string_view digits) {
  if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9') return static_cast<std::uint8_t>(digits[0] - '0');
  if (digits.size() == 2 && digits[0] == '1' && digits[1] >= '0' && digits[1] <= '5') {
    return static_cast<std::uint8_t>(10 + digits[1] - '0');
  }
  return std::nullopt;
}

// 28 bits: the kind, then the index, the colour, or a record's digits (and whether any is upper case,
// and whether there are three): upper-case digits are written as given, so they are a style of their
// own.
std::optional<std::uint64_t> colour_key(const Colour& c) {
  switch (c.kind) {
    case Colour::None: return 0;
    case Colour::Index:
      if (c.value >= (1u << 24)) return std::nullopt;
      return (std::uint64_t{1} << 26) | c.value;
    case Colour::Rgb: return (std::uint64_t{2} << 26) | c.value;
    case Colour::Hex: {
      std::uint64_t digits = 0;
      bool upper = false;
      for (const char ch : c.text.substr(1)) {
        upper = upper || (ch >= 'A' && ch <= 'F');
        const unsigned d = ch <= '9' ? unsigned(ch - '0') : unsigned((ch | 0x20) - 'a' + 10);
        digits = digits * 16 + d;
      }
      return (std::uint64_t{3} << 26) | (std::uint64_t{upper} << 25) | (std::uint64_t{c.text.size() == 4} << 24) |
             digits;
    }
  }
  return std::nullopt;
}

}  // namespace

ColourProperty colour_property(std::string_view name) noexcept {
  if (name == COLOR_PROPERTY || name == FILL_PROPERTY) return ColourProperty::Foreground;
  if (name == BACKGROUND_PROPERTY || name == "background-color") return ColourProperty::Background;
  return ColourProperty::Other;
}

Colour colour_of(const std::optional<ColorSpec>& color) noexcept {
  if (!color) return {};
  switch (color->kind()) {
    case ColorSpec::Kind::Ansi: return Colour::index(*color->as_ansi());
    case ColorSpec::Kind::Indexed: return Colour::index(*color->as_indexed());
    case ColorSpec::Kind::Rgb: break;
  }
  return Colour::rgb(*color->as_rgb());
}

Colour colour_of(const std::optional<SpanColor>& color) noexcept {
  if (!color) return {};
  if (const auto* index = std::get_if<std::uint8_t>(&*color)) return Colour::index(*index);
  return Colour::rgb(std::get<styled_text::Rgb>(*color));
}

void append_hex(std::string& out, const Colour& colour) {
  if (colour.kind == Colour::Hex) {
    out += colour.text;
    return;
  }
  out += styled_text::HexColorText(colour.as_rgb()).view();
}

SpanStyle span_style(const styled_text::TextStyle& style) noexcept {
  SpanStyle out;
  out.flags = flags_of(style.effects);
  out.fg = colour_of(style.fg);
  out.bg = colour_of(style.bg);
  out.styled = out.flags != 0 || style.fg || style.bg;
  return out;
}

SpanStyle span_style(const SerializedSpan& span) noexcept {
  SpanStyle out;
  for (const Effect& e : EFFECTS) {
    if (span.*e.field) out.flags |= e.flag;
  }
  out.fg = colour_of(span.fg);
  out.bg = colour_of(span.bg);
  out.styled = out.flags != 0 || span.fg || span.bg;
  return out;
}

std::optional<std::uint64_t> style_key(const SpanStyle& style) noexcept {
  const auto fg = colour_key(style.fg);
  const auto bg = colour_key(style.bg);
  if (!fg || !bg) return std::nullopt;
  return std::uint64_t{style.flags} | (*fg << 8) | (*bg << 36);
}

void read_class(std::string_view token, styled_text::TextStyle& style) {
  if (token.starts_with(FG_PREFIX)) {
    if (const auto n = basic_index(token.substr(FG_PREFIX.size()))) style.fg = ColorSpec::ansi(*n);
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
    if (token == e.css_class) {
      style.effects.insert(e.effect);
      return;
    }
  }
}

}  // namespace quendle::svg::vocabulary
