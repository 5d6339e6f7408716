#pragma once

// The text, type and debug helpers: count_lines, split_lines, repeat, trim, char_width,
// css_escape, typeof and debug.

#include <cstddef>
#include <string_view>

#include <json/value.hpp>

#include "svg/helpers/trace.hpp"

namespace quendle::svg::helpers {

/// `count_lines text`: line feeds, plus one when the text does not end with one (0 for "").
Result count_lines(handlebars::HelperContext& h);
/// `split_lines text`: the lines without their line feeds (a carriage return stays).
Result split_lines(handlebars::HelperContext& h);
/// `repeat text count`: the text count times.
Result repeat(handlebars::HelperContext& h);
/// The longest text `repeat` builds, in bytes.
inline constexpr std::size_t max_repeat_bytes = std::size_t{256} << 20;
/// `trim text side="start"|"end"|"both"`: without Unicode white space at those ends.
Result trim(handlebars::HelperContext& h);
/// `char_width text`: the display width of the whole text.
Result char_width(handlebars::HelperContext& h);
/// What char_width returns for the text.
json::Value text_width(std::string_view text);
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
