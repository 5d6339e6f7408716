// The pure-SVG image places every run of text and every background at computed coordinates: in
// the engine that is a dozen helper calls per styled span, the bulk of rendering a long output.
// The partials that walk the interactions' output lines are computed here instead, with the
// helpers' own arithmetic (so every number is the one the body computes and is written as the
// engine writes it), byte for byte what their bodies write.
//
// compute_layout (with the hash `mark`) and number_lines run with the data and the layout
// variables as their context. The output
// partials' context is an interaction with the call's hash: x, y (the top of the first output
// line), aw (the advance width), lh (the line height), and for some ty (the baseline's offset below
// a line's top), adjust (whether runs get a textLength) and mark (the wrap mark). An output of the
// rendering's value that holds only its lines' breaks has its lines and spans taken from the
// transcript (render_session.hpp), and is then written straight into the output; any other output
// has records: lines with `spans` and maybe `br`, spans the records read_record takes. Any other
// context goes to the bodies, and so does every call while the helpers trace. Widths are columns
// from the column a run starts at (`char_width text column=N`): a tab stops at the next multiple
// of 8.

#include "svg/template/pure_output_partials.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <json/number_text.hpp>
#include <json/value.hpp>

#include "svg/helpers/arith.hpp"
#include "svg/helpers/number.hpp"
#include "styled_text/styled_str.hpp"
#include "svg/helpers/strings.hpp"
#include "svg/template/render_session.hpp"
#include "svg/template/span_markup.hpp"

