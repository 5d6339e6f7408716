// Reading span records, and the markup of a span as the embedded partials write it.

#include "svg/template/span_markup.hpp"

#include <array>
#include <charconv>

#include <tracing/tracing.hpp>

namespace quendle::svg::detail {
namespace {

using namespace vocabulary;

bool is_hex_color(std::string_view s) {
  if ((s.size() != 4 && s.size() != 7) || s[0] != '#') return false;
  for (const char c : s.substr(1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool read_color(const json::Value& v, Color& out) {
  if (v.is_unsigned()) {
    out = Color::index(v.as_unsigned());
    return true;
  }
  if (v.is_string() && is_hex_color(v.as_string())) {
    out = Color::hex(v.as_string());
    return true;
  }
  return false;
}

// A class of a class list, after a space.
void add_class(std::string& classes, std::string_view name) {
  classes += ' ';
  classes += name;
}

void append_color_text(std::string& out, const Color& c) {
  if (c.is_index()) {
    append_number(out, c.value);
  } else {
    append_hex(out, c);
  }
}

// What a record's keys and flags say, the same for every object of a layout: long outputs have
// millions of records of a few layouts, so it is worked out once a layout.
struct RecordLayout {
  static constexpr std::size_t NONE = ~std::size_t{0};
  bool record = false;  // only known keys, with true or false flags
  std::uint8_t flags = 0;
  std::size_t text = NONE;  // the members' places
  std::size_t fg = NONE;
  std::size_t bg = NONE;
  std::size_t members = 0;
};

// A flag's key, with its value: false when the key is none or its value is not true or false.
bool read_flag(std::string_view key, const json::Value& v, std::uint8_t& flags) {
  for (const Effect& e : EFFECTS) {
    if (key != e.key) continue;
    if (!v.is_bool()) return false;
    if (v.as_bool()) flags |= e.flag;
    return true;
  }
  return false;
}

RecordLayout record_layout(const json::Value& context) {
  RecordLayout out;
  const std::size_t n = context.size();
  for (std::size_t i = 0; i < n; ++i) {
    const json::Member m = context.member(i);
    if (m.key == FG_KEY) {
      out.fg = i;
    } else if (m.key == BG_KEY) {
      out.bg = i;
    } else if (m.key == TEXT_KEY) {
      out.text = i;
    } else if (!read_flag(m.key, m.value, out.flags)) {
      return out;
    }
  }
  // Without a text the body fails in strict mode; it reports that.
  out.record = out.text != RecordLayout::NONE;
  out.members = n;
  return out;
}

// Layouts by their names, the last few seen.
class LayoutCache {
 public:
  const RecordLayout& get(const json::Value& context) {
    const json::Value::Layout id = context.layout();
    if (id.document == 0) {
      scratch_ = record_layout(context);
      return scratch_;
    }
    const std::uint64_t h = (id.document * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{id.shape} * 0xC2B2AE3D27D4EB4Full);
    Entry& e = entries_[h >> (64 - BITS)];
    if (!(e.id == id)) {
      e.layout = record_layout(context);
      e.id = id;
    }
    return e.layout;
  }

 private:
  static constexpr unsigned BITS = 6;
  struct Entry {
    json::Value::Layout id;  // zero: unused
    RecordLayout layout;
  };
  std::array<Entry, std::size_t{1} << BITS> entries_{};
  RecordLayout scratch_;
};

thread_local LayoutCache layouts;

}  // namespace

bool read_record(const json::Value& context, SpanRecord& out) {
  if (!context.is_object()) return false;
  // Flags are constants of a layout; the colours and the text are read from each record.
  const RecordLayout& layout = layouts.get(context);
  if (!layout.record) return false;
  SpanStyle& style = out.style;
  style.flags = layout.flags;
  style.styled = layout.members > 1;
  style.fg = {};
  style.bg = {};
  if (layout.fg != RecordLayout::NONE && !read_color(context.member(layout.fg).value, style.fg)) return false;
  if (layout.bg != RecordLayout::NONE && !read_color(context.member(layout.bg).value, style.bg)) return false;
  const json::Value text = context.member(layout.text).value;
  if (!text.is_string()) return false;
  out.text = text.as_string();
  return true;
}

bool tracing_calls() { return tracing::enabled(tracing::Level::Trace, "quendle::svg"); }

void append_number(std::string& out, std::uint64_t n) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append_common_classes(std::string& out, const SpanStyle& style, const Color& fg, const Color& bg) {
  for (const Flag flag : CLASS_ORDER) {
    if (style.has(flag)) add_class(out, class_of(flag));
  }
  if (style.has(INVERTED)) {
    if (fg.is_none()) add_class(out, FG_NONE);
    if (bg.is_none()) add_class(out, BG_NONE);
  }
}

void append_class_attribute(std::string& out, std::string_view classes) {
  if (classes.empty()) return;
  out += " class=\"";
  out += classes.substr(1);
  out += '"';
}

namespace {

// A palette colour's class, after a space: the prefix and the index.
void append_palette_class(std::string& out, std::string_view prefix, const Color& c) {
  add_class(out, prefix);
  append_number(out, c.value);
}

// A declaration of a style attribute: `name: colour;`.
void append_property(std::string& out, std::string_view name, const Color& c) {
  out += name;
  out += ": ";
  append_hex(out, c);
  out += ';';
}

thread_local std::string classes;

}  // namespace

void append_html_start(std::string& out, const SpanStyle& style) {
  const bool inverted = style.has(INVERTED);
  const Color& fg = inverted ? style.bg : style.fg;
  const Color& bg = inverted ? style.fg : style.bg;
  classes.clear();
  append_common_classes(classes, style, fg, bg);
  if (style.has(DIMMED) && !bg.is_none()) add_class(classes, DIMMED_BG);
  if (fg.is_index()) append_palette_class(classes, FG_PREFIX, fg);
  if (bg.is_index()) append_palette_class(classes, BG_PREFIX, bg);
  out += "<span";
  append_class_attribute(out, classes);
  if (fg.is_hex() || bg.is_hex()) {
    out += " style=\"";
    if (fg.is_hex()) append_property(out, COLOR_PROPERTY, fg);
    if (fg.is_hex() && bg.is_hex()) out += ' ';
    if (bg.is_hex()) append_property(out, BACKGROUND_PROPERTY, bg);
    out += '"';
  }
  out += '>';
  // Dimmed and blinking text gets an inner span, which the style sheet fades.
  if (style.flags & (DIMMED | BLINK)) out += "<span>";
}

std::string_view html_end(const SpanStyle& style) {
  return style.flags & (DIMMED | BLINK) ? "</span></span>" : "</span>";
}

void append_tspan_attrs(std::string& out, const SpanStyle& style) {
  if (!style.styled) return;
  const bool inverted = style.has(INVERTED);
  const Color& fg = inverted ? style.bg : style.fg;
  const Color& bg = inverted ? style.fg : style.bg;
  classes.clear();
  append_common_classes(classes, style, fg, bg);
  if (fg.is_index()) append_palette_class(classes, FG_PREFIX, fg);
  // The background is a class too, whatever its kind, so that it can be read back from the text.
  if (!bg.is_none()) {
    add_class(classes, BG_PREFIX);
    append_color_text(classes, bg);
  }
  append_class_attribute(out, classes);
  if (fg.is_hex()) {
    out += " style=\"";
    append_property(out, FILL_PROPERTY, fg);
    out += '"';
  }
}

void append_bg_tspan_attrs(std::string& out, const SpanStyle& style) {
  // An inverted run shows its foreground colour (white when it has none) as background.
  Color bg = style.bg;
  if (style.has(INVERTED)) bg = style.fg.is_none() ? Color::index(7) : style.fg;
  classes.clear();
  if (style.has(DIMMED)) add_class(classes, class_of(DIMMED));
  if (style.has(BLINK)) add_class(classes, class_of(BLINK));
  if (bg.is_index()) append_palette_class(classes, FG_PREFIX, bg);
  append_class_attribute(out, classes);
  if (bg.is_hex()) {
    out += " style=\"";
    append_property(out, FILL_PROPERTY, bg);
    out += ' ';
    append_property(out, STROKE_PROPERTY, bg);
    out += '"';
  }
}

namespace {

template <void (*Append)(std::string&, const SpanStyle&)>
void make_markup(const SpanStyle& s, std::string& markup) {
  markup.clear();
  Append(markup, s);
}

// One cache for each kind of markup, whatever form its styles come in.
template <void (*Append)(std::string&, const SpanStyle&)>
StyleCache<std::string>& markup_cache() {
  thread_local StyleCache<std::string> cache;
  return cache;
}

template <void (*Append)(std::string&, const SpanStyle&)>
void append_cached(std::string& out, const SpanStyle& style) {
  out += markup_cache<Append>().get(style, make_markup<Append>);
}

template <void (*Append)(std::string&, const SpanStyle&)>
void append_cached(std::string& out, const styled_text::TextStyle& style) {
  out += markup_cache<Append>().get(
      style_key(style), [&] { return span_style(style); }, make_markup<Append>);
}

}  // namespace

void append_cached_tspan_attrs(std::string& out, const SpanStyle& style) {
  // An unstyled span has no attributes (and its style's key is a styled one's).
  if (style.styled) append_cached<append_tspan_attrs>(out, style);
}

void append_cached_bg_tspan_attrs(std::string& out, const SpanStyle& style) {
  append_cached<append_bg_tspan_attrs>(out, style);
}

void append_cached_tspan_attrs(std::string& out, const styled_text::TextStyle& style) {
  // Unstyled as span_style tells it: no effect the images show and no colour.
  if (vocabulary::flags_of(style.effects) != 0 || style.fg || style.bg) append_cached<append_tspan_attrs>(out, style);
}

void append_cached_bg_tspan_attrs(std::string& out, const styled_text::TextStyle& style) {
  append_cached<append_bg_tspan_attrs>(out, style);
}

}  // namespace quendle::svg::detail
