// Colours, effects, styles and spans: construction, rich-markup words and debug forms.
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "precondition.hpp"
#include "styled_text/color_spec.hpp"
#include "styled_text/effect_flags.hpp"
#include "styled_text/hex_color.hpp"
#include "styled_text/rgb.hpp"
#include "styled_text/styled_span.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

namespace {

// Indexed by a basic colour's index modulo 8, so the order matters: 1 and 9 both pick "red".
constexpr std::array<const char*, 8> color_names{"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

std::string optional_color_debug(const std::optional<ColorSpec>& color) {
  return color ? fmt::format("Some({})", debug_form(*color)) : std::string{"None"};
}

}  // namespace

std::string debug_form(const Rgb& color) { return fmt::format("Rgb({}, {}, {})", color.r, color.g, color.b); }

// Does not return, since precondition_failed aborts after printing the message.
void ColorSpec::bad_basic_index() noexcept { detail::precondition_failed("basic colour index must be 0 to 15"); }

// The stored bytes are read by kind: v0_ alone is the index for Ansi and Indexed, while Rgb uses
// v0_, v1_ and v2_ as its channels.
std::string ColorSpec::rich_token() const {
  switch (kind_) {
    case Kind::Ansi: {
      std::string word = color_names[v0_ % 8];
      // Indices from 8 up reuse the eight names with a "!" added: 9 % 8 is 1, so 9 gives "red!".
      if (v0_ >= 8) word += '!';
      return word;
    }
    case Kind::Indexed: return fmt::format("color{}", v0_);
    case Kind::Rgb: return format_hex_color(Rgb{v0_, v1_, v2_});
  }
  return {};
}

// The optionals are dereferenced unchecked because each case has already fixed the kind that its
// accessor belongs to. An RGB colour nests, as in Rgb(Rgb(1, 2, 3)).
std::string debug_form(const ColorSpec& color) {
  switch (color.kind()) {
    case ColorSpec::Kind::Ansi: return fmt::format("Ansi({})", *color.as_ansi());
    case ColorSpec::Kind::Indexed: return fmt::format("Indexed({})", *color.as_indexed());
    case ColorSpec::Kind::Rgb: return fmt::format("Rgb({})", debug_form(*color.as_rgb()));
  }
  return {};
}

// Names come in table order, joined by " | ", and set bits without a name follow as one
// hexadecimal number, so no set bit goes unreported.
std::string debug_form(const EffectFlags& effects) {
  static constexpr std::array<std::pair<EffectFlags, const char*>, 8> names{{
      {EffectFlags::BOLD, "BOLD"},
      {EffectFlags::DIMMED, "DIMMED"},
      {EffectFlags::ITALIC, "ITALIC"},
      {EffectFlags::UNDERLINE, "UNDERLINE"},
      {EffectFlags::BLINK, "BLINK"},
      {EffectFlags::INVERT, "INVERT"},
      {EffectFlags::HIDDEN, "HIDDEN"},
      {EffectFlags::STRIKETHROUGH, "STRIKETHROUGH"},
  }};
  if (effects.is_empty()) return "EffectFlags(0x0)";
  std::string out = "EffectFlags(";
  // Starts with all the set bits and loses those of each flag that gets named; what is left at the
  // end has no name.
  std::uint16_t rest = effects.bits();
  bool first = true;
  for (const auto& [flag, name] : names) {
    if (!effects.contains(flag)) continue;
    if (!first) out += " | ";
    out += name;
    first = false;
    rest = static_cast<std::uint16_t>(rest & ~flag.bits());
  }
  // If no flag was named, `first` is still true and the number stands without a separator.
  if (rest != 0) {
    if (!first) out += " | ";
    out += fmt::format("{:#x}", rest);
  }
  out += ')';
  return out;
}

// Effects come first, then the foreground, then "on" and the background as two separate words:
// bold red on blue gives "bold", "red", "on", "blue". An underline colour adds no word.
std::vector<std::string> TextStyle::rich_tokens() const {
  // The word order differs from the bit order on purpose: it reads like a description.
  static constexpr std::array<std::pair<EffectFlags, const char*>, 8> words{{
      {EffectFlags::BOLD, "bold"},
      {EffectFlags::ITALIC, "italic"},
      {EffectFlags::DIMMED, "dim"},
      {EffectFlags::UNDERLINE, "underline"},
      {EffectFlags::STRIKETHROUGH, "strike"},
      {EffectFlags::INVERT, "invert"},
      {EffectFlags::BLINK, "blink"},
      {EffectFlags::HIDDEN, "hidden"},
  }};
  std::vector<std::string> tokens;
  for (const auto& [flag, word] : words) {
    if (effects.contains(flag)) tokens.emplace_back(word);
  }
  if (fg) tokens.push_back(fg->rich_token());
  if (bg) {
    tokens.emplace_back("on");
    tokens.push_back(bg->rich_token());
  }
  return tokens;
}

// Doubled braces are fmt's way to write literal ones. A missing colour shows as None, a present
// one inside Some(...).
std::string debug_form(const TextStyle& style) {
  return fmt::format("TextStyle {{ fg: {}, bg: {}, underline_color: {}, effects: {} }}", optional_color_debug(style.fg),
                     optional_color_debug(style.bg), optional_color_debug(style.underline_color),
                     debug_form(style.effects));
}

std::string debug_form(const StyledSpan& span) {
  return fmt::format("StyledSpan {{ start: {}, len: {}, style: {} }}", span.start, span.len, debug_form(span.style));
}

}  // namespace styled_text
