/*
 * Copies well-formed characters unchanged and writes the three bytes of U+FFFD for each other
 * unit, so the result can outgrow the reserved size.
 */
#include "text.hpp"

#include <unicode/utf8.hpp>

namespace cli_args::detail {

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unicode::CodePoint c : unicode::code_points(bytes, unicode::Utf8Policy::Lenient)) {
    if (c.well_formed) {
      out.append(bytes.substr(c.offset, c.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace cli_args::detail
