#pragma once

// The sixteen basic terminal colours of a rendered image, and the built-in palettes.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quendle/svg/options/record_fields.hpp"
#include "styled_text/rgb.hpp"

namespace quendle::svg {

using styled_text::Rgb;

/// Eight colours; field i is ANSI colour i (normal) or 8 + i (intense).
struct TermColors {
  Rgb black;
  Rgb red;
  Rgb green;
  Rgb yellow;
  Rgb blue;
  Rgb magenta;
  Rgb cyan;
  Rgb white;

  /// The colours in declaration order, with their lower-case names.
  std::array<std::pair<std::string_view, Rgb>, 8> named() const;

  friend bool operator==(const TermColors&, const TermColors&) = default;
};

template <>
struct RecordFields<TermColors> {
  static constexpr std::string_view name = "TermColors";
  static constexpr void visit(auto&& f) {
    f(Field{"black", &TermColors::black, FieldRule::Required});
    f(Field{"red", &TermColors::red, FieldRule::Required});
    f(Field{"green", &TermColors::green, FieldRule::Required});
    f(Field{"yellow", &TermColors::yellow, FieldRule::Required});
    f(Field{"blue", &TermColors::blue, FieldRule::Required});
    f(Field{"magenta", &TermColors::magenta, FieldRule::Required});
    f(Field{"cyan", &TermColors::cyan, FieldRule::Required});
    f(Field{"white", &TermColors::white, FieldRule::Required});
  }
};

/// The built-in palettes, in this order; their text names are lower case ("dracula"). A value-initialised
/// one is the default, `Vantrel`: defaults elsewhere (the command line's `--palette`) are written as `{}`.
enum class NamedPalette { Dracula = 1, Powershell, Xterm, Ubuntu, Vantrel = 0 };

inline constexpr std::array<NamedPalette, 5> ALL_NAMED_PALETTES = {
    NamedPalette::Dracula, NamedPalette::Powershell, NamedPalette::Xterm, NamedPalette::Ubuntu, NamedPalette::Vantrel};

/// "dracula", "powershell", "xterm", "ubuntu", "vantrel".
std::string_view palette_name(NamedPalette palette);
/// The palette of an exact (lower-case) name.
std::optional<NamedPalette> named_palette_from_name(std::string_view name);

/// Normal colours (ANSI 0-7) and intense colours (ANSI 8-15).
struct Palette {
  TermColors colors;
  TermColors intense_colors;

  /// The `vantrel` palette.
  Palette();
  Palette(TermColors colors, TermColors intense_colors) : colors(colors), intense_colors(intense_colors) {}

  static Palette from_named(NamedPalette palette);

  friend bool operator==(const Palette&, const Palette&) = default;
};

template <>
struct RecordFields<Palette> {
  static constexpr std::string_view name = "Palette";
  static constexpr void visit(auto&& f) {
    f(Field{"colors", &Palette::colors, FieldRule::Required});
    f(Field{"intense_colors", &Palette::intense_colors, FieldRule::Required});
  }
};

std::string debug_form(NamedPalette palette);  // "Dracula"
std::string debug_form(const TermColors& colors);
std::string debug_form(const Palette& palette);

}  // namespace quendle::svg
