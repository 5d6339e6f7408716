#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace styled_text::detail {

// Elements a[a_start, a_start + len) equal b[b_start, b_start + len).
struct CommonRun {
  std::size_t a_start = 0;
  std::size_t b_start = 0;
  std::size_t len = 0;

  friend bool operator==(const CommonRun&, const CommonRun&) = default;
};

// Up to this many cells (after the common prefix and suffix are set aside) the comparison fills a table;
// above it a linear-space search takes over, so that large texts cost memory in proportion to their length.
inline constexpr std::size_t LCS_TABLE_CELL_LIMIT = 10'000'000;

// A longest common subsequence of `a` and `b`, as runs increasing in both sequences, touching runs merged.
// The elements are small numbers (line numbers, code points): the linear-space search keeps a flag for every
// value up to the largest.
std::vector<CommonRun> longest_common_subsequence(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                                  std::size_t table_cell_limit = LCS_TABLE_CELL_LIMIT);

}  // namespace styled_text::detail
