#pragma once
// Durations of time-outs. Time-outs come from the command line unchecked, so arithmetic on them
// saturates instead of overflowing.

#include <chrono>

namespace quendle {

using Duration = std::chrono::nanoseconds;

// a + b, clamped to the range of `Duration`.
Duration saturating_add(Duration a, Duration b);
// A point `d` after `from` on the steady clock, or the clock's last point when that lies beyond it.
std::chrono::steady_clock::time_point saturating_deadline(std::chrono::steady_clock::time_point from, Duration d);

}  // namespace quendle
