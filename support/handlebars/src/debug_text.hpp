/*
 * Builds the quoted text byte by byte in one pass, leaving bytes from 0x80 up as they are, so
 * UTF-8 stays intact.
 */
#pragma once
// Quoting of texts in debug forms: double quotes with backslash escapes.

#include <string>
#include <string_view>

namespace handlebars {

inline std::string debug_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          // Two digits in every case: byte 0x1b gives hex[1] and hex[11], hence `\x1b`.
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace handlebars
