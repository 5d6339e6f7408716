/*
 * Gives colours their textual forms, a token and a debug form. Both switch on the kind first,
 * which decides how the stored components are read.
 */
#include "styled_text/color_spec.hpp"

#include <array>

#include <fmt/format.h>

#include "precondition.hpp"
#include "styled_text/hex_color.hpp"

namespace styled_text {

namespace {

constexpr std::array<const char*, 8> COLOR_NAMES{"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

}  // namespace

void ColorSpec::bad_basic_index() noexcept { detail::precondition_failed("basic colour index must be 0 to 15"); }

std::string ColorSpec::rich_token() const {
  switch (kind_) {
    case Kind::Ansi: {
      // The upper eight colours reuse the names of the lower eight with a mark added: 1 gives
      // "red", 9 gives "red!".
      std::string word = COLOR_NAMES[v0_ % 8];
      if (v0_ >= 8) word += '!';
      return word;
    }
    case Kind::Indexed: return fmt::format("color{}", v0_);
    case Kind::Rgb: return format_hex_color(Rgb{v0_, v1_, v2_});
  }
  return {};
}

std::string debug_form(const ColorSpec& color) {
  switch (color.kind()) {
    case ColorSpec::Kind::Ansi: return fmt::format("Ansi({})", *color.as_ansi());
    case ColorSpec::Kind::Indexed: return fmt::format("Indexed({})", *color.as_indexed());
    case ColorSpec::Kind::Rgb: return fmt::format("Rgb({})", debug_form(*color.as_rgb()));
  }
  return {};
}

}  // namespace styled_text
