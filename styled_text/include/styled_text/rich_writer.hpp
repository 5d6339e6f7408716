#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "styled_text/styled_str.hpp"
#include "styled_text/styled_string.hpp"

namespace styled_text {

// The rich-markup form of a view: its text between double quotes, each run preceded by its style words in
// double square brackets ('"a[[bold red on white]]b[[/]]c"'). Written, never read.
void append_rich(StyledStr view, std::string& out);
std::string to_rich(StyledStr view);

// Writes the rich-markup form to a text sink (see write_ansi for what a sink is).
template <class Sink>
auto write_rich(StyledStr view, Sink&& sink) -> std::invoke_result_t<Sink&, std::string_view> {
  return sink(std::string_view{to_rich(view)});
}

// Text as written inside the rich form: "[[" runs are broken with "[[*]]", quotes, backslashes, tab, CR, LF
// and NUL are backslash-escaped, unprintable characters (and a combining one that starts a piece) become
// "\u{hex}".
void append_escaped_rich_text(std::string_view text, std::string& out);
std::string escape_rich_text(std::string_view text);

}  // namespace styled_text