namespace quendle::svg::detail {
namespace {

using helpers::append_number_value;
using helpers::append_rounded_hundredths;
using helpers::ArithOp;

// A line break, as the template's `newline` partial writes it.
constexpr std::string_view NEWLINE = "\r\n";

// Layout numbers. The helpers add and multiply integers on 64 bits and other numbers as doubles,
// handing whole results back as integers; while every operand and result stays below 2^53 both
// roads give the same values, so the walks add and multiply doubles. Positions and steps are taken
// below 2^40 (a call beyond goes to the body), and a product of columns and the advance width that
// could leave that range is computed by the helpers' own roads.
constexpr double BOUND = 1099511627776.0;        // 2^40
constexpr double PRODUCTS = 4503599627370496.0;  // 2^52

struct Number {
  json::Value value;  // as given
  double d = 0;
};

bool read_number(const json::Value& context, std::string_view key, Number& out) {
  auto v = context.find(key);
  if (!v || !v->is_number()) return false;
  out.d = v->to_double();
  out.value = std::move(*v);
  return std::fabs(out.d) < BOUND;
}

json::Value add(const json::Value& a, const json::Value& b) {
  const std::array<json::Value, 2> args = {a, b};
  return helpers::arith_result(ArithOp::Add, args);
}
json::Value mul(const json::Value& a, const json::Value& b) {
  const std::array<json::Value, 2> args = {a, b};
  return helpers::arith_result(ArithOp::Mul, args);
}

// `mul columns aw`, as a double (what `round` reads of it).
double columns_width(std::uint64_t columns, const Number& aw) { return static_cast<double>(columns) * aw.d; }

// `add x (mul columns aw)`.
double at_columns(const Number& x, std::uint64_t columns, const Number& aw) {
  const double p = columns_width(columns, aw);
  if (std::fabs(p) < PRODUCTS) return x.d + p;
  return add(x.value, mul(json::Value(columns), aw.value)).to_double();
}

// `add x 8 (mul aw columns)`.
double after_columns(const Number& x, std::uint64_t columns, const Number& aw) {
  const double p = columns_width(columns, aw);
  if (std::fabs(p) < PRODUCTS) return (x.d + 8) + p;
  const std::array<json::Value, 3> args = {x.value, json::Value(8), mul(aw.value, json::Value(columns))};
  return helpers::arith_result(ArithOp::Add, args).to_double();
}

// The call's hash and the output it walks.
struct Walk {
  json::Value output;
  Number x, y, aw, lh, ty;
  std::string x_text, lh_text;  // x and lh as the engine writes them
  bool adjust = false;
  std::string_view mark;  // empty: none
};

// The members every walk needs, and those of `extra` ("ty", "adjust", "mark") that it names.
bool read_walk(const json::Value& context, std::initializer_list<std::string_view> extra, Walk& w) {
  if (!context.is_object()) return false;
  auto output = context.find("output");
  if (!output || !output->is_array()) return false;
  w.output = std::move(*output);
  if (!read_number(context, "x", w.x) || !read_number(context, "y", w.y) || !read_number(context, "aw", w.aw) ||
      !read_number(context, "lh", w.lh))
    return false;
  append_number_value(w.x_text, w.x.value);
  append_number_value(w.lh_text, w.lh.value);
  // The tops of all lines stay in range.
  if (!(std::fabs(w.y.d) + static_cast<double>(w.output.size()) * std::fabs(w.lh.d) < BOUND)) return false;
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

// One run of a line: its text and its style, as a record of the value gives it or as the
// transcript holds it (whose style is made into the images' form only when its markup is not
// cached).
struct Run {
  std::string_view text;
  SpanRecord record;
  styled_text::StyledSpan source;
  bool from_transcript = false;
};

bool draws_background(const Run& r) {
  return r.from_transcript ? has_background(r.source.style) : has_background(r.record.style);
}
void append_attributes(std::string& out, const Run& r) {
  if (r.from_transcript) {
    append_cached_tspan_attrs(out, r.source.style);
  } else {
    append_cached_tspan_attrs(out, r.record.style);
  }
}
void append_background_attributes(std::string& out, const Run& r) {
  if (r.from_transcript) {
    append_cached_bg_tspan_attrs(out, r.source.style);
  } else {
    append_cached_bg_tspan_attrs(out, r.record.style);
  }
}

// What reading a span of a line gives: a span, none (an empty run of the transcript, which has no
// record), or a refusal (the call goes to the body).
enum class Read { Span, Nothing, Refused };

// Writes what `each(count, read, hard_break, y, out)` makes of every line: its `count` spans are read
// by `read(i, record)`, y is the line's top; false when a line is not one these renderings take.
// Lines of the transcript are written as they come; lines of records stop at the first line or span
// that is not one the renderings take: the engine drops what was written then and leaves the call
// to the body.
template <class Each>
bool each_line(handlebars::PartialCall& call, const Walk& w, Each&& each) {
  std::string out;
  double y = w.y.d;
  const RenderSession* session = RenderSession::current();
  if (const std::optional<std::size_t> index = session ? session->find_output(w.output) : std::nullopt) {
    call.commit();
    session->for_each_line(*index, [&](const styled_text::StyledStr& line, bool hard) {
      const std::string_view text = line.text();
      const styled_text::ViewSpans spans = line.spans();
      const auto read = [&](std::size_t i, Run& r) {
        r.source = spans[i];
        if (r.source.len == 0) return Read::Nothing;
        r.from_transcript = true;
        r.text = text.substr(r.source.start, r.source.len);
        return Read::Span;
      };
      out.clear();
      (void)each(spans.size(), read, hard, y, out);
      call.write(out);
      y += w.lh.d;
    });
    return true;
  }
  Line line;
  for (std::size_t i = 0, n = w.output.size(); i < n; ++i) {
    if (!read_line(w.output[i], line)) return false;
    const auto read = [&](std::size_t s, Run& r) {
      if (!read_record(line.spans[s], r.record)) return Read::Refused;
      r.from_transcript = false;
      r.text = r.record.text;
      return Read::Span;
    };
    out.clear();
    if (!each(line.spans.size(), read, line.hard_break, y, out)) return false;
    call.write(out);
    y += w.lh.d;
  }
  return true;
}

// The rects of the runs with a background (or inverted), placed by the columns before them.
bool output_backgrounds(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {}, w)) return false;
  std::string height;
  append_rounded_hundredths(height, w.lh.d);
  return each_line(call, w, [&](std::size_t count, const auto& read, bool, double y, std::string& out) {
    std::uint64_t char_pos = 0;
    Run r;
    for (std::size_t i = 0; i < count; ++i) {
      const Read got = read(i, r);
      if (got == Read::Refused) return false;
      if (got == Read::Nothing) continue;
      const std::uint64_t width = helpers::text_width_from(r.text, char_pos).as_unsigned();
      if (draws_background(r)) {
        out += "<rect x=\"";
        append_rounded_hundredths(out, at_columns(w.x, char_pos, w.aw));
        out += "\" y=\"";
        append_rounded_hundredths(out, y);
        out += "\" width=\"";
        append_rounded_hundredths(out, columns_width(width, w.aw));
        out += "\" height=\"";
        out += height;
        out += '"';
        append_background_attributes(out, r);
        out += " />";
      }
      char_pos += width;
    }
    return true;
  });
}

// The wrap mark of every line that a hard break ends, 8 pixels right of its last column.
bool output_wrap_marks(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {"ty", "mark"}, w)) return false;
  return each_line(call, w, [&](std::size_t count, const auto& read, bool hard_break, double y, std::string& out) {
    if (!hard_break || w.mark.empty()) return true;
    std::uint64_t char_pos = 0;
    Run r;
    for (std::size_t i = 0; i < count; ++i) {
      const Read got = read(i, r);
      if (got == Read::Refused) return false;
      if (got == Read::Span) char_pos += helpers::text_width_from(r.text, char_pos).as_unsigned();
    }
    out += "<text x=\"";
    append_rounded_hundredths(out, after_columns(w.x, char_pos, w.aw));
    out += "\" y=\"";
    append_rounded_hundredths(out, y + w.ty.d);
    out += "\">";
    call.append_escaped(out, w.mark);
    out += "</text>";
    return true;
  });
}

