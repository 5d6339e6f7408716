/*
 * Keeps the built-in palettes in one constant table and looks them up by enumerator or by name. A
 * row holds both identifiers and two sets of eight colours, from which `Palette::from_named`
 * builds a palette. The debug forms of the colour records come from their field tables.
 */
#include "quendle/svg/options/palette.hpp"

#include "svg/options/debug_fields.hpp"

namespace quendle::svg {
namespace {

// Each cast keeps the low eight bits: 0xea51b2 shifted by 16 gives 0xea, shifted by 8 gives 0xea51
// and so 0x51, and unshifted gives 0xb2.
constexpr Rgb hex(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The arguments fill `TermColors` by position and share one type, so two swapped colours would
// still compile.
constexpr TermColors colors(std::uint32_t black, std::uint32_t red, std::uint32_t green, std::uint32_t yellow,
                            std::uint32_t blue, std::uint32_t magenta, std::uint32_t cyan, std::uint32_t white) {
  return TermColors{hex(black), hex(red), hex(green), hex(yellow), hex(blue), hex(magenta), hex(cyan), hex(white)};
}

// Both lookups return the first match, so an id or a name must not occur in two rows.
struct PaletteData {
  NamedPalette id;
  std::string_view name;
  TermColors normal;
  TermColors intense;
};

// The values stand as the palettes' authors chose them, odd ones included (dracula's intense
// entries that repeat or darken normal ones, ubuntu's black of 010101).
constexpr PaletteData PALETTES[] = {
    {NamedPalette::Dracula, "dracula",
     colors(0x282936, 0xea51b2, 0xebff87, 0x00f769, 0x62d6e8, 0xb45bcf, 0xa1efe4, 0xe9e9f4),
     colors(0x626483, 0xb45bcf, 0x3a3c4e, 0x4d4f68, 0x62d6e8, 0xf1f2f8, 0x00f769, 0xf7f7fb)},
    {NamedPalette::Powershell, "powershell",
     colors(0x0c0c0c, 0xc50f1f, 0x13a10e, 0xc19c00, 0x0037da, 0x881798, 0x3a96dd, 0xcccccc),
     colors(0x767676, 0xe74856, 0x16c60c, 0xf9f1a5, 0x3b78ff, 0xb4009e, 0x61d6d6, 0xf2f2f2)},
    {NamedPalette::Xterm, "xterm",
     colors(0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5),
     colors(0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff)},
    {NamedPalette::Ubuntu, "ubuntu",
     colors(0x010101, 0xde382b, 0x38b54a, 0xffc706, 0x006fb8, 0x762671, 0x2cb5e9, 0xcccccc),
     colors(0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff)},
    {NamedPalette::Vantrel, "vantrel",
     colors(0x1c1c1c, 0xff005b, 0xcee318, 0xffe755, 0x048ac7, 0x833c9f, 0x0ac1cd, 0xe5e5e5),
     colors(0x666666, 0xff00a0, 0xccff00, 0xff9f00, 0x48c6ff, 0xbe67e1, 0x63e7f0, 0xf3f3f3)},
};

const PaletteData& data(NamedPalette palette) {
  for (const auto& p : PALETTES) {
    if (p.id == palette) return p;
  }
  // An id without a row falls back to the Vantrel row by its index, which must follow that row if
  // the table is reordered.
  return PALETTES[4];
}

}  // namespace

// The array has eight slots filled in table order; a ninth field in the table would write past its
// end.
std::array<std::pair<std::string_view, Rgb>, 8> TermColors::named() const {
  std::array<std::pair<std::string_view, Rgb>, 8> named;
  std::size_t i = 0;
  for_each_field<TermColors>([&](const auto& field) { named[i++] = {field.key, this->*field.member}; });
  return named;
}

std::string_view palette_name(NamedPalette palette) { return data(palette).name; }

// The match is exact, case included: "dracula" is found, "Dracula" gives nothing.
std::optional<NamedPalette> named_palette_from_name(std::string_view name) {
  for (const auto& p : PALETTES) {
    if (p.name == name) return p.id;
  }
  return std::nullopt;
}

// The default is the same palette that `data` falls back to.
Palette::Palette() : Palette(from_named(NamedPalette::Vantrel)) {}

Palette Palette::from_named(NamedPalette palette) {
  const PaletteData& p = data(palette);
  return Palette(p.normal, p.intense);
}

std::string debug_form(NamedPalette palette) {
  switch (palette) {
    case NamedPalette::Dracula: return "Dracula";
    case NamedPalette::Powershell: return "Powershell";
    case NamedPalette::Xterm: return "Xterm";
    case NamedPalette::Ubuntu: return "Ubuntu";
    case NamedPalette::Vantrel: return "Vantrel";
  }
  return "Vantrel";
}

std::string debug_form(const TermColors& colors) { return debug_fields(colors).finish(); }
std::string debug_form(const Palette& palette) { return debug_fields(palette).finish(); }

}  // namespace quendle::svg
