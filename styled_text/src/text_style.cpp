/*
 * Gives a style two text forms: the words that rich markup uses and a debug form of its four
 * fields. An underline colour shows only in the debug form.
 */
#include "styled_text/text_style.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace styled_text {

namespace {

std::string optional_color_debug(const std::optional<ColorSpec>& color) {
  return color ? fmt::format("Some({})", debug_form(*color)) : std::string{"None"};
}

}  // namespace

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
    // Effect bits outside the table add no word, and a style without effects or colours gives an
    // empty list.
    if (effects.contains(flag)) tokens.emplace_back(word);
  }
  if (fg) tokens.push_back(fg->rich_token());
  if (bg) {
    // "on" marks the next word as the background, so a style with only a blue background gives
    // "on", "blue".
    tokens.emplace_back("on");
    tokens.push_back(bg->rich_token());
  }
  return tokens;
}

std::string debug_form(const TextStyle& style) {
  // An unset colour prints as None, and doubled braces come out as single ones.
  return fmt::format("TextStyle {{ fg: {}, bg: {}, underline_color: {}, effects: {} }}", optional_color_debug(style.fg),
                     optional_color_debug(style.bg), optional_color_debug(style.underline_color),
                     debug_form(style.effects));
}

}  // namespace styled_text
