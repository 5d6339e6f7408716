#pragma once

#include <cstdint>
#include <string>

namespace xml {

// A byte range [start, end) of the input; offsets count from its start, a leading byte-order mark not
// counted.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  constexpr std::uint64_t size() const noexcept { return end - start; }
  friend constexpr bool operator==(const Range&, const Range&) = default;
};

// "4..9"
std::string debug_form(const Range& range);

}  // namespace xml
