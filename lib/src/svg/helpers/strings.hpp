#pragma once

// The text, type and debug helpers: count_lines, split_lines, tab_runs, repeat, trim, char_width,
// css_escape, typeof and debug.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <json/value.hpp>

#include "svg/helpers/trace.hpp"

namespace quendle::svg::helpers {

/// `count_lines text`: line feeds, plus one when the text does not end with one (0 for "").
Result count_lines(handlebars::HelperContext& h);
/// `split_lines text`: the lines without their line feeds (a carriage return stays).
Result split_lines(handlebars::HelperContext& h);
/// The number of lines count_lines gives and split_lines cuts.
std::size_t line_count(std::string_view text);
/// `tab_runs text column=N`: the text cut into runs without tabs and single tabs, in order, each an
/// object: `text`, `tab` (whether it is a tab), `column` (where it starts when the text starts at
/// column N, 0 without the hash) and `width` (the columns it takes: a tab stops at the next
/// multiple of 8). The empty text has no runs.
Result tab_runs(handlebars::HelperContext& h);
/// `repeat text count`: the text count times.
Result repeat(handlebars::HelperContext& h);
/// The longest text `repeat` builds, in bytes.
inline constexpr std::size_t max_repeat_bytes = std::size_t{256} << 20;
/// `trim text side="start"|"end"|"both"`: without Unicode white space at those ends.
Result trim(handlebars::HelperContext& h);
/// `char_width text`: the display width of the whole text. `char_width text column=N`: the columns
/// the text takes written from column N, where a tab stops at the next multiple of 8 columns (as in
/// a terminal) rather than counting one.
Result char_width(handlebars::HelperContext& h);
/// What char_width returns for the text.
json::Value text_width(std::string_view text);
/// What char_width returns for the text written from `column`.
json::Value text_width_from(std::string_view text, std::uint64_t column);
/// `css_escape text`: the text as the inside of a quoted CSS string: backslash and both quotation
/// marks after a backslash, line feed, carriage return and form feed (which end a CSS string) as
/// hexadecimal escapes ("\\a "). Written through {{...}}, it is escaped for XML after that.
Result css_escape(handlebars::HelperContext& h);
/// `typeof value`: "null", "bool", "number", "string", "array" or "object".
Result type_of(handlebars::HelperContext& h);
/// `{{#debug key=value ...}}message{{/debug}}`: logs the message and the hash at INFO level
/// (target quendle::svg) and writes nothing.
Result debug(handlebars::HelperContext& h);

}  // namespace quendle::svg::helpers
