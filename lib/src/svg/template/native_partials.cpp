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

#include "svg/template/native_partials.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <json/value.hpp>

#include "svg/helpers/strings.hpp"
#include "svg/template/pure_output_partials.hpp"
#include "svg/template/span_markup.hpp"

namespace quendle::svg {
namespace {

using namespace detail;  // span records and their markup

thread_local std::string buffer;

// The markup html_span writes around a styled span's text.
struct HtmlMarkup {
  std::string start;     // the span's start tag, and the inner one of dimmed or blinking text
  std::string_view end;  // the end tags
};

void make_html_markup(const vocabulary::SpanStyle& style, HtmlMarkup& out) {
  out.start.clear();
  append_html_start(out.start, style);
  out.end = html_end(style);
}

thread_local StyleCache<HtmlMarkup> html_markup;

// The text of a styled span that starts at `column`: each tab in an inline block of its own, as wide
// as the columns to the next tab stop (a styled span is an inline block, which stops tabs from its
// start). The block is a data element, which neither shows nor, for the reader, ends the style.
void append_tabbed_text(handlebars::PartialCall& call, std::string_view text, std::uint64_t column, std::string& out) {
  while (!text.empty()) {
    if (text.front() != '\t') {
      const std::string_view run = text.substr(0, text.find('\t'));
      call.append_escaped(out, run);
      column += helpers::text_width_from(run, column).as_unsigned();
      text.remove_prefix(run.size());
      continue;
    }
    const std::uint64_t width = helpers::text_width_from("\t", column).as_unsigned();
    out += "<data style=\"display: inline-block; tab-size: ";
    append_number(out, width);
    out += ";\">";
    call.append_escaped(out, "\t");
    out += "</data>";
    column += width;
    text.remove_prefix(1);
  }
}

// html_span into `out`, the text escaped by the registry's escaping; `column`, when given, is where
// the span starts (see append_tabbed_text).
void append_html_span(handlebars::PartialCall& call, const SpanRecord& r, std::string& out,
                      std::optional<std::uint64_t> column = std::nullopt) {
  if (!r.style.styled) {
    call.append_escaped(out, r.text);
    return;
  }
  const HtmlMarkup& m = html_markup.get(r.style, make_html_markup);
  out += m.start;
  if (column && holds_tab(r.text)) {
    append_tabbed_text(call, r.text, *column, out);
  } else {
    call.append_escaped(out, r.text);
  }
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

// The default template's output_line: the line's spans, each styled one told its column, and the
// mark of a hard break.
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
  // Columns are measured only up to a styled span that holds a tab, which lines seldom have: `column`
  // is where the spans from `measured` on start.
  std::uint64_t column = 0;
  std::size_t measured = 0;
  for (std::size_t i = 0, n = spans.size(); i < n; ++i) {
    SpanRecord r;
    if (!read_record(spans[i], r)) return false;
    if (!r.style.styled || !holds_tab(r.text)) {
      append_html_span(call, r, buffer);
      continue;
    }
    for (; measured < i; ++measured) {
      SpanRecord before;
      (void)read_record(spans[measured], before);
      column += helpers::text_width_from(before.text, column).as_unsigned();
    }
    append_html_span(call, r, buffer, column);
    column += helpers::text_width_from(r.text, column).as_unsigned();
    measured = i + 1;
  }
  if (hard_break) {
    buffer += "<b class=\"";
    buffer += vocabulary::HARD_BREAK;
    buffer += "\"></b>";
  }
  call.write(buffer);
  return true;
}

// svg_tspan_attrs and svg_bg_tspan_attrs: what `Append` makes of the record's style.
template <void (*Append)(std::string&, const vocabulary::SpanStyle&)>
bool span_attributes(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  buffer.clear();
  Append(buffer, r.style);
  call.write(buffer);
  return true;
}

}  // namespace

void register_native_partials(handlebars::Registry& registry, EmbeddedMain main) {
  using Name = handlebars::Registry::PartialName;
  const std::array<Name, 1> classes_partial = {Name{"_helpers", "common_span_classes"}};
  registry.set_native_partial({"_helpers", "html_span"}, classes_partial, html_span);
  registry.set_native_partial({"_helpers", "svg_tspan_attrs"}, classes_partial, span_attributes<append_tspan_attrs>);
  if (main == EmbeddedMain::Default) {
    const std::array<Name, 2> span_partials = {Name{"_helpers", "html_span"}, Name{"_helpers", "common_span_classes"}};
    registry.set_native_partial({"main", "output_line"}, span_partials, output_line);
  }
  if (main == EmbeddedMain::Pure) {
    registry.set_native_partial({"main", "svg_bg_tspan_attrs"}, {}, span_attributes<append_bg_tspan_attrs>);
    detail::register_pure_output_partials(registry);
  }
}

}  // namespace quendle::svg
