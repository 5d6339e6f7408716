#include "styled_text/detail/lcs.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace styled_text::detail {

namespace {

// Collects runs in order, merging those that touch.
class Runs {
 public:
  void add(std::size_t a_start, std::size_t b_start, std::size_t len) {
    if (len == 0) return;
    if (!runs_.empty()) {
      CommonRun& last = runs_.back();
      if (last.a_start + last.len == a_start && last.b_start + last.len == b_start) {
        last.len += len;
        return;
      }
    }
    runs_.push_back(CommonRun{a_start, b_start, len});
  }
  std::vector<CommonRun> take() && { return std::move(runs_); }

 private:
  std::vector<CommonRun> runs_;
};

class Search {
 public:
  Search(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, Runs& runs) : a_{a}, b_{b}, runs_{runs} {}

  // The box a[x0, x1) x b[y0, y1), by the table.
  void by_table(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
    if (std::min(x1 - x0, y1 - y0) < std::numeric_limits<std::uint16_t>::max()) {
      table<std::uint16_t>(x0, x1, y0, y1);
    } else {
      table<std::uint32_t>(x0, x1, y0, y1);
    }
  }

  // The whole of both sequences, in linear space.
  void by_splitting() {
    const std::size_t diagonals = a_.size() + b_.size() + 3;
    forward_.assign(diagonals, 0);
    backward_.assign(diagonals, 0);
    solve(0, a_.size(), 0, b_.size());
  }

 private:
  using Index = std::ptrdiff_t;

  void solve(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
    std::size_t prefix = 0;
    while (x0 + prefix < x1 && y0 + prefix < y1 && a_[x0 + prefix] == b_[y0 + prefix]) ++prefix;
    runs_.add(x0, y0, prefix);
    x0 += prefix;
    y0 += prefix;
    std::size_t suffix = 0;
    while (x1 - suffix > x0 && y1 - suffix > y0 && a_[x1 - suffix - 1] == b_[y1 - suffix - 1]) ++suffix;
    x1 -= suffix;
    y1 -= suffix;
    if (x0 < x1 && y0 < y1) {
      const auto [x, y] = split(x0, x1, y0, y1);
      solve(x0, x, y0, y);
      solve(x, x1, y, y1);
    }
    runs_.add(x1, y1, suffix);
  }

