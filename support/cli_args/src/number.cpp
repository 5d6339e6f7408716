#include "cli_args/number.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <integer/parse.hpp>

namespace cli_args {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `lower` must already be in lower case; only ASCII letters of `text` are folded.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether the (unsigned) decimal literal lies above 1 in magnitude: its first significant digit sits at
// a decimal exponent of at least 0. Only asked when the value is out of range, where this tells overflow
// from underflow.
bool magnitude_at_least_one(std::string_view digits) {
  std::int64_t position = 0;  // decimal exponent of the first significant digit, before the exponent part
  bool found = false;
  std::int64_t integer_digits = 0;
  bool in_fraction = false;
  std::int64_t fraction_index = 0;
  std::size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
    const char c = digits[i];
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (in_fraction) {
      ++fraction_index;
      if (!found && c != '0') {
        found = true;
        // Zeros after the point push the exponent down: the 1 in "0.001" sits at -3.
        position = -fraction_index;
      }
    } else if (found || c != '0') {
      if (!found) found = true;
      // Leading zeros are not counted, so "0012" has two integer digits and position 1.
      ++integer_digits;
    }
  }
  if (found && integer_digits > 0) position = integer_digits - 1;
  std::int64_t exponent = 0;
  if (i < digits.size()) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      // Stops growing at 10^9, which keeps a very long exponent from overflowing while leaving its
      // size decisive.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // "0.001e400" gives -3 + 400, so overflow; "1e-400" gives -400, so underflow.
  return position + exponent >= 0;
}

// digits ('.' digits)? with a digit somewhere, then an optional exponent with digits: the whole text.
bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  }
  // Lets "5." and ".5" through but not "." or "e5".
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::expected<double, std::string> parse_float(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse float from empty string");
  const std::string invalid = "invalid float literal";
  std::string_view s = text;
  bool negative = false;
  // from_chars does not accept a leading "+", so the sign is handled here. A second sign, as in
  // "+-1", then fails the grammar check.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0;
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(s, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // from_chars alone would take "nan(...)" and a prefix of the text; the grammar is checked first.
    if (!is_decimal_literal(s)) return std::unexpected(invalid);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // from_chars leaves `value` untouched on a range error, so the result has to be chosen here.
    if (ec == std::errc::result_out_of_range) {
      value = magnitude_at_least_one(s) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
      return std::unexpected(invalid);
    }
  }
  // Negating last also gives "-inf" its sign and turns "-1e-400" into negative zero.
  return negative ? -value : value;
}

std::expected<std::uint64_t, std::string> parse_positive_u64(std::string_view text) {
  const auto value = integer::parse_non_zero<std::uint64_t>(text);
  if (!value) return std::unexpected(value.error().message());
  return *value;
}

}  // namespace cli_args
