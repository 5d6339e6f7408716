// Reading span records, and the SVG attributes of a span as the embedded partials write them.

#include "svg/span_markup.hpp"

#include <array>
#include <charconv>

#include <tracing/tracing.hpp>

namespace quendle::svg::detail {
namespace {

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

void append_colour_text(std::string& out, const Colour& c) {
  if (c.kind == Colour::Index) {
    append_number(out, c.index);
  } else {
    out += c.hex;
  }
}

}  // namespace

namespace {

// What a record's keys and flags say, the same for every object of a layout: long outputs have
// millions of records of a few layouts, so it is worked out once a layout.
struct RecordLayout {
  static constexpr std::size_t NONE = ~std::size_t{0};
  bool record = false;  // only known keys, with true or false flags
  unsigned flags = 0;
  std::size_t text = NONE;  // the members' places
  std::size_t fg = NONE;
  std::size_t bg = NONE;
  std::size_t members = 0;
};

RecordLayout record_layout(const json::Value& context) {
  RecordLayout out;
  const std::size_t n = context.size();
  for (std::size_t i = 0; i < n; ++i) {
    const json::Member m = context.member(i);
    const std::string_view k = m.key;
    bool ok = false;
    switch (k.size()) {
      case 2:
        if (k == "fg") ok = (out.fg = i, true);
        if (k == "bg") ok = (out.bg = i, true);
        break;
      case 4:
        if (k == "bold") ok = read_flag(m.value, BOLD, out.flags);
        if (k == "text") ok = (out.text = i, true);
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
    if (!ok) return out;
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
  out.flags = layout.flags;
  out.members = layout.members;
  if (layout.fg != RecordLayout::NONE && !read_colour(context.member(layout.fg).value, out.fg)) return false;
  if (layout.bg != RecordLayout::NONE && !read_colour(context.member(layout.bg).value, out.bg)) return false;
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

void append_class_attribute(std::string& out, std::string_view classes) {
  if (classes.empty()) return;
  out += " class=\"";
  out += classes.substr(1);
  out += '"';
}

void append_tspan_attrs(std::string& out, const SpanRecord& r) {
  if (r.members <= 1) return;
  const bool inverted = r.flags & INVERTED;
  const Colour& fg = inverted ? r.bg : r.fg;
  const Colour& bg = inverted ? r.fg : r.bg;
  thread_local std::string classes;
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
  append_class_attribute(out, classes);
  if (fg.kind == Colour::Hex) {
    out += " style=\"fill: ";
    out += fg.hex;
    out += ";\"";
  }
}

void append_bg_tspan_attrs(std::string& out, const SpanRecord& r) {
  // An inverted run shows its foreground colour (white when it has none) as background.
  Colour bg = r.bg;
  if (r.flags & INVERTED) bg = r.fg.kind == Colour::None ? Colour{Colour::Index, 7, {}} : r.fg;
  thread_local std::string classes;
  classes.clear();
  if (r.flags & DIMMED) classes += " dimmed";
  if (r.flags & BLINK) classes += " blink";
  if (bg.kind == Colour::Index) {
    classes += " fg";
    append_number(classes, bg.index);
  }
  append_class_attribute(out, classes);
  if (bg.kind == Colour::Hex) {
    out += " style=\"fill: ";
    out += bg.hex;
    out += "; stroke: ";
    out += bg.hex;
    out += ";\"";
  }
}

}  // namespace quendle::svg::detail
