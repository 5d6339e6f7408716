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
#include <optional>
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

// The markup html_span writes around a styled span's text.
struct HtmlMarkup {
  std::string start;       // the span's start tag, and the inner one of dimmed or blinking text
  std::string_view end;    // the end tags
};

void make_html_markup(const SpanRecord& r, HtmlMarkup& out) {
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
  std::string& tag = out.start;
  tag.assign("<span");
  append_class_attribute(tag, classes);
  if (fg.kind == Colour::Hex) {
    tag += " style=\"color: ";
    tag += fg.hex;
    tag += ';';
    if (bg.kind == Colour::Hex) {
      tag += " background: ";
      tag += bg.hex;
      tag += ';';
    }
    tag += '"';
  } else if (bg.kind == Colour::Hex) {
    tag += " style=\"background: ";
    tag += bg.hex;
    tag += ";\"";
  }
  tag += '>';
  // Dimmed and blinking text gets an inner span, which the style sheet fades.
  const bool inner = r.flags & (DIMMED | BLINK);
  if (inner) tag += "<span>";
  out.end = inner ? "</span></span>" : "</span>";
}

// Markup by style: long outputs repeat a few styles over and over.
template <class Markup>
class MarkupCache {
 public:
  // The markup of the record's style, made by `make` when it is not cached.
  template <class Make>
  const Markup& get(const SpanRecord& r, Make&& make) {
    const std::optional<std::uint64_t> key = style_key(r);
    if (!key) {
      make(r, scratch_);
      return scratch_;
    }
    Entry& e = entries_[(*key * 0x9E3779B97F4A7C15ull) >> (64 - BITS)];
    if (!e.used || e.key != *key) {
      make(r, e.markup);
      e.key = *key;
      e.used = true;
    }
    return e.markup;
  }

 private:
  static constexpr unsigned BITS = 8;
  struct Entry {
    std::uint64_t key = 0;
    bool used = false;
    Markup markup;
  };

  // 28 bits: the kind, and the index or the digits (and whether there are three or six).
  static std::optional<std::uint64_t> colour_key(const Colour& c) {
    switch (c.kind) {
      case Colour::None: return 0;
      case Colour::Index:
        if (c.index >= (1u << 24)) return std::nullopt;
        return (std::uint64_t{1} << 26) | c.index;
      case Colour::Hex: {
        std::uint64_t digits = 0;
        bool upper = false;
        for (const char ch : c.hex.substr(1)) {
          // Upper-case digits are written as given, so they make a style of their own.
          upper = upper || (ch >= 'A' && ch <= 'F');
          const unsigned d = ch <= '9' ? unsigned(ch - '0') : unsigned((ch | 0x20) - 'a' + 10);
          digits = digits * 16 + d;
        }
        return (std::uint64_t{2} << 26) | (std::uint64_t{upper} << 25) | (std::uint64_t{c.hex.size() == 4} << 24) |
               digits;
      }
    }
    return std::nullopt;
  }
  static std::optional<std::uint64_t> style_key(const SpanRecord& r) {
    const auto fg = colour_key(r.fg);
    const auto bg = colour_key(r.bg);
    if (!fg || !bg) return std::nullopt;
    return r.flags | (*fg << 8) | (*bg << 36);
  }

  std::array<Entry, std::size_t{1} << BITS> entries_;
  Markup scratch_;
};

thread_local MarkupCache<HtmlMarkup> html_markup;

// html_span into `out`, the text escaped by the registry's escaping.
void append_html_span(handlebars::PartialCall& call, const SpanRecord& r, std::string& out) {
  if (r.members <= 1) {
    call.append_escaped(out, r.text);
    return;
  }
  const HtmlMarkup& m = html_markup.get(r, make_html_markup);
  out += m.start;
  call.append_escaped(out, r.text);
  out += m.end;
}

bool html_span(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  buffer.clear();
  append_html_span(call, r, buffer);
  call.write(buffer);
  return true;
}

// The default template's output_line: the line's spans, and the mark of a hard break.
bool output_line(handlebars::PartialCall& call) {
  if (tracing_calls()) return false;
  const json::Value& line = call.context();
  if (!line.is_object()) return false;
  json::Value spans;
  bool hard_break = false;
  for (std::size_t i = 0, n = line.size(); i < n; ++i) {
    const json::Member m = line.member(i);
    if (m.key == "spans") {
      if (!m.value.is_array()) return false;
      spans = m.value;
    } else if (m.key == "br") {
      if (!m.value.is_string()) return false;
      hard_break = !m.value.as_string().empty();
    }
  }
  buffer.clear();
  for (std::size_t i = 0, n = spans.size(); i < n; ++i) {
    SpanRecord r;
    if (!read_record(spans[i], r)) return false;
    append_html_span(call, r, buffer);
  }
  if (hard_break) buffer += "<b class=\"hard-br\"></b>";
  call.write(buffer);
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

void register_native_partials(handlebars::Registry& registry, EmbeddedMain main) {
  using Name = handlebars::Registry::PartialName;
  const std::array<Name, 1> classes_partial = {Name{"_helpers", "common_span_classes"}};
  registry.set_native_partial({"_helpers", "html_span"}, classes_partial, html_span);
  registry.set_native_partial({"_helpers", "svg_tspan_attrs"}, classes_partial, svg_tspan_attrs);
  if (main == EmbeddedMain::Default) {
    const std::array<Name, 2> span_partials = {Name{"_helpers", "html_span"}, Name{"_helpers", "common_span_classes"}};
    registry.set_native_partial({"main", "output_line"}, span_partials, output_line);
  }
  if (main == EmbeddedMain::Pure) registry.set_native_partial({"main", "svg_bg_tspan_attrs"}, {}, svg_bg_tspan_attrs);
}

}  // namespace quendle::svg
