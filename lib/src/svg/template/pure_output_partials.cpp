// The pure-SVG image places every run of text and every background at computed coordinates: in
// the engine that is a dozen helper calls per styled span, the bulk of rendering a long output.
// The three partials that walk an interaction's output lines are computed here instead, with the
// helpers' own arithmetic (so every number is the one the body computes and is written as the
// engine writes it), byte for byte what their bodies write.
//
// The context is an interaction with the call's hash: x, y (the top of the first output line), aw
// (the advance width), lh (the line height), and for some ty (the baseline's offset below a line's
// top), adjust (whether runs get a textLength) and mark (the wrap mark). Lines are records with
// `spans` and maybe `br`; spans are the records read_record takes. Any other context goes to the
// bodies, and so does every call while the helpers trace. Widths are columns from the column a run
// starts at (`char_width text column=N`): a tab stops at the next multiple of 8.

#include "svg/template/pure_output_partials.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <json/number_text.hpp>
#include <json/value.hpp>

#include "svg/helpers/arith.hpp"
#include "svg/helpers/strings.hpp"
#include "svg/template/span_markup.hpp"

namespace quendle::svg::detail {
namespace {

using helpers::ArithOp;

// A line break, as the template's `newline` partial writes it.
constexpr std::string_view NEWLINE = "\r\n";

json::Value add(const json::Value& a, const json::Value& b) {
  const std::array<json::Value, 2> args = {a, b};
  return helpers::arith_result(ArithOp::Add, args);
}
json::Value mul(const json::Value& a, const json::Value& b) {
  const std::array<json::Value, 2> args = {a, b};
  return helpers::arith_result(ArithOp::Mul, args);
}
// `round v digits=2`
json::Value round2(const json::Value& v) { return helpers::rounded(v.to_double(), 2, helpers::RoundingMode::Nearest); }

// A number as `{{v}}` writes it.
void append_number_text(std::string& out, const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Unsigned: json::append_integer(out, v.as_unsigned()); break;
    case json::Kind::Negative: json::append_integer(out, v.as_negative()); break;
    case json::Kind::Double: json::append_double(out, v.as_double()); break;
    default: break;
  }
}

// The call's hash and the output it walks.
struct Walk {
  json::Value output;
  json::Value x, y, aw, lh, ty;
  bool adjust = false;
  std::string_view mark;  // empty: none
};

bool read_number(const json::Value& context, std::string_view key, json::Value& out) {
  auto v = context.find(key);
  if (!v || !v->is_number()) return false;
  out = std::move(*v);
  return true;
}

// The members every walk needs, and those of `extra` ("ty", "adjust", "mark") that it names.
bool read_walk(const json::Value& context, std::initializer_list<std::string_view> extra, Walk& w) {
  if (!context.is_object()) return false;
  auto output = context.find("output");
  if (!output || !output->is_array()) return false;
  w.output = std::move(*output);
  if (!read_number(context, "x", w.x) || !read_number(context, "y", w.y) || !read_number(context, "aw", w.aw) ||
      !read_number(context, "lh", w.lh))
    return false;
  for (const std::string_view key : extra) {
    if (key == "ty" && !read_number(context, "ty", w.ty)) return false;
    if (key == "adjust") {
      auto v = context.find("adjust");
      if (!v || !v->is_bool()) return false;
      w.adjust = v->as_bool();
    }
    if (key == "mark") {
      auto v = context.find("mark");
      if (v && !v->is_null()) {
        if (!v->is_string()) return false;
        w.mark = v->as_string();
      }
    }
  }
  return true;
}

// One output line: its spans, and whether a hard break ends it.
struct Line {
  json::Value spans;
  bool hard_break = false;
};

bool read_line(const json::Value& v, Line& line) {
  if (!v.is_object()) return false;
  auto spans = v.find("spans");
  if (!spans || !spans->is_array()) return false;
  line.spans = std::move(*spans);
  line.hard_break = false;
  if (auto br = v.find("br")) {
    if (!br->is_string()) return false;
    line.hard_break = !br->as_string().empty();
  }
  return true;
}

// Writes what `each(line, out)` makes of every line (false when a line is not one these renderings
// take), moving y down a line after each. Writing stops at the first line or span that is not: the
// engine drops what was written then and leaves the call to the body.
template <class Each>
bool each_line(handlebars::PartialCall& call, Walk& w, Each&& each) {
  std::string out;
  Line line;
  for (std::size_t i = 0, n = w.output.size(); i < n; ++i) {
    out.clear();
    if (!read_line(w.output[i], line) || !each(line, out)) return false;
    call.write(out);
    w.y = add(w.y, w.lh);
  }
  return true;
}

// The rects of the runs with a background (or inverted), placed by the columns before them.
bool output_backgrounds(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {}, w)) return false;
  return each_line(call, w, [&](const Line& line, std::string& out) {
    json::Value char_pos(0);
    for (std::size_t i = 0, n = line.spans.size(); i < n; ++i) {
      SpanRecord r;
      if (!read_record(line.spans[i], r)) return false;
      const json::Value width = helpers::text_width_from(r.text, char_pos.as_unsigned());
      if (has_background(r.style)) {
        out += "<rect x=\"";
        append_number_text(out, round2(add(w.x, mul(char_pos, w.aw))));
        out += "\" y=\"";
        append_number_text(out, round2(w.y));
        out += "\" width=\"";
        append_number_text(out, round2(mul(width, w.aw)));
        out += "\" height=\"";
        append_number_text(out, round2(w.lh));
        out += '"';
        append_cached_bg_tspan_attrs(out, r.style);
        out += " />";
      }
      char_pos = add(char_pos, width);
    }
    return true;
  });
}

