// The partials that every styled span goes through (`html_span`, `svg_tspan_attrs` of "_helpers",
// `svg_bg_tspan_attrs` of the pure-SVG template) are the bulk of rendering a long output: in the
// engine each costs a scope, a few sets, a nested partial and a dozen conditionals. Here they are
// computed directly, writing byte for byte what their bodies write.
//
// They take only the span records the template data makes: an object of true or false flags, `fg`
// and `bg` as a palette index or a "#rgb"/"#rrggbb" colour, and a string `text`. Any other context
// goes to the partial's body, and so does every call while the helpers trace their calls (the
// body's "call" spans are part of what a rendering shows then). The engine uses them only for the
// embedded definitions themselves, never for a template's own partial of the same name.

#include "svg/native_partials.hpp"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include <json/value.hpp>
#include <tracing/tracing.hpp>

namespace quendle::svg {
namespace {

enum Flag : unsigned {
  BOLD = 1u << 0,
  ITALIC = 1u << 1,
  UNDERLINE = 1u << 2,
  STRIKETHROUGH = 1u << 3,
  DIMMED = 1u << 4,
  BLINK = 1u << 5,
  CONCEALED = 1u << 6,
  INVERTED = 1u << 7,
};

struct Colour {
  enum Kind : std::uint8_t { None, Index, Hex } kind = None;
  std::uint64_t index = 0;
  std::string_view hex;  // "#rgb" or "#rrggbb": nothing in it is escaped or trimmed
};

struct SpanRecord {
  unsigned flags = 0;
  Colour fg;
  Colour bg;
  std::string_view text;
  std::size_t members = 0;
};

bool is_hex_colour(std::string_view s) {
  if ((s.size() != 4 && s.size() != 7) || s[0] != '#') return false;
  for (const char c : s.substr(1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool read_colour(const json::Value& v, Colour& out) {
  if (v.is_unsigned()) {
    out = Colour{Colour::Index, v.as_unsigned(), {}};
    return true;
  }
  if (v.is_string() && is_hex_colour(v.as_string())) {
    out = Colour{Colour::Hex, 0, v.as_string()};
    return true;
  }
  return false;
}

bool read_flag(const json::Value& v, unsigned flag, unsigned& flags) {
  if (!v.is_bool()) return false;
  if (v.as_bool()) flags |= flag;
  return true;
}

// The record, when the context is one these renderings take.
bool read_record(const json::Value& context, SpanRecord& out) {
  if (!context.is_object()) return false;
  const std::size_t n = context.size();
  bool has_text = false;
  for (std::size_t i = 0; i < n; ++i) {
    const json::Member m = context.member(i);
    const std::string_view k = m.key;
    bool ok = false;
    switch (k.size()) {
      case 2:
        if (k == "fg") ok = read_colour(m.value, out.fg);
        if (k == "bg") ok = read_colour(m.value, out.bg);
        break;
      case 4:
        if (k == "bold") ok = read_flag(m.value, BOLD, out.flags);
        if (k == "text" && m.value.is_string()) {
          out.text = m.value.as_string();
          ok = has_text = true;
        }
        break;
      case 5: ok = k == "blink" && read_flag(m.value, BLINK, out.flags); break;
      case 6:
        if (k == "dimmed") ok = read_flag(m.value, DIMMED, out.flags);
        if (k == "italic") ok = read_flag(m.value, ITALIC, out.flags);
        break;
      case 8: ok = k == "inverted" && read_flag(m.value, INVERTED, out.flags); break;
      case 9:
        if (k == "underline") ok = read_flag(m.value, UNDERLINE, out.flags);
        if (k == "concealed") ok = read_flag(m.value, CONCEALED, out.flags);
        break;
      case 13: ok = k == "strikethrough" && read_flag(m.value, STRIKETHROUGH, out.flags); break;
      default: break;
    }
    if (!ok) return false;
  }
  // Without a text the body fails in strict mode; it reports that.
  out.members = n;
  return has_text;
}

bool tracing_calls() { return tracing::enabled(tracing::Level::Trace, "quendle::svg"); }

void append_number(std::string& out, std::uint64_t n) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append_colour_text(std::string& out, const Colour& c) {
  if (c.kind == Colour::Index) {
    append_number(out, c.index);
  } else {
    out += c.hex;
  }
}

// common_span_classes, with the colours as the caller passes them.
void append_common_classes(std::string& out, unsigned flags, const Colour& fg, const Colour& bg) {
  if (flags & BOLD) out += " bold";
  if (flags & ITALIC) out += " italic";
  if (flags & UNDERLINE) out += " underline";
  if (flags & STRIKETHROUGH) out += " strike";
  if (flags & DIMMED) out += " dimmed";
  if (flags & BLINK) out += " blink";
  if (flags & CONCEALED) out += " concealed";
  if (flags & INVERTED) {
    out += " inv";
    if (fg.kind == Colour::None) out += " fg-none";
    if (bg.kind == Colour::None) out += " bg-none";
  }
}

// ` class="..."` from a class list whose every entry follows a space (the body trims the list).
void append_class_attribute(std::string& out, std::string_view classes) {
  if (classes.empty()) return;
  out += " class=\"";
  out += classes.substr(1);
  out += '"';
}

thread_local std::string buffer;
thread_local std::string classes;

bool html_span(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  if (r.members <= 1) {
    call.write_escaped(r.text);
    return true;
  }
  const bool inverted = r.flags & INVERTED;
  const Colour& fg = inverted ? r.bg : r.fg;
  const Colour& bg = inverted ? r.fg : r.bg;
  classes.clear();
  append_common_classes(classes, r.flags, fg, bg);
  if ((r.flags & DIMMED) && bg.kind != Colour::None) classes += " dimmed-bg";
  if (fg.kind == Colour::Index) {
    classes += " fg";
    append_number(classes, fg.index);
  }
  if (bg.kind == Colour::Index) {
    classes += " bg";
    append_number(classes, bg.index);
  }
  buffer.assign("<span");
  append_class_attribute(buffer, classes);
  if (fg.kind == Colour::Hex) {
    buffer += " style=\"color: ";
    buffer += fg.hex;
    buffer += ';';
    if (bg.kind == Colour::Hex) {
      buffer += " background: ";
      buffer += bg.hex;
      buffer += ';';
    }
    buffer += '"';
  } else if (bg.kind == Colour::Hex) {
    buffer += " style=\"background: ";
    buffer += bg.hex;
    buffer += ";\"";
  }
  buffer += '>';
  // Dimmed and blinking text gets an inner span, which the style sheet fades.
  const bool inner = r.flags & (DIMMED | BLINK);
  if (inner) buffer += "<span>";
  call.write(buffer);
  call.write_escaped(r.text);
  call.write(inner ? "</span></span>" : "</span>");
  return true;
}

bool svg_tspan_attrs(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  if (r.members <= 1) return true;
  const bool inverted = r.flags & INVERTED;
  const Colour& fg = inverted ? r.bg : r.fg;
  const Colour& bg = inverted ? r.fg : r.bg;
  classes.clear();
  append_common_classes(classes, r.flags, fg, bg);
  if (fg.kind == Colour::Index) {
    classes += " fg";
    append_number(classes, fg.index);
  }
  // The background is a class too, whatever its kind, so that it can be read back from the text.
  if (bg.kind != Colour::None) {
    classes += " bg";
    append_colour_text(classes, bg);
  }
  buffer.clear();
  append_class_attribute(buffer, classes);
  if (fg.kind == Colour::Hex) {
    buffer += " style=\"fill: ";
    buffer += fg.hex;
    buffer += ";\"";
  }
  call.write(buffer);
  return true;
}

bool svg_bg_tspan_attrs(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  // An inverted run shows its foreground colour (white when it has none) as background.
  Colour bg = r.bg;
  if (r.flags & INVERTED) bg = r.fg.kind == Colour::None ? Colour{Colour::Index, 7, {}} : r.fg;
  classes.clear();
  if (r.flags & DIMMED) classes += " dimmed";
  if (r.flags & BLINK) classes += " blink";
  if (bg.kind == Colour::Index) {
    classes += " fg";
    append_number(classes, bg.index);
  }
  buffer.clear();
  append_class_attribute(buffer, classes);
  if (bg.kind == Colour::Hex) {
    buffer += " style=\"fill: ";
    buffer += bg.hex;
    buffer += "; stroke: ";
    buffer += bg.hex;
    buffer += ";\"";
  }
  call.write(buffer);
  return true;
}

}  // namespace

void register_native_partials(handlebars::Registry& registry, bool pure_main) {
  constexpr std::array<std::string_view, 1> classes_partial = {"common_span_classes"};
  registry.set_native_partial("_helpers", "html_span", classes_partial, html_span);
  registry.set_native_partial("_helpers", "svg_tspan_attrs", classes_partial, svg_tspan_attrs);
  if (pure_main) registry.set_native_partial("main", "svg_bg_tspan_attrs", {}, svg_bg_tspan_attrs);
}

}  // namespace quendle::svg