  // cells[i][j] is the length of a longest common subsequence of a[x0 + i, x1) and b[y0 + j, y1).
  template <class Cell>
  void table(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
    const std::size_t n = x1 - x0;
    const std::size_t m = y1 - y0;
    const std::size_t width = m + 1;
    std::vector<Cell> cells((n + 1) * width, 0);
    for (std::size_t i = n; i-- > 0;) {
      Cell* row = &cells[i * width];
      const Cell* below = row + width;
      const std::uint32_t ai = a_[x0 + i];
      for (std::size_t j = m; j-- > 0;) {
        row[j] = ai == b_[y0 + j] ? static_cast<Cell>(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
      if (a_[x0 + i] == b_[y0 + j]) {
        runs_.add(x0 + i, y0 + j, 1);
        ++i;
        ++j;
      } else if (cells[(i + 1) * width + j] >= cells[i * width + j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
  }

  // A point on a shortest edit path through the box whose first and last elements differ, found by
  // searching from both corners at once, one edit at a time, until the two searches meet. Diagonal d holds
  // the points with x - y = d; forward_[d] is the furthest x reached from the top left, backward_[d] the
  // smallest x reached from the bottom right. The searches stay within the diagonals of the box; the
  // values just outside the covered range are sentinels that never win.
  std::pair<std::size_t, std::size_t> split(std::size_t x0_, std::size_t x1_, std::size_t y0_, std::size_t y1_) {
    const auto x0 = static_cast<Index>(x0_);
    const auto x1 = static_cast<Index>(x1_);
    const auto y0 = static_cast<Index>(y0_);
    const auto y1 = static_cast<Index>(y1_);
    // Diagonal d is stored at d + offset, which keeps every index from dmin - 1 to dmax + 1 in range.
    const auto offset = static_cast<Index>(b_.size()) + 1;
    Index* const fd = forward_.data() + offset;
    Index* const bd = backward_.data() + offset;
    constexpr Index below_all = -1;
    constexpr Index above_all = std::numeric_limits<Index>::max();

    const Index dmin = x0 - y1;
    const Index dmax = x1 - y0;
    const Index fmid = x0 - y0;
    const Index bmid = x1 - y1;
    const bool odd = ((fmid - bmid) & 1) != 0;
    Index fmin = fmid;
    Index fmax = fmid;
    Index bmin = bmid;
    Index bmax = bmid;
    fd[fmid] = x0;
    bd[bmid] = x1;
    for (;;) {
      if (fmin > dmin) {
        fd[--fmin - 1] = below_all;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        fd[++fmax + 1] = below_all;
      } else {
        --fmax;
      }
      for (Index d = fmax; d >= fmin; d -= 2) {
        const Index lo = fd[d - 1];
        const Index hi = fd[d + 1];
        Index x = lo >= hi ? lo + 1 : hi;
        Index y = x - d;
        while (x < x1 && y < y1 && a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)]) {
          ++x;
          ++y;
        }
        fd[d] = x;
        if (odd && bmin <= d && d <= bmax && bd[d] <= x) return at(x, y);
      }

      if (bmin > dmin) {
        bd[--bmin - 1] = above_all;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        bd[++bmax + 1] = above_all;
      } else {
        --bmax;
      }
      for (Index d = bmax; d >= bmin; d -= 2) {
        const Index lo = bd[d - 1];
        const Index hi = bd[d + 1];
        Index x = lo < hi ? lo : hi - 1;
        Index y = x - d;
        while (x > x0 && y > y0 && a_[static_cast<std::size_t>(x - 1)] == b_[static_cast<std::size_t>(y - 1)]) {
          --x;
          --y;
        }
        bd[d] = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd[d]) return at(x, y);
      }
    }
  }

  static std::pair<std::size_t, std::size_t> at(Index x, Index y) {
    return {static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
  }

  std::span<const std::uint32_t> a_;
  std::span<const std::uint32_t> b_;
  Runs& runs_;
  std::vector<Index> forward_;
  std::vector<Index> backward_;
};

}  // namespace

std::vector<CommonRun> longest_common_subsequence(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                                  std::size_t table_cell_limit) {
  Runs runs;
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - suffix - 1] == b[b.size() - suffix - 1]) {
    ++suffix;
  }
  runs.add(0, 0, prefix);
  const std::size_t n = a.size() - prefix - suffix;
  const std::size_t m = b.size() - prefix - suffix;
  if (n > 0 && m > 0) {
    if (n <= table_cell_limit / m) {
      Search{a, b, runs}.by_table(prefix, prefix + n, prefix, prefix + m);
    } else {
      // An element that only one side has is in no common subsequence: leaving those out first spares the
      // search its slowest case, two texts that share (almost) nothing.
      const auto middle_a = a.subspan(prefix, n);
      const auto middle_b = b.subspan(prefix, m);
      const std::uint32_t largest = std::max(*std::ranges::max_element(middle_a), *std::ranges::max_element(middle_b));
      constexpr std::uint8_t in_a = 1;
      constexpr std::uint8_t in_b = 2;
      std::vector<std::uint8_t> seen(std::size_t{largest} + 1, 0);
      for (const std::uint32_t x : middle_a) seen[x] |= in_a;
      for (const std::uint32_t x : middle_b) seen[x] |= in_b;
      std::vector<std::uint32_t> shared_a;
      std::vector<std::uint32_t> shared_b;
      std::vector<std::size_t> from_a;
      std::vector<std::size_t> from_b;
      for (std::size_t i = 0; i < n; ++i) {
        if ((seen[middle_a[i]] & in_b) != 0) {
          shared_a.push_back(middle_a[i]);
          from_a.push_back(prefix + i);
        }
      }
      for (std::size_t j = 0; j < m; ++j) {
        if ((seen[middle_b[j]] & in_a) != 0) {
          shared_b.push_back(middle_b[j]);
          from_b.push_back(prefix + j);
        }
      }
      Runs shared_runs;
      Search{shared_a, shared_b, shared_runs}.by_splitting();
      for (const CommonRun& run : std::move(shared_runs).take()) {
        for (std::size_t k = 0; k < run.len; ++k) runs.add(from_a[run.a_start + k], from_b[run.b_start + k], 1);
      }
    }
  }
  runs.add(a.size() - suffix, b.size() - suffix, suffix);
  return std::move(runs).take();
}

}  // namespace styled_text::detail
