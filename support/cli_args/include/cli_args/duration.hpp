#pragma once
// Human-readable durations as command-line values: "500ms", "4s", "1min 30s", "1.5h".

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace cli_args {

// A span of time with nanosecond resolution: whole seconds and the nanoseconds below one second.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  // below 1'000'000'000

  static constexpr Duration from_millis(std::uint64_t ms) {
    return {ms / 1000, static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
  }
  // Whole seconds plus nanoseconds divided by 10^9.
  double as_secs_f64() const noexcept { return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9; }
  // In nanoseconds, clamped to the largest count that std::chrono::nanoseconds holds.
  std::chrono::nanoseconds saturating_nanoseconds() const noexcept;

  friend auto operator<=>(const Duration&, const Duration&) = default;
};

// Its number with a unit: 0ns, 250µs, 500ms, 4s, 1.5s, 90s.
std::string debug_form(const Duration& duration);

// One or more pairs of a number (digits with an optional fraction after ".") and a unit (a run of
// letters, case-sensitive: "1M" is a month, "1m" a minute), with or without white space between number
// and unit and between pairs; the pairs add up. "0" alone is zero. Units: ns/nsec/nanos,
// us/µs/usec, ms/msec/millis, s/sec/secs/second/seconds, m/min/mins/minute/minutes,
// h/hr/hrs/hour/hours, d/day/days, w/wk/wks/week/weeks, M/month/months (30.44 days),
// y/yr/yrs/year/years (365.25 days). Rejections, with N a byte position:
//   "value was empty", "invalid character at N", "expected number at N",
//   "time unit needed, for example 5sec or 5ms", "unknown time unit \"x\", supported units: ...",
//   "number is too large or cannot be represented without a lack of precision (values below 1ns are
//   not supported)".
// The text is taken as UTF-8 (the micro sign and Unicode white space are recognised).
std::expected<Duration, std::string> parse_duration(std::string_view text);

}  // namespace cli_args
