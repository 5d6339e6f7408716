/*
 * Prints a span's offset, length and style, nesting the style's own debug form.
 */
#include "styled_text/styled_span.hpp"

#include <fmt/format.h>

namespace styled_text {

std::string debug_form(const StyledSpan& span) {
  return fmt::format("StyledSpan {{ start: {}, len: {}, style: {} }}", span.start, span.len, debug_form(span.style));
}

}  // namespace styled_text
