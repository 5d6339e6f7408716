#pragma once

#include <cstdint>
#include <string>

namespace styled_text {

// A 24-bit colour: red, green and blue bytes.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// "Rgb(1, 2, 3)"
std::string debug_form(const Rgb& color);

}  // namespace styled_text
