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
//
// The default template's output_lines goes further: it writes the markup of a whole output straight
// from the transcript (render_session.hpp), for the outputs of a value that holds only their lines'
// breaks, in chunks into the output as it goes.

#include "svg/template/native_partials.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.hpp>

#include "svg/helpers/strings.hpp"
#include "styled_text/styled_str.hpp"
#include "svg/template/pure_output_partials.hpp"
#include "svg/template/render_session.hpp"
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

// Outputs of a few hundred styles (all 256 palette colours, say) keep them all.
thread_local StyleCache<HtmlMarkup, 12> html_markup;

// Where the native renderings put their markup: a string, handed to the call whole (a call that
// may still step aside writes only when done), or, once the call committed, handed on in chunks,
// with long texts escaped straight into the output.
class Markup {
 public:
  Markup(handlebars::PartialCall& call, std::string& buffer) : call_(call), buffer_(buffer) { buffer_.clear(); }

  void text(std::string_view s) { buffer_ += s; }
  void escaped(std::string_view s) {
    if (call_.committed() && s.size() >= LONG_TEXT) {
      flush();
      call_.write_escaped(s);
    } else {
      call_.append_escaped(buffer_, s);
    }
  }
  // Between the pieces of a long output: a full chunk goes on.
  void piece_done() {
    if (call_.committed() && buffer_.size() >= CHUNK) flush();
  }
  void flush() {
    call_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t CHUNK = 16 * 1024;
  static constexpr std::size_t LONG_TEXT = 4 * 1024;
  handlebars::PartialCall& call_;
  std::string& buffer_;
};

// The text of a styled span that starts at `column`: each tab in an inline block of its own, as wide
// as the columns to the next tab stop (a styled span is an inline block, which stops tabs from its
// start). The block is a data element, which neither shows nor, for the reader, ends the style.
void append_tabbed_text(Markup& out, std::string_view text, std::uint64_t column) {
  std::string number;
  while (!text.empty()) {
    if (text.front() != '\t') {
      const std::string_view run = text.substr(0, text.find('\t'));
      out.escaped(run);
      column += helpers::text_width_from(run, column).as_unsigned();
      text.remove_prefix(run.size());
      continue;
    }
    const std::uint64_t width = helpers::text_width_from("\t", column).as_unsigned();
    out.text("<data style=\"display: inline-block; tab-size: ");
    number.clear();
    append_number(number, width);
    out.text(number);
    out.text(";\">");
    out.escaped("\t");
    out.text("</data>");
    column += width;
    text.remove_prefix(1);
  }
}

// html_span for the text of a styled span whose markup is `m`.
void append_html_span(Markup& out, const HtmlMarkup& m, std::string_view text, std::optional<std::uint64_t> column) {
  out.text(m.start);
  if (column && holds_tab(text)) {
    append_tabbed_text(out, text, *column);
  } else {
    out.escaped(text);
  }
  out.text(m.end);
}

// html_span, the text escaped by the registry's escaping; `column`, when given, is where the span
// starts (see append_tabbed_text).
void append_html_span(Markup& out, const SpanRecord& r, std::optional<std::uint64_t> column = std::nullopt) {
  if (!r.style.styled) {
    out.escaped(r.text);
    return;
  }
  append_html_span(out, html_markup.get(r.style, make_html_markup), r.text, column);
}

bool html_span(handlebars::PartialCall& call) {
  SpanRecord r;
  if (tracing_calls() || !read_record(call.context(), r)) return false;
  Markup out(call, buffer);
  append_html_span(out, r);
  out.flush();
  return true;
}

// One span of a line as append_line reads it: its text, whether it is written as styled, and
// the style_key of its style.
struct LineSpan {
  std::string_view text;
  bool styled = false;
  std::uint64_t key = 0;
};

// What reading a span of a line gives.
enum class Read { Span, Nothing, Refused };

// The default template's output_line for a line of `spans.size()` spans: `spans.read(i, s)` reads
// the i-th (Nothing: no span is written for it; Refused: the line goes to the body), and
// `spans.style()` gives the style of the span read last, made only when its markup is not cached.
// The spans, each styled one told its column, and the mark of a hard break.
template <class Spans>
bool append_line(Markup& out, const Spans& spans, bool hard_break) {
  // Columns are measured only up to a styled span that holds a tab, which lines seldom have: `column`
  // is where the spans from `measured` on start.
  std::uint64_t column = 0;
  std::size_t measured = 0;
  for (std::size_t i = 0, n = spans.size(); i < n; ++i) {
    LineSpan s;
    const Read got = spans.read(i, s);
    if (got == Read::Refused) return false;
    if (got == Read::Nothing) continue;
    if (!s.styled) {
      out.escaped(s.text);
      out.piece_done();
      continue;
    }
    const HtmlMarkup& m = html_markup.get(
        s.key, [&] { return spans.style(); }, make_html_markup);
    if (!holds_tab(s.text)) {
      append_html_span(out, m, s.text, std::nullopt);
      out.piece_done();
      continue;
    }
    for (; measured < i; ++measured) {
      LineSpan before;
      if (spans.read(measured, before) == Read::Span) {
        column += helpers::text_width_from(before.text, column).as_unsigned();
      }
    }
    append_html_span(out, m, s.text, column);
    out.piece_done();
    column += helpers::text_width_from(s.text, column).as_unsigned();
    measured = i + 1;
  }
  if (hard_break) {
    out.text("<b class=\"");
    out.text(vocabulary::HARD_BREAK);
    out.text("\"></b>");
  }
  return true;
}

// The spans of a line record of the value.
class RecordSpans {
 public:
  explicit RecordSpans(const json::Value& spans) : spans_(spans) {}
  std::size_t size() const { return spans_.size(); }
  Read read(std::size_t i, LineSpan& s) const {
    if (!read_record(spans_[i], last_)) return Read::Refused;
    s = {last_.text, last_.style.styled, vocabulary::style_key(last_.style)};
    return Read::Span;
  }
  const vocabulary::SpanStyle& style() const { return last_.style; }

