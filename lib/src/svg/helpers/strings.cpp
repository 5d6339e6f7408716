/*
 * Implements the text helpers of the templates, along with the type name and debug logging
 * helpers. The text helpers first get parameter 0 through string_param, which yields a string or
 * the error to return, and then read their own options. Line counting and width measuring are
 * separate functions without a helper context: count_lines and split_lines share line_count, while
 * tab_runs and char_width share text_width_from, so their tab stops agree. Apart from the log
 * event that debug writes, the helpers act only through their return value.
 */
#include "svg/helpers/strings.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <tracing/tracing.hpp>

#include "svg/helpers/number.hpp"
#include <unicode/properties.hpp>
#include <unicode/string_width.hpp>
#include <unicode/utf8.hpp>

namespace quendle::svg::helpers {
namespace {

using handlebars::HelperContext;
using handlebars::RenderError;

// Parameter `index` as a string, or the helper's missing-parameter or type error.
std::expected<std::string_view, RenderError> string_param(const HelperContext& h, std::size_t index) {
  const handlebars::Param* p = h.param(index);
  if (!p) return std::unexpected(RenderError::missing_param(std::string(h.name()), index));
  if (!p->value().is_string()) {
    return std::unexpected(RenderError::param_type(std::string(h.name()), std::to_string(index), "string"));
  }
  // The result is a view and owns no text, so it must not outlive the string it points into.
  return p->value().as_string();
}

// See css_escape.
void append_css_escaped(std::string& out, std::string_view text) {
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above and cannot match these ASCII cases.
  for (const char c : text) {
    switch (c) {
      case '\\':
      case '\'':
      case '"':
        out += '\\';
        out += c;
        break;
      // A hexadecimal escape takes the blank after it as its end.
      case '\n': out += "\\a "; break;
      case '\r': out += "\\d "; break;
      case '\f': out += "\\c "; break;
      default: out += c; break;
    }
  }
}

}  // namespace

std::size_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  // A final line feed ends the last line and does not open another: "a\nb" and "a\nb\n" both count
  // 2.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
}

Result count_lines(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  return json::Value(line_count(*text));
}

Result split_lines(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  std::vector<json::Value> lines;
  // line_count follows the same rule as the loop below, so the reserved size is the exact number
  // of lines.
  lines.reserve(line_count(*text));
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    // Without a line feed, lf is npos and substr takes the whole remainder. Blank lines are kept:
    // "a\n\nb\n" gives "a", "" and "b". A carriage return stays at the end of its line.
    lines.emplace_back(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  }
  return json::Value::array(lines);
}

Result tab_runs(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  std::uint64_t column = 0;
  if (const handlebars::Param* p = h.hash_param("column")) {
    if (!p->value().is_unsigned())
      return std::unexpected(RenderError::param_type(std::string(h.name()), "column", "integer"));
    column = p->value().as_unsigned();
  }
  std::vector<json::Value> runs;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const bool tab = rest.front() == '\t';
    // Each tab is a run of its own, while other text runs up to the next tab. A run is therefore
    // never empty, and the loop always advances.
    const std::string_view run = tab ? rest.substr(0, 1) : rest.substr(0, rest.find('\t'));
    const json::Value width = text_width_from(run, column);
    const std::array<json::Member, 4> members = {json::Member{"column", json::Value(column)},
                                                 json::Member{"tab", json::Value(tab)},
                                                 json::Member{"text", json::Value(run)}, json::Member{"width", width}};
    runs.push_back(json::Value::object(members));
    // The next run starts where this one ended. For "a\tb" from column 0, the runs start at
    // columns 0, 1 and 8, and the tab is 7 wide.
    column += width.as_unsigned();
    rest.remove_prefix(run.size());
  }
  return json::Value::array(runs);
}

Result repeat(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  const handlebars::Param* count_param = h.param(1);
  if (!count_param) return std::unexpected(RenderError::missing_param(std::string(h.name()), 1));
  const json::Value& count_value = count_param->value();
  if (!count_value.is_unsigned())
    return std::unexpected(RenderError::param_type(std::string(h.name()), "1", "integer"));
  const std::uint64_t count = count_value.as_unsigned();
  // Dividing the limit avoids a product that could overflow before it is compared; the empty test
  // keeps the divisor from being zero. Past this check, the size passed to reserve is within the
  // limit.
  if (!text->empty() && count > max_repeat_bytes / text->size()) {
    return std::unexpected(RenderError::other(fmt::format("repeated text too long: {} times {} bytes, use <= {} bytes",
                                                          count, text->size(), max_repeat_bytes)));
  }
  std::string out;
  out.reserve(text->size() * count);
  // Empty text passes the limit with any count, so the loop must stop on it at once instead of
  // counting to the end.
  for (std::uint64_t i = 0; i < count && !text->empty(); ++i) out += *text;
  return json::Value(out);
}

