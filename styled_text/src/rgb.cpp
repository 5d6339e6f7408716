/*
 * Formats the three channels as numbers, for example Rgb(255, 135, 0).
 */
#include "styled_text/rgb.hpp"

#include <fmt/format.h>

namespace styled_text {

std::string debug_form(const Rgb& color) { return fmt::format("Rgb({}, {}, {})", color.r, color.g, color.b); }

}  // namespace styled_text