 private:
  const json::Value& spans_;
  mutable SpanRecord last_;
};

// The spans of a display line of the transcript, as the records of the data would hold them: a
// run that covers nothing has none.
class TranscriptSpans {
 public:
  explicit TranscriptSpans(const styled_text::StyledStr& line) : text_(line.text()), spans_(line.spans()) {}
  std::size_t size() const { return spans_.size(); }
  Read read(std::size_t i, LineSpan& s) const {
    const auto [start, len] = spans_.extent(i);
    if (len == 0) return Read::Nothing;
    last_ = i;
    // A style has a key of 0 exactly when it shows neither an effect nor a colour.
    const std::uint64_t key = key_of(i);
    s = {text_.substr(start, len), key != 0, key};
    return Read::Span;
  }
  vocabulary::SpanStyle style() const { return vocabulary::span_style(spans_.style_of(last_)); }

 private:
  // The style_key of a span, remembered by its style's id: unpacking a style and taking its key
  // cost more than the rest of a span's markup.
  std::uint64_t key_of(std::size_t i) const {
    const std::optional<std::uint64_t> id = spans_.style_id(i);
    if (!id) return vocabulary::style_key(spans_.style_of(i));
    thread_local StyleCache<std::uint64_t, 12> keys;
    return keys.get(
        *id, [&] { return spans_.style_of(i); },
        [](const styled_text::TextStyle& style, std::uint64_t& key) { key = vocabulary::style_key(style); });
  }

  std::string_view text_;
  styled_text::ViewSpans spans_;
  mutable std::size_t last_ = 0;
};

// The default template's output_line over a line record of the value.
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
  Markup out(call, buffer);
  if (!append_line(out, RecordSpans(spans), hard_break)) return false;
  out.flush();
  return true;
}

// The default template's output_lines over an output of the rendering's value that holds only the
// lines' breaks: the lines come from the transcript (render_session.hpp). Each line in its line
// span, a line break before the end of every one but the last.
bool output_lines(handlebars::PartialCall& call) {
  if (tracing_calls()) return false;
  const RenderSession* session = RenderSession::current();
  if (session == nullptr) return false;
  const std::optional<json::Value> output = call.context().find("output");
  if (!output) return false;
  const std::optional<std::size_t> index = session->find_output(*output);
  if (!index) return false;
  call.commit();
  Markup out(call, buffer);
  bool first = true;
  session->for_each_line(*index, [&](const styled_text::StyledStr& line, bool hard) {
    out.text(first ? "<span class=\"line\">" : "\r\n</span><span class=\"line\">");
    first = false;
    (void)append_line(out, TranscriptSpans(line), hard);
    out.piece_done();
  });
  if (!first) out.text("</span>");
  out.flush();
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
    const std::array<Name, 4> line_partials = {Name{"main", "output_line"}, Name{"main", "newline"},
                                               Name{"_helpers", "html_span"}, Name{"_helpers", "common_span_classes"}};
    registry.set_native_partial({"main", "output_lines"}, line_partials, output_lines);
  }
  if (main == EmbeddedMain::Pure) {
    registry.set_native_partial({"main", "svg_bg_tspan_attrs"}, {}, span_attributes<append_bg_tspan_attrs>);
    detail::register_pure_output_partials(registry);
  }
}

}  // namespace quendle::svg
