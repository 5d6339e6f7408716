#pragma once
// A terminal text style: what its SGR start sequence sets, and the reset after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// A foreground colour: one of the 16 basic colours (0-7 normal, 8-15 bright) or an index of the
// 256-colour palette.
struct TermColor {
  enum class Kind : std::uint8_t { Basic, Indexed };
  Kind kind = Kind::Basic;
  std::uint8_t index = 0;

  // `index` is taken modulo 16.
  static constexpr TermColor basic(std::uint8_t index) { return {Kind::Basic, static_cast<std::uint8_t>(index % 16)}; }
  static constexpr TermColor indexed(std::uint8_t index) { return {Kind::Indexed, index}; }

  friend bool operator==(const TermColor&, const TermColor&) = default;
};

// A style for a piece of text. Its start sequence sets bold (1), underline (4) and the foreground
// colour (30-37, 90-97 or 38;5;N), in this order, in one SGR sequence; the default style has none.
struct TermStyle {
  std::optional<TermColor> fg = std::nullopt;
  bool bold = false;
  bool underline = false;

  // "\x1b[1;31m" for bold red; empty for the default style.
  std::string start() const;
  // The SGR reset, "\x1b[0m".
  static constexpr std::string_view reset() { return "\x1b[0m"; }

  friend bool operator==(const TermStyle&, const TermStyle&) = default;
};

}  // namespace console
