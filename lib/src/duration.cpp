#include "quendle/duration.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace quendle {

Duration saturating_add(Duration a, Duration b) {
  using Rep = Duration::rep;
  Rep result = 0;
  if (__builtin_add_overflow(a.count(), b.count(), &result)) {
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

namespace {

// `integer` and a fraction of `fraction` over `unit` (a power of ten), with trailing zeros dropped.
std::string with_fraction(std::int64_t integer, std::int64_t fraction, std::int64_t unit, const char* suffix) {
  if (fraction == 0) return fmt::format("{}{}", integer, suffix);
  std::string digits;
  for (std::int64_t scale = unit / 10; scale > 0; scale /= 10) {
    digits += static_cast<char>('0' + (fraction / scale) % 10);
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return fmt::format("{}.{}{}", integer, digits, suffix);
}

}  // namespace

std::string debug_duration(Duration d) {
  std::int64_t ns = d.count();
  std::string sign;
  if (ns < 0) {
    sign = "-";
    ns = ns == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -ns;
  }
  constexpr std::int64_t kSecond = 1'000'000'000, kMilli = 1'000'000, kMicro = 1'000;
  if (ns >= kSecond) return sign + with_fraction(ns / kSecond, ns % kSecond, kSecond, "s");
  if (ns >= kMilli) return sign + with_fraction(ns / kMilli, ns % kMilli, kMilli, "ms");
  if (ns >= kMicro) return sign + with_fraction(ns / kMicro, ns % kMicro, kMicro, "µs");
  return sign + fmt::format("{}ns", ns);
}

}  // namespace quendle