// The wrap mark of every line that a hard break ends, 8 pixels right of its last column.
bool output_wrap_marks(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {"ty", "mark"}, w)) return false;
  return each_line(call, w, [&](const Line& line, std::string& out) {
    if (!line.hard_break || w.mark.empty()) return true;
    json::Value char_pos(0);
    for (std::size_t i = 0, n = line.spans.size(); i < n; ++i) {
      SpanRecord r;
      if (!read_record(line.spans[i], r)) return false;
      char_pos = add(char_pos, helpers::text_width_from(r.text, char_pos.as_unsigned()));
    }
    const std::array<json::Value, 3> x = {w.x, json::Value(8), mul(w.aw, char_pos)};
    out += "<text x=\"";
    append_number_text(out, round2(helpers::arith_result(ArithOp::Add, x)));
    out += "\" y=\"";
    append_number_text(out, round2(add(w.y, w.ty)));
    out += "\">";
    call.append_escaped(out, w.mark);
    out += "</text>";
    return true;
  });
}

// Per line, a group at the line's baseline holding a text for each run and a line break.
bool output_texts(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {"ty", "adjust"}, w)) return false;
  return each_line(call, w, [&](const Line& line, std::string& out) {
    const std::size_t n = line.spans.size();
    if (n == 0) {
      out += "<text>";
      out += NEWLINE;
      out += "</text>";
      return true;
    }
    out += "<g transform=\"translate(";
    append_number_text(out, w.x);
    out += ' ';
    append_number_text(out, round2(add(w.y, w.ty)));
    out += ")\" clip-path=\"xywh(0 0 100% ";
    append_number_text(out, w.lh);
    out += "px)\">";
    json::Value char_pos(0);
    std::string attributes;
    for (std::size_t i = 0; i < n; ++i) {
      SpanRecord r;
      if (!read_record(line.spans[i], r)) return false;
      if (!holds_tab(r.text)) {
        const json::Value width = helpers::text_width(r.text);
        out += "<text x=\"";
        append_number_text(out, round2(mul(char_pos, w.aw)));
        out += '"';
        if (w.adjust && width.as_unsigned() > 1) {
          out += " textLength=\"";
          append_number_text(out, round2(mul(width, w.aw)));
          out += '"';
        }
        append_cached_tspan_attrs(out, r.style);
        out += '>';
        call.append_escaped(out, r.text);
        out += "</text>";
        char_pos = add(char_pos, width);
        continue;
      }
      attributes.clear();
      append_cached_tspan_attrs(attributes, r.style);
      // A text for each tab and each piece between them.
      std::string_view rest = r.text;
      while (!rest.empty()) {
        const std::string_view piece = rest.front() == '\t' ? rest.substr(0, 1) : rest.substr(0, rest.find('\t'));
        rest.remove_prefix(piece.size());
        const json::Value width = helpers::text_width_from(piece, char_pos.as_unsigned());
        out += "<text x=\"";
        append_number_text(out, round2(mul(char_pos, w.aw)));
        out += '"';
        if (w.adjust && width.as_unsigned() > 1) {
          out += " textLength=\"";
          append_number_text(out, round2(mul(width, w.aw)));
          out += '"';
        }
        out += attributes;
        out += '>';
        call.append_escaped(out, piece);
        out += "</text>";
        char_pos = add(char_pos, width);
      }
    }
    if (line.hard_break) {
      out += "<text class=\"";
      out += vocabulary::HARD_BREAK;
      out += "\">";
    } else {
      out += "<text>";
    }
    out += NEWLINE;
    out += "</text></g>";
    return true;
  });
}

}  // namespace

void register_pure_output_partials(handlebars::Registry& registry) {
  using Name = handlebars::Registry::PartialName;
  const std::array<Name, 1> backgrounds = {Name{"main", "svg_bg_tspan_attrs"}};
  registry.set_native_partial({"main", "output_backgrounds"}, backgrounds, output_backgrounds);
  registry.set_native_partial({"main", "output_wrap_marks"}, {}, output_wrap_marks);
  const std::array<Name, 3> texts = {Name{"_helpers", "svg_tspan_attrs"}, Name{"_helpers", "common_span_classes"},
                                     Name{"main", "newline"}};
  registry.set_native_partial({"main", "output_texts"}, texts, output_texts);
}

}  // namespace quendle::svg::detail
