#pragma once

// The images' style vocabulary: how a text style is spelt in the span records of the template data,
// in the classes and style properties that both embedded images write, and what the snapshot reader
// takes back from them. Every writer (the template data and its JSON forms, the native partials) and
// the reader spell these names from here; the vocabulary test holds the template texts to the same
// table.
//
// A style reaches the markup as a `SpanStyle`: made from a `TextStyle` (or a span record of the data),
// or read from a record of the JSON value that a template hands to a partial.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quendle/svg/data/data.hpp"
#include "styled_text/color_spec.hpp"
#include "styled_text/effect_flags.hpp"
#include "styled_text/rgb.hpp"
#include "styled_text/text_style.hpp"

namespace quendle::svg::vocabulary {

/// One effect of a span, a bit of `SpanStyle::flags`. The bits are those of `EffectFlags`, closed up.
enum Flag : std::uint8_t {
  BOLD = 1u << 0,
  DIMMED = 1u << 1,
  ITALIC = 1u << 2,
  UNDERLINE = 1u << 3,
  BLINK = 1u << 4,
  INVERTED = 1u << 5,
  CONCEALED = 1u << 6,
  STRIKETHROUGH = 1u << 7,
};

/// One effect in each of its forms.
struct Effect {
  Flag flag;
  styled_text::EffectFlags effect;
  /// The span record's field and its key in the JSON forms.
  bool SerializedSpan::*field;
  std::string_view key;
  /// The class both images write and the reader reads back.
  std::string_view css_class;
};

/// The effects in the order of a span record's fields.
inline constexpr std::array<Effect, 8> EFFECTS = {{
    {BOLD, styled_text::EffectFlags::BOLD, &SerializedSpan::bold, "bold", "bold"},
    {ITALIC, styled_text::EffectFlags::ITALIC, &SerializedSpan::italic, "italic", "italic"},
    {UNDERLINE, styled_text::EffectFlags::UNDERLINE, &SerializedSpan::underline, "underline", "underline"},
    {DIMMED, styled_text::EffectFlags::DIMMED, &SerializedSpan::dimmed, "dimmed", "dimmed"},
    {STRIKETHROUGH, styled_text::EffectFlags::STRIKETHROUGH, &SerializedSpan::strikethrough, "strikethrough", "strike"},
    {INVERTED, styled_text::EffectFlags::INVERT, &SerializedSpan::inverted, "inverted", "inv"},
    {BLINK, styled_text::EffectFlags::BLINK, &SerializedSpan::blink, "blink", "blink"},
    {CONCEALED, styled_text::EffectFlags::HIDDEN, &SerializedSpan::concealed, "concealed", "concealed"},
}};

/// Calls `f` with each effect in turn, in the order of EFFECTS (unrolled: writers call it for every
/// span).
template <class F, std::size_t... I>
constexpr void for_each_effect(F&& f, std::index_sequence<I...>) {
  (f(EFFECTS[I]), ...);
}
template <class F>
constexpr void for_each_effect(F&& f) {
  for_each_effect(f, std::make_index_sequence<EFFECTS.size()>{});
}

/// The order in which the images write the effects' classes.
inline constexpr std::array<Flag, 8> CLASS_ORDER = {BOLD,   ITALIC, UNDERLINE, STRIKETHROUGH,
                                                    DIMMED, BLINK,  CONCEALED, INVERTED};

/// The class of an effect.
constexpr std::string_view class_of(Flag flag) noexcept {
  for (const Effect& e : EFFECTS) {
    if (e.flag == flag) return e.css_class;
  }
  return {};
}

/// The flags of a style's effects (effects that no image shows are left out).
constexpr std::uint8_t flags_of(styled_text::EffectFlags effects) noexcept {
  const unsigned bits = effects.bits();
  return static_cast<std::uint8_t>((bits & 0x0Fu) | ((bits >> 4) & 0xF0u));
}

/// The other keys of a span record.
inline constexpr std::string_view FG_KEY = "fg";
inline constexpr std::string_view BG_KEY = "bg";
inline constexpr std::string_view TEXT_KEY = "text";

/// Classes of a span besides its effects'. A palette colour is a prefix and the index ("fg1",
/// "bg12"); the pure image's text carries an RGB background as the prefix and its text too
/// ("bg#a757ff"). An inverted span without a foreground (background) carries FG_NONE (BG_NONE), and
/// a dimmed one with a background DIMMED_BG, which the style sheets paint.
inline constexpr std::string_view FG_PREFIX = "fg";
inline constexpr std::string_view BG_PREFIX = "bg";
inline constexpr std::string_view FG_NONE = "fg-none";
inline constexpr std::string_view BG_NONE = "bg-none";
inline constexpr std::string_view DIMMED_BG = "dimmed-bg";

/// The style properties of a span's RGB colours: the default image's foreground and background, the
/// pure image's text and background fill, and the outline of its backgrounds.
inline constexpr std::string_view COLOR_PROPERTY = "color";
inline constexpr std::string_view BACKGROUND_PROPERTY = "background";
inline constexpr std::string_view FILL_PROPERTY = "fill";
inline constexpr std::string_view STROKE_PROPERTY = "stroke";

/// Read back as a background too (the images write BACKGROUND_PROPERTY).
inline constexpr std::string_view BACKGROUND_COLOR_PROPERTY = "background-color";

/// What a style property gives the reader: COLOR_PROPERTY and FILL_PROPERTY the foreground,
/// BACKGROUND_PROPERTY and BACKGROUND_COLOR_PROPERTY the background; anything else nothing.
enum class ColorProperty : std::uint8_t { Other, Foreground, Background };
ColorProperty color_property(std::string_view name) noexcept;

/// The classes of the blocks the reader finds the transcript by (the first token of a class value,
/// but INPUT_HIDDEN, which may stand anywhere in an input block's classes), and of the elements
/// inside a block that are no text of it: a hard line break and the default image's line numbers.
inline constexpr std::string_view CONTAINER = "container";
inline constexpr std::string_view INPUT = "input";
inline constexpr std::string_view INPUT_HIDDEN = "input-hidden";
inline constexpr std::string_view PROMPT = "prompt";
inline constexpr std::string_view OUTPUT = "output";
inline constexpr std::string_view HARD_BREAK = "hard-br";
inline constexpr std::string_view LINE_NUMBERS = "line-numbers";
/// What images of earlier versions wrote for the container (the default image's class value),
/// an input block and an output block; the reader still takes them.
inline constexpr std::string_view OLD_CONTAINER = "viewport";
inline constexpr std::string_view OLD_INPUT = "user-input";
inline constexpr std::string_view OLD_OUTPUT = "term-output";

/// The classes the images write for their layout alone, which the reader passes over.
inline constexpr std::array<std::string_view, 8> LAYOUT_CLASSES = {
    "input-failure", "input-failure-hl", "input-bg", "output-bg", "output-sep", "line", "cont", "scrollbar"};

/// A colour of a span as the images write it: a palette index is a class ("fg4"), a hexadecimal
/// colour a style property ("color: #a757ff"). An RGB colour of a style is written as
/// `format_hex_color` writes it; the text of a span record that a template hands over is written as
/// given.
struct Color {
  enum Kind : std::uint8_t { None, Index, Rgb, Hex };
  Kind kind = None;
  /// Index: the palette index; Rgb: the colour as 0xRRGGBB.
  std::uint64_t value = 0;
  /// Hex: "#" and three or six hexadecimal digits (borrowed).
  std::string_view text = {};