// The start of a text of `width` columns at column `char_pos`, up to its attributes.
void append_run_start(const Walk& w, std::uint64_t char_pos, std::uint64_t width, std::string& out) {
  out += "<text x=\"";
  append_rounded_hundredths(out, columns_width(char_pos, w.aw));
  out += '"';
  if (w.adjust && width > 1) {
    out += " textLength=\"";
    append_rounded_hundredths(out, columns_width(width, w.aw));
    out += '"';
  }
}

// Per line, a group at the line's baseline holding a text for each run and a line break.
bool output_texts(handlebars::PartialCall& call) {
  Walk w;
  if (tracing_calls() || !read_walk(call.context(), {"ty", "adjust"}, w)) return false;
  std::string attributes;
  return each_line(call, w, [&](std::size_t count, const auto& read, bool hard_break, double y, std::string& out) {
    // A line whose spans are all empty runs is as empty as one without spans.
    Run r;
    std::size_t first = 0;
    Read got = Read::Nothing;
    for (; first < count; ++first) {
      got = read(first, r);
      if (got != Read::Nothing) break;
    }
    if (got == Read::Refused) return false;
    if (first == count) {
      out += "<text>";
      out += NEWLINE;
      out += "</text>";
      return true;
    }
    out += "<g transform=\"translate(";
    out += w.x_text;
    out += ' ';
    append_rounded_hundredths(out, y + w.ty.d);
    out += ")\" clip-path=\"xywh(0 0 100% ";
    out += w.lh_text;
    out += "px)\">";
    std::uint64_t char_pos = 0;
    for (std::size_t i = first; i < count; ++i) {
      if (i > first) {
        got = read(i, r);
        if (got == Read::Refused) return false;
        if (got == Read::Nothing) continue;
      }
      if (!holds_tab(r.text)) {
        const std::uint64_t width = helpers::text_width(r.text).as_unsigned();
        append_run_start(w, char_pos, width, out);
        append_attributes(out, r);
        out += '>';
        call.append_escaped(out, r.text);
        out += "</text>";
        char_pos += width;
        continue;
      }
      attributes.clear();
      append_attributes(attributes, r);
      // A text for each tab and each piece between them.
      std::string_view rest = r.text;
      while (!rest.empty()) {
        const std::string_view piece = rest.front() == '\t' ? rest.substr(0, 1) : rest.substr(0, rest.find('\t'));
        rest.remove_prefix(piece.size());
        const std::uint64_t width = helpers::text_width_from(piece, char_pos).as_unsigned();
        append_run_start(w, char_pos, width, out);
        out += attributes;
        out += '>';
        call.append_escaped(out, piece);
        out += "</text>";
        char_pos += width;
      }
    }
    if (hard_break) {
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

// Whether any run of the interaction's output gets a background rect. A run with a background
// that holds anything but line feeds and carriage returns shows on some line; one of only those
// may be all cut off with its line's end, so then the lines tell.
bool draws_background(const RenderSession& session, std::size_t index) {
  const styled_text::StyledStr output = session.interaction(index).output.as_str();
  const std::string_view text = output.text();
  bool maybe = false;
  for (const styled_text::StyledSpan span : output.spans()) {
    if (span.len == 0 || !has_background(span.style)) continue;
    if (text.substr(span.start, span.len).find_first_not_of("\r\n") != std::string_view::npos) return true;
    maybe = true;
  }
  if (!maybe) return false;
  bool found = false;
  session.for_each_line(index, [&](const styled_text::StyledStr& line, bool) {
    for (const styled_text::StyledSpan span : line.spans()) {
      found = found || (span.len > 0 && has_background(span.style));
    }
  });
  return found;
}

// The vertical layout: the same additions as the body, in the same order, from the same numbers.
bool compute_layout(handlebars::PartialCall& call) {
  if (tracing_calls()) return false;
  const json::Value& context = call.context();
  if (!context.is_object()) return false;
  auto interactions = context.find("interactions");
  auto constants = context.find("const");
  Number lh, padding, margin;
  if (!interactions || !interactions->is_array() || !constants || !constants->is_object() ||
      !read_number(context, "line_height", lh) || !read_number(*constants, "USER_INPUT_PADDING", padding) ||
      !read_number(*constants, "BLOCK_MARGIN", margin))
    return false;
  bool marked = false;
  if (auto mark = context.find("mark"); mark && !mark->is_null()) {
    if (!mark->is_string()) return false;
    marked = !mark->as_string().empty();
  }
  std::string out = "{\"tops\":[";
  double y = 0;
  bool backgrounds = false, marks = false;
  Line line;
  const RenderSession* session = RenderSession::current();
  for (std::size_t i = 0, n = interactions->size(); i < n; ++i) {
    const json::Value interaction = (*interactions)[i];
    if (!interaction.is_object()) return false;
    auto input = interaction.find("input");
    auto output = interaction.find("output");
    if (!input || !input->is_object() || !output || !output->is_array()) return false;
    auto hidden = input->find("hidden");
    auto text = input->find("text");
    if (!hidden || !hidden->is_bool() || !text || !text->is_string()) return false;
    const std::size_t input_lines =
        hidden->as_bool() ? 0 : std::max<std::size_t>(1, helpers::line_count(text->as_string()));
    // Every top of this interaction stays in range.
    const double lines = static_cast<double>(input_lines + output->size());
    if (!(y + std::fabs(padding.d) + std::fabs(margin.d) * 2 + lines * std::fabs(lh.d) < BOUND)) return false;
    if (i > 0) out += ',';
    if (!hidden->as_bool()) y += padding.d;
    out += "{\"input\":";
    append_number_value(out, helpers::normalised(y));
    if (!hidden->as_bool()) {
      for (std::size_t l = 0; l < input_lines; ++l) y += lh.d;
      y = (y + padding.d) + margin.d;
    }
    out += ",\"output\":";
    append_number_value(out, helpers::normalised(y));
    out += '}';
    const std::optional<std::size_t> index = session ? session->find_output(*output) : std::nullopt;
    for (std::size_t l = 0, lines_out = output->size(); l < lines_out; ++l) {
      const json::Value record = (*output)[l];
      if (index) {
        // The value holds only the line's break.
        if (!record.is_object()) return false;
        auto br = record.find("br");
        if (br && !br->is_string()) return false;
        marks = marks || (marked && br && !br->as_string().empty());
      } else {
        if (!read_line(record, line)) return false;
        marks = marks || (marked && line.hard_break);
        for (std::size_t s = 0, spans = line.spans.size(); s < spans && !backgrounds; ++s) {
          SpanRecord r;
          if (!read_record(line.spans[s], r)) return false;
          backgrounds = has_background(r.style);
        }
      }
      y += lh.d;
    }
    if (index && !backgrounds) backgrounds = draws_background(*session, *index);
    if (output->size() > 0) y += margin.d;
  }
  out += "],\"backgrounds\":";
  out += backgrounds ? "true" : "false";
  out += ",\"marks\":";
  out += marks ? "true" : "false";
  out += '}';
  call.write(out);
  return true;
}

// The line-number column: the body's own walk (its input steps differ from compute_layout's).
bool number_lines(handlebars::PartialCall& call) {
  if (tracing_calls()) return false;
  const json::Value& context = call.context();
  if (!context.is_object()) return false;
  auto interactions = context.find("interactions");
  auto constants = context.find("const");
  auto numbering = context.find("line_numbers");
  if (!interactions || !interactions->is_array() || !constants || !constants->is_object() || !numbering ||
      !numbering->is_object())
    return false;
  Number lh, ty, ln_width, window_padding, padding, margin;
  if (!read_number(context, "line_height", lh) || !read_number(context, "text_y_offset", ty) ||
      !read_number(context, "ln_width", ln_width) || !read_number(*constants, "WINDOW_PADDING", window_padding) ||
      !read_number(*constants, "USER_INPUT_PADDING", padding) || !read_number(*constants, "BLOCK_MARGIN", margin))
    return false;
  auto scope = numbering->find("scope");
  if (!scope || !scope->is_string()) return false;
  const bool continuous = scope->as_string() == "continuous";
  const bool each_output = scope->as_string() == "each_output";
  // A piece after a hard break shows the continued mark (maybe empty) when there is one.
  bool marks = false;
  std::string_view mark;
  if (auto continued = numbering->find("continued"); continued && continued->is_object()) {
    if (auto m = continued->find("mark"); m && m->is_string()) {
      marks = true;
      mark = m->as_string();
    }
  }
  const std::array<json::Value, 2> x_args = {window_padding.value, ln_width.value};
  const json::Value x = helpers::arith_result(ArithOp::Add, x_args);
  const json::Value mark_x = add(x, json::Value(3));
  std::string out = "<g class=\"container fg7 line-numbers\">\r\n";
  const auto number = [&](double y, std::uint64_t n) {
    out += "<text x=\"";
    append_number_value(out, x);
    out += "\" y=\"";
    append_rounded_hundredths(out, y + ty.d);
    out += "\">";
    json::append_unsigned(out, n);
    out += "</text>";
  };
  double y = 0;
  std::uint64_t line_number = 1;
  for (std::size_t i = 0, n = interactions->size(); i < n; ++i) {
    const json::Value interaction = (*interactions)[i];
    if (!interaction.is_object()) return false;
    auto input = interaction.find("input");
    auto output = interaction.find("output");
    if (!input || !input->is_object() || !output || !output->is_array()) return false;
    auto hidden = input->find("hidden");
    auto text = input->find("text");
    if (!hidden || !hidden->is_bool() || !text || !text->is_string()) return false;
    const std::size_t input_lines = std::max<std::size_t>(1, helpers::line_count(text->as_string()));
    const double lines = static_cast<double>(input_lines + output->size());
    if (!(y + std::fabs(padding.d) * 2 + std::fabs(margin.d) * 2 + lines * std::fabs(lh.d) < BOUND)) return false;
    if (!hidden->as_bool()) {
      y += padding.d;
      if (continuous) {
        for (std::size_t l = 0; l < input_lines; ++l) {
          number(y, line_number + l);
          y += lh.d;
        }
        line_number += input_lines;
      } else {
        y += static_cast<double>(input_lines) * lh.d;
      }
      y = (y + padding.d) + margin.d;
    }
    if (each_output) line_number = 1;
    bool after_break = false;
    for (std::size_t l = 0, lines_out = output->size(); l < lines_out; ++l) {
      const json::Value line = (*output)[l];
      if (!line.is_object()) return false;
      bool hard_break = false;
      if (auto br = line.find("br")) {
        if (!br->is_string()) return false;
        hard_break = br->as_string() == "hard";
      }
      if (after_break && marks) {
        if (!mark.empty()) {
          out += "<text x=\"";
          append_number_value(out, mark_x);
          out += "\" y=\"";
          append_rounded_hundredths(out, y + ty.d);
          out += "\">";
          call.append_escaped(out, mark);
          out += "</text>\r\n";
        }
      } else {
        number(y, line_number++);
      }
      y += lh.d;
      after_break = hard_break;
      if (out.size() >= 16384) {
        call.write(out);
        out.clear();
      }
    }
    if (output->size() > 0) y += margin.d;
  }
  out += "</g>\r\n";
  call.write(out);
  return true;
}

}  // namespace

void register_pure_output_partials(handlebars::Registry& registry) {
  using Name = handlebars::Registry::PartialName;
  registry.set_native_partial({"main", "compute_layout"}, {}, compute_layout);
  registry.set_native_partial({"main", "number_lines"}, {}, number_lines);
  const std::array<Name, 1> backgrounds = {Name{"main", "svg_bg_tspan_attrs"}};
  registry.set_native_partial({"main", "output_backgrounds"}, backgrounds, output_backgrounds);
  registry.set_native_partial({"main", "output_wrap_marks"}, {}, output_wrap_marks);
  const std::array<Name, 3> texts = {Name{"_helpers", "svg_tspan_attrs"}, Name{"_helpers", "common_span_classes"},
                                     Name{"main", "newline"}};
  registry.set_native_partial({"main", "output_texts"}, texts, output_texts);
}

}  // namespace quendle::svg::detail