Result trim(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  bool start = true;
  bool end = true;
  if (const handlebars::Param* side = h.hash_param("side")) {
    const json::Value& v = side->value();
    const std::string_view s = v.is_string() ? v.as_string() : "";
    if (s == "start") {
      end = false;
    } else if (s == "end") {
      start = false;
    } else if (s != "both") {
      return std::unexpected(
          RenderError::param_type(std::string(h.name()), "side", "one of `start`, `end`, or `both`"));
    }
  }
  std::string_view rest = *text;
  // Works on whole code points, so white space of several bytes is removed completely. Malformed
  // bytes count as content and stop the trimming.
  while (start && !rest.empty()) {
    const unicode::CodePoint first = unicode::decode(rest, 0, unicode::Utf8Policy::Strict);
    if (!first.well_formed || !unicode::is_white_space(first.value)) break;
    rest.remove_prefix(first.length);
  }
  // Text that is all white space has already been used up when both sides are trimmed, and this
  // loop then does nothing.
  while (end && !rest.empty()) {
    const unicode::CodePoint last = unicode::decode_last(rest);
    if (!last.well_formed || !unicode::is_white_space(last.value)) break;
    rest.remove_suffix(last.length);
  }
  return json::Value(rest);
}

Result char_width(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  // The column option selects the measurement: with it, even as 0, tabs advance to tab stops;
  // without it, the text goes to text_width, which applies no tab stops.
  if (const handlebars::Param* column = h.hash_param("column")) {
    if (!column->value().is_unsigned()) {
      return std::unexpected(RenderError::param_type(std::string(h.name()), "column", "integer"));
    }
    return text_width_from(*text, column->value().as_unsigned());
  }
  return text_width(*text);
}

json::Value text_width(std::string_view text) { return json::Value(unicode::string_width(text)); }

json::Value text_width_from(std::string_view text, std::uint64_t column) {
  constexpr std::uint64_t TAB_STOPS = 8;
  std::uint64_t at = column;
  for (;;) {
    const std::size_t tab = text.find('\t');
    at += unicode::string_width(text.substr(0, tab));
    if (tab == std::string_view::npos) break;
    // Moves to the next multiple of 8, at least one column on, even from a stop. "ab\tc" from
    // column 3 reaches 5, then 8, then 9, so its width is 6.
    at = (at / TAB_STOPS + 1) * TAB_STOPS;
    text.remove_prefix(tab + 1);
  }
  return json::Value(at - column);
}

Result css_escape(HelperContext& h) {
  const auto text = string_param(h, 0);
  if (!text) return std::unexpected(text.error());
  std::string out;
  append_css_escaped(out, *text);
  return json::Value(out);
}

Result type_of(HelperContext& h) {
  const handlebars::Param* p = h.param(0);
  if (!p) return std::unexpected(RenderError::missing_param(std::string(h.name()), 0));
  switch (p->value().kind()) {
    case json::Kind::Null: return json::Value("null");
    case json::Kind::Bool: return json::Value("bool");
    // The three ways of holding a number are one type to a template.
    case json::Kind::Unsigned:
    case json::Kind::Negative:
    case json::Kind::Double: return json::Value("number");
    case json::Kind::String: return json::Value("string");
    case json::Kind::Array: return json::Value("array");
    case json::Kind::Object: break;
  }
  return json::Value("object");
}

Result debug(HelperContext& h) {
  std::string message;
  if (h.has_template()) {
    // The block is rendered before anything is logged, so an error inside it is returned and no
    // event is written.
    auto text = h.render_block_to_string();
    if (!text) return std::unexpected(text.error());
    message = std::move(*text);
  }
  // The block text becomes the message, and the hash parameters go together into one field.
  TRACING_INFO("quendle::svg", message, tracing::Field{"values", handlebars::debug_form(h.hash())});
  return nullptr;
}

}  // namespace quendle::svg::helpers
