#pragma once

#include <cstdint>
#include <string>

#include "styled_text/text_style.hpp"

namespace styled_text {

// One style run: a byte range of a text and its style.
struct StyledSpan {
  std::uint64_t start = 0;
  std::uint64_t len = 0;
  TextStyle style;

  constexpr std::uint64_t end() const noexcept { return start + len; }

  friend constexpr bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

// "StyledSpan { start: 0, len: 2, style: TextStyle { ... } }"
std::string debug_form(const StyledSpan& span);

}  // namespace styled_text
