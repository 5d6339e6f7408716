/*
 * Turns a styled view into quoted rich markup. append_rich walks the spans, writes a [[...]] tag
 * where a style has to be announced and sends each span's text through append_escaped_rich_text,
 * which marks literal "[[" and leaves single characters to escape_piece. All of them append to the
 * caller's string and keep what it already holds.
 */
#include "styled_text/rich_writer.hpp"

#include <fmt/format.h>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

namespace styled_text {

namespace {

// Escapes one piece of text; a grapheme-extending character is escaped when it starts the piece, since it
// would otherwise combine with whatever the writer put before it. A byte that is not part of a character
// shows as U+FFFD.
void escape_piece(std::string_view piece, std::string& out) {
  bool first = true;
  for (const unicode::CodePoint unit : unicode::code_points(piece, unicode::Utf8Policy::Strict)) {
    const char32_t c = unit.value;
    switch (c) {
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\'': out += "\\'"; break;
      default:
        if ((first && unicode::is_grapheme_extend(c)) || !unicode::is_printable(c)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else if (!unit.well_formed) {
          out += "\uFFFD";
        } else {
          // The source bytes are copied as they are, so nothing is encoded again.
          out.append(piece.substr(unit.offset, unit.length));
        }
    }
    first = false;
  }
}

}  // namespace

void append_escaped_rich_text(std::string_view text, std::string& out) {
  for (;;) {
    const std::size_t pos = text.find("[[");
    if (pos == std::string_view::npos) {
      escape_piece(text, out);
      return;
    }
    // The whole run of '[' is taken at once: "a[[[b" is written as "a[[[", then "[[*]]", then "b".
    std::size_t end = pos + 2;
    while (end < text.size() && text[end] == '[') ++end;
    escape_piece(text.substr(0, end), out);
    out += "[[*]]";
    text.remove_prefix(end);
  }
}

std::string escape_rich_text(std::string_view text) {
  std::string out;
  append_escaped_rich_text(text, out);
  return out;
}

void append_rich(StyledStr view, std::string& out) {
  out += '"';
  const std::string_view text = view.text();
  bool first = true;
  for (const StyledSpan span : view.spans()) {
    // Only a plain first span goes without a tag. A plain span after a red one needs "[[/]]", or
    // its text would read as red.
    if (!first || !span.style.is_plain()) {
      out += "[[";
      const auto tokens = span.style.rich_tokens();
      if (span.style.is_plain()) out += '/';
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) out += ' ';
        out += tokens[i];
      }
      out += "]]";
    }
    append_escaped_rich_text(text.substr(span.start, span.len), out);
    first = false;
  }
  out += '"';
}

std::string to_rich(StyledStr view) {
  std::string out;
  append_rich(view, out);
  return out;
}

}  // namespace styled_text