  static constexpr Color index(std::uint64_t n) noexcept { return {Index, n, {}}; }
  static constexpr Color rgb(styled_text::Rgb c) noexcept {
    return {Rgb, (std::uint64_t{c.r} << 16) | (std::uint64_t{c.g} << 8) | c.b, {}};
  }
  static constexpr Color hex(std::string_view text) noexcept { return {Hex, 0, text}; }

  constexpr bool is_none() const noexcept { return kind == None; }
  constexpr bool is_index() const noexcept { return kind == Index; }
  /// Written as a hexadecimal colour.
  constexpr bool is_hex() const noexcept { return kind == Rgb || kind == Hex; }
  /// The colour of an Rgb one.
  constexpr styled_text::Rgb as_rgb() const noexcept {
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
  }
};

/// The colour of a style (basic and palette colours are both palette indices).
constexpr Color color_of(const std::optional<styled_text::ColorSpec>& color) noexcept {
  if (!color) return {};
  switch (color->kind()) {
    case styled_text::ColorSpec::Kind::Ansi: return Color::index(*color->as_ansi());
    case styled_text::ColorSpec::Kind::Indexed: return Color::index(*color->as_indexed());
    case styled_text::ColorSpec::Kind::Rgb: break;
  }
  return Color::rgb(*color->as_rgb());
}

/// The colour of a span record of the data.
constexpr Color color_of(const std::optional<SpanColor>& color) noexcept {
  if (!color) return {};
  if (const auto* index = std::get_if<std::uint8_t>(&*color)) return Color::index(*index);
  return Color::rgb(*std::get_if<styled_text::Rgb>(&*color));
}

/// Appends the hexadecimal text of a colour that is_hex.
void append_hex(std::string& out, const Color& color);

/// A span's style as the images write it.
struct SpanStyle {
  std::uint8_t flags = 0;
  /// Whether the span is written as styled (with a span element, or the pure image's attributes):
  /// it has an effect or a colour, or, for a record that a template hands over, any key besides its
  /// text (a false flag counts).
  bool styled = false;
  Color fg;
  Color bg;

