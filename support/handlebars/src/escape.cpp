/*
 * Replaces `&`, `<`, `>`, both quotes, the backtick and `=` by HTML entities; append_escaped
 * extends a caller's string, and escape_html uses it to fill a new one.
 */
#include "handlebars/escape.hpp"

#include <array>

namespace handlebars {

namespace {
constexpr std::array<bool, 256> ESCAPED = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("&<>\"'`=")) t[c] = true;
  return t;
}();
}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    // Plain bytes are gathered into a run and appended in one call instead of singly.
    const char* run = p;
    while (p != end && !ESCAPED[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    switch (*p) {
      case '&': out.append("&amp;", 5); break;
      case '<': out.append("&lt;", 4); break;
      case '>': out.append("&gt;", 4); break;
      case '"': out.append("&quot;", 6); break;
      case '\'': out.append("&#x27;", 6); break;
      case '`': out.append("&#x60;", 6); break;
      // Left for `=` alone: `a=b` becomes `a&#x3D;b`.
      default: out.append("&#x3D;", 6); break;
    }
    ++p;
  }
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

}  // namespace handlebars
