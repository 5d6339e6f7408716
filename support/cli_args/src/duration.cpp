/*
 * Turns text such as "1h 30m" into seconds plus leftover nanoseconds, and turns such a value back
 * into text. The parser walks the text once by byte position, reading a number, then a unit, and
 * adding the exact product to a 128-bit nanosecond total that is split into seconds and
 * nanoseconds at the end. No floating point is involved, so a fraction is either exact or refused.
 * Printing goes through the saturating conversion and falls back to plain seconds when that
 * reaches its ceiling.
 */
#include "cli_args/duration.hpp"

#include <array>
#include <limits>
#include <numeric>

#include <fmt/format.h>
#include <debug_text/debug_string.hpp>

#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

namespace cli_args {

namespace {

// Totals reach u64::MAX seconds in nanoseconds, beyond 64 bits.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t NANOS_PER_SEC = 1'000'000'000;

struct Unit {
  std::string_view name;
  // The largest factor, a year, is below 2^55, so a 64-bit count times any unit stays below 2^119
  // and fits u128.
  std::uint64_t nanos;
};

constexpr std::uint64_t S = NANOS_PER_SEC;
// Names are compared with case, which is what separates "m" (minute) from "M" (month). A month is
// 30.44 days and a year 365.25 days, both fixed lengths independent of the calendar.
constexpr std::array UNITS = {
    Unit{"ns", 1},
    Unit{"nsec", 1},
    Unit{"nanos", 1},
    Unit{"us", 1000},
    Unit{"\u00b5s", 1000},
    Unit{"usec", 1000},
    Unit{"ms", 1'000'000},
    Unit{"msec", 1'000'000},
    Unit{"millis", 1'000'000},
    Unit{"s", S},
    Unit{"sec", S},
    Unit{"secs", S},
    Unit{"second", S},
    Unit{"seconds", S},
    Unit{"m", 60 * S},
    Unit{"min", 60 * S},
    Unit{"mins", 60 * S},
    Unit{"minute", 60 * S},
    Unit{"minutes", 60 * S},
    Unit{"h", 3600 * S},
    Unit{"hr", 3600 * S},
    Unit{"hrs", 3600 * S},
    Unit{"hour", 3600 * S},
    Unit{"hours", 3600 * S},
    Unit{"d", 86400 * S},
    Unit{"day", 86400 * S},
    Unit{"days", 86400 * S},
    Unit{"w", 604800 * S},
    Unit{"wk", 604800 * S},
    Unit{"wks", 604800 * S},
    Unit{"week", 604800 * S},
    Unit{"weeks", 604800 * S},
    Unit{"M", 2630016 * S},
    Unit{"month", 2630016 * S},
    Unit{"months", 2630016 * S},
    Unit{"y", 31557600 * S},
    Unit{"yr", 31557600 * S},
    Unit{"yrs", 31557600 * S},
    Unit{"year", 31557600 * S},
    Unit{"years", 31557600 * S},
};

// Covers both refusals: a fraction that does not come to whole nanoseconds, and a sum above
// MAX_TOTAL.
const std::string TOO_LARGE =
    "number is too large or cannot be represented without a lack of precision (values below 1ns are not supported)";

// The largest total: u64::MAX seconds and 999999999 nanoseconds.
constexpr u128 MAX_TOTAL =
    static_cast<u128>(std::numeric_limits<std::uint64_t>::max()) * NANOS_PER_SEC + (NANOS_PER_SEC - 1);

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the letter at text[at] (ASCII letters and the micro sign), or 0.
std::size_t letter_length(std::string_view text, std::size_t at) {
  // Requires at < text.size(). The substr below clamps at the end, so a lone last byte cannot
  // match the two-byte micro sign.
  const char c = text[at];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 1;
  if (text.substr(at, 2) == "\u00b5") return 2;
  return 0;
}

// The length of the white space character at text[at], or 0.
std::size_t white_space_length(std::string_view text, std::size_t at) {
  // A malformed sequence counts as no white space, so the parser goes on to report its position
  // instead of skipping it.
  const unicode::CodePoint c = unicode::decode(text, at, unicode::Utf8Policy::Strict);
  return c.well_formed && unicode::is_white_space(c.value) ? c.length : 0;
}

std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const std::size_t n = white_space_length(text, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

// `integer`.`fraction` units of `unit_nanos` nanoseconds, or none when it is not a whole number of
// nanoseconds or larger than any total.
std::optional<u128> amount(std::string_view integer, std::string_view fraction, std::uint64_t unit_nanos) {
  u128 whole = 0;
  for (const char c : integer) {
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so a long run of digits stops here before `whole` can wrap.
    if (whole > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  }
  u128 total = whole * unit_nanos;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Reached for "2s", "2.s" and "2.0s" alike: with no fraction left the product is already exact.
  if (fraction.empty()) return total;
  // A fraction without trailing zeros is divisible by 2 or by 5 at most, never by 10, so beyond 30
  // digits it cannot make whole nanoseconds with any unit.
  if (fraction.size() > 30) return std::nullopt;
  u128 numerator = 0;
  u128 denominator = 1;
  for (const char c : fraction) {
    numerator = numerator * 10 + static_cast<unsigned>(c - '0');
    denominator *= 10;
  }
  // numerator * unit / denominator, which must come out whole.
  u128 a = denominator;
  u128 b = unit_nanos;
  // Euclid's algorithm leaves the greatest common divisor of denominator and unit in `a`.
  // Cancelling it first avoids numerator * unit, which could exceed 128 bits.
  while (b != 0) {
    const u128 t = a % b;
    a = b;
    b = t;
  }
  const u128 reduced = denominator / a;
  // What remains of the denominator must divide the numerator. For 0.00000000005m that is 5 /
  // 10^11 of 6 * 10^10 ns: a = 2 * 10^10, reduced = 5, and 5 / 5 * 3 gives 3 ns. For 0.5ns,
  // reduced is 10 and 5 % 10 is not 0, so there is no result.
  if (numerator % reduced != 0) return std::nullopt;
  return total + numerator / reduced * (unit_nanos / a);
}

}  // namespace

std::chrono::nanoseconds Duration::saturating_nanoseconds() const noexcept {
  using Rep = std::chrono::nanoseconds::rep;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Rep>::max());
  // This test keeps the multiplication below from overflowing: 9223372036 seconds pass, 9223372037
  // saturate.
  if (secs > max / NANOS_PER_SEC) return std::chrono::nanoseconds::max();
  const std::uint64_t total = secs * NANOS_PER_SEC;
  // Compares against max - nanos because total + nanos could itself pass the signed limit.
  if (total > max - nanos) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(static_cast<Rep>(total + nanos));
}

std::string debug_form(const Duration& duration) {
  const std::chrono::nanoseconds n = duration.saturating_nanoseconds();
  // The maximum doubles as the mark of saturation, so a duration of exactly that length also takes
  // the longer path, which still prints it exactly.
  if (n != std::chrono::nanoseconds::max()) return debug_text::duration_debug(n);
  // Beyond some 292 years: seconds with the nanoseconds as a fraction without trailing zeros.
  std::string out = std::to_string(duration.secs);
  if (duration.nanos != 0) {
    // Padding to nine digits keeps leading zeros: 50000000 ns becomes "050000000", then ".05". The
    // trimming loop ends because nanos is not 0 here.
    std::string fraction = fmt::format("{:09}", duration.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.' + fraction;
  }
  return out + "s";
}

std::expected<Duration, std::string> parse_duration(std::string_view text) {
  std::size_t at = skip_white_space(text, 0);
  if (at == text.size()) return std::unexpected("value was empty");
  // A lone "0" needs no unit; "00" and "0.0" still do.
  if (unicode::trim_white_space(text) == "0") return Duration{};
  u128 total = 0;
  // Positions in messages are byte offsets into the untrimmed text: " 1h -" fails at 4.
  const auto invalid_at = [&](std::size_t pos) -> std::expected<Duration, std::string> {
    return std::unexpected(fmt::format("invalid character at {}", pos));
  };
  const auto expected_number_at = [&](std::size_t pos) -> std::expected<Duration, std::string> {
    return std::unexpected(fmt::format("expected number at {}", pos));
  };
  while (at < text.size()) {
    // The number.
    if (!is_digit(text[at])) {
      if (letter_length(text, at) != 0 || text[at] == '.') return expected_number_at(at);
      return invalid_at(at);
    }
    const std::size_t number_start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    const std::string_view integer = text.substr(number_start, at - number_start);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
      const std::size_t fraction_start = ++at;
      while (at < text.size() && is_digit(text[at])) ++at;
      fraction = text.substr(fraction_start, at - fraction_start);
    }
    const std::string_view number = text.substr(number_start, at - number_start);
    // The unit.
    at = skip_white_space(text, at);
    if (at == text.size() || letter_length(text, at) == 0) {
      // The end of the text or the start of another number means the unit was left out, as in "5"
      // or "5 10s"; any other character is reported as invalid.
      if (at == text.size() || is_digit(text[at]) || text[at] == '.') {
        return std::unexpected(fmt::format("time unit needed, for example {0}sec or {0}ms", number));
      }
      return invalid_at(at);
    }
    const std::size_t unit_start = at;
    // Takes the longest run of letters, so "1h30m" splits at the 3, while "1hs" looks up "hs" and
    // fails as unknown.
    while (at < text.size()) {
      const std::size_t n = letter_length(text, at);
      if (n == 0) break;
      at += n;
    }
    // A unit must be followed by the end, a digit or white space; blanks between pairs are
    // therefore optional.
    if (at < text.size() && !is_digit(text[at]) && white_space_length(text, at) == 0) {
      if (text[at] == '.') return expected_number_at(at);
      return invalid_at(at);
    }
    const std::string_view unit_name = text.substr(unit_start, at - unit_start);
    const Unit* unit = nullptr;
    for (const Unit& u : UNITS) {
      if (u.name == unit_name) unit = &u;
    }
    if (unit == nullptr) {
      return std::unexpected(fmt::format(
          "unknown time unit \"{}\", supported units: ns, us/\u00b5s, ms, sec, min, hours, days, weeks, months, "
          "years (and few variations)",
          unit_name));
    }
    const auto value = amount(integer, fraction, unit->nanos);
    // total never exceeds MAX_TOTAL, so the subtraction cannot wrap.
    if (!value || *value > MAX_TOTAL - total) return std::unexpected(TOO_LARGE);
    total += *value;
    at = skip_white_space(text, at);
  }
  // The MAX_TOTAL bound makes the quotient fit 64 bits, and the remainder is below 10^9. "1m 1.5s"
  // gives 61 and 500000000.
  return Duration{static_cast<std::uint64_t>(total / NANOS_PER_SEC), static_cast<std::uint32_t>(total % NANOS_PER_SEC)};
}

}  // namespace cli_args