  constexpr bool has(Flag flag) const noexcept { return (flags & flag) != 0; }
};

constexpr SpanStyle span_style(const styled_text::TextStyle& style) noexcept {
  SpanStyle out;
  out.flags = flags_of(style.effects);
  out.styled = out.flags != 0 || style.fg || style.bg;
  out.fg = color_of(style.fg);
  out.bg = color_of(style.bg);
  return out;
}

/// Whether a span's style, as the images see it or as its record of the data holds it, has an
/// effect; and its colours.
constexpr bool has_effect(const SpanStyle& style, const Effect& e) noexcept { return style.has(e.flag); }
constexpr bool has_effect(const SerializedSpan& span, const Effect& e) noexcept { return span.*e.field; }
constexpr const Color& fg_color(const SpanStyle& style) noexcept { return style.fg; }
constexpr const Color& bg_color(const SpanStyle& style) noexcept { return style.bg; }
constexpr Color fg_color(const SerializedSpan& span) noexcept { return color_of(span.fg); }
constexpr Color bg_color(const SerializedSpan& span) noexcept { return color_of(span.bg); }

constexpr SpanStyle span_style(const SerializedSpan& span) noexcept {
  SpanStyle out;
  for_each_effect([&](const Effect& e) {
    if (has_effect(span, e)) out.flags |= e.flag;
  });
  out.styled = out.flags != 0 || span.fg || span.bg;
  out.fg = fg_color(span);
  out.bg = bg_color(span);
  return out;
}

/// The key of a style that a key cannot hold (a palette index past 24 bits): no style's key is it.
inline constexpr std::uint64_t NO_KEY = ~std::uint64_t{0};

// The part of a style's key that is a colour, 28 bits: its kind, then the index, the colour, or a
// record's digits (and whether any is upper case and whether there are three: such a text is
// written as given, so it is a colour of its own). Three digits fill 12 bits of the 24, so no key
// has every bit set.
inline constexpr std::uint64_t INDEX_KEY = std::uint64_t{1} << 26;
inline constexpr std::uint64_t RGB_KEY = std::uint64_t{2} << 26;
std::uint64_t hex_key(std::string_view text) noexcept;

constexpr std::uint64_t color_key(const Color& c) noexcept {
  switch (c.kind) {
    case Color::None: return 0;
    case Color::Index: return c.value < (1u << 24) ? INDEX_KEY | c.value : NO_KEY;
    case Color::Rgb: return RGB_KEY | c.value;
    case Color::Hex: return hex_key(c.text);
  }
  return NO_KEY;
}

constexpr std::uint64_t color_key(const std::optional<styled_text::ColorSpec>& c) noexcept {
  if (!c) return 0;
  switch (c->kind()) {
    case styled_text::ColorSpec::Kind::Ansi: return INDEX_KEY | *c->as_ansi();
    case styled_text::ColorSpec::Kind::Indexed: return INDEX_KEY | *c->as_indexed();
    case styled_text::ColorSpec::Kind::Rgb: break;
  }
  const styled_text::Rgb rgb = *c->as_rgb();
  return RGB_KEY | (std::uint64_t{rgb.r} << 16) | (std::uint64_t{rgb.g} << 8) | rgb.b;
}

/// A number that is the same for two styles exactly when the images write them the same, for
/// caches of what is made of a style; NO_KEY for the few styles it cannot hold. `styled` is left
/// out: an unstyled span is written as its bare text.
constexpr std::uint64_t style_key(const SpanStyle& style) noexcept {
  const std::uint64_t fg = color_key(style.fg);
  const std::uint64_t bg = color_key(style.bg);
  if (fg == NO_KEY || bg == NO_KEY) return NO_KEY;
  return std::uint64_t{style.flags} | (fg << 8) | (bg << 36);
}

/// The same number for a span record of the data, and for a style straight from it.
constexpr std::uint64_t style_key(const SerializedSpan& span) noexcept { return style_key(span_style(span)); }
constexpr std::uint64_t style_key(const styled_text::TextStyle& style) noexcept {
  return std::uint64_t{flags_of(style.effects)} | (color_key(style.fg) << 8) | (color_key(style.bg) << 36);
}

/// What one class token of a styled element says of its style: an effect's class, FG_PREFIX or
/// BG_PREFIX and a basic colour written as the images write it ("0" to "15": "fg01" and "fg16" say
/// nothing), or BG_PREFIX and a hexadecimal colour. Other tokens say nothing.
void read_class(std::string_view token, styled_text::TextStyle& style);

}  // namespace quendle::svg::vocabulary
