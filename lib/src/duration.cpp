/*
 * Adds durations with the count clamped to its range, and builds steady-clock deadlines on that
 * sum.
 */
#include "quendle/duration.hpp"

#include <cstdint>
#include <limits>

namespace quendle {

Duration saturating_add(Duration a, Duration b) {
  using Rep = Duration::rep;
  Rep result = 0;
  if (__builtin_add_overflow(a.count(), b.count(), &result)) {
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // end was passed.
    result = b.count() > 0 ? std::numeric_limits<Rep>::max() : std::numeric_limits<Rep>::min();
  }
  return Duration(result);
}

std::chrono::steady_clock::time_point saturating_deadline(std::chrono::steady_clock::time_point from, Duration d) {
  using Clock = std::chrono::steady_clock;
  auto since_epoch = std::chrono::duration_cast<Duration>(from.time_since_epoch());
  auto sum = saturating_add(since_epoch, d);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(sum));
}

}  // namespace quendle
