/*
 * Prints a byte range as its two offsets.
 */
#include "xml/range.hpp"

#include <fmt/format.h>

namespace xml {

std::string debug_form(const Range& range) { return fmt::format("{}..{}", range.start, range.end); }

}  // namespace xml
