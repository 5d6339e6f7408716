#pragma once

#include <optional>
#include <string>
#include <vector>

#include "styled_text/color_spec.hpp"
#include "styled_text/effect_flags.hpp"

namespace styled_text {

// The style of a run of text. The default is the plain style: no colours, no effects.
struct TextStyle {
  std::optional<ColorSpec> fg = std::nullopt;
  std::optional<ColorSpec> bg = std::nullopt;
  // Nothing in this system sets it; the ANSI writer writes it when present.
  std::optional<ColorSpec> underline_color = std::nullopt;
  EffectFlags effects = {};

  constexpr bool is_plain() const noexcept { return !fg && !bg && !underline_color && effects.is_empty(); }

  // Words of the rich-markup form: effects, the foreground, then "on" and the background.
  // The plain style has none (the writer puts "/" in their place).
  std::vector<std::string> rich_tokens() const;

  friend constexpr bool operator==(const TextStyle&, const TextStyle&) = default;
};

// "TextStyle { fg: Some(Ansi(1)), bg: None, underline_color: None, effects: EffectFlags(BOLD) }"
std::string debug_form(const TextStyle& style);

}  // namespace styled_text
