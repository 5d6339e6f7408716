#pragma once

// The span records of the template data as the native partials read them, and the SVG markup the
// embedded span partials make of them (see native_partials.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.hpp>

namespace quendle::svg::detail {

enum SpanFlag : unsigned {
  BOLD = 1u << 0,
  ITALIC = 1u << 1,
  UNDERLINE = 1u << 2,
  STRIKETHROUGH = 1u << 3,
  DIMMED = 1u << 4,
  BLINK = 1u << 5,
  CONCEALED = 1u << 6,
  INVERTED = 1u << 7,
};

/// A colour of a record: none, a palette index, or a "#rgb"/"#rrggbb" text (nothing in it needs
/// escaping or trimming).
struct Colour {
  enum Kind : std::uint8_t { None, Index, Hex } kind = None;
  std::uint64_t index = 0;
  std::string_view hex;
};

/// A span record: an object of true or false flags, `fg` and `bg` as colours and a string `text`.
struct SpanRecord {
  unsigned flags = 0;
  Colour fg;
  Colour bg;
  std::string_view text;
  std::size_t members = 0;
};

/// Reads a record the native renderings take; false for any other context (it goes to the
/// partial's body).
bool read_record(const json::Value& context, SpanRecord& out);

/// Whether a span's text holds a tab (spans are short: a loop of its own beats a call).
inline bool holds_tab(std::string_view text) {
  for (const char c : text) {
    if (c == '\t') return true;
  }
  return false;
}

/// Whether the helpers trace their calls: the bodies' "call" spans are part of what a rendering
/// shows then, so the native renderings step aside.
bool tracing_calls();

void append_number(std::string& out, std::uint64_t n);

/// common_span_classes, with the colours as the caller passes them: each class after a space.
void append_common_classes(std::string& out, unsigned flags, const Colour& fg, const Colour& bg);

/// ` class="..."` from a class list whose every entry follows a space (the bodies trim the list).
void append_class_attribute(std::string& out, std::string_view classes);

/// What svg_tspan_attrs writes for the record (of "_helpers").
void append_tspan_attrs(std::string& out, const SpanRecord& r);

/// What the pure-SVG template's svg_bg_tspan_attrs writes for the record.
void append_bg_tspan_attrs(std::string& out, const SpanRecord& r);

}  // namespace quendle::svg::detail
