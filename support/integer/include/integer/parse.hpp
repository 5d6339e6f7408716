#pragma once
// Decimal integers read from text as a typed value is: an optional sign and digits, nothing else.

#include <concepts>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace integer {

// Why a text is not a decimal integer of the wanted type.
class ParseIntError {
 public:
  enum class Kind : std::uint8_t { Empty, InvalidDigit, PosOverflow, NegOverflow, Zero };

  constexpr explicit ParseIntError(Kind kind) noexcept : kind_(kind) {}
  constexpr Kind kind() const noexcept { return kind_; }
  // "cannot parse integer from empty string", "invalid digit found in string", "number too large to fit
  // in target type", "number too small to fit in target type", "number would be zero for non-zero type"
  std::string message() const;

  friend constexpr bool operator==(const ParseIntError&, const ParseIntError&) = default;

 private:
  Kind kind_;
};

// "ParseIntError { kind: Empty }"
std::string debug_form(const ParseIntError& error);

// An optional "+" (or "-" when T is signed) and one or more decimal digits, within the range of T. Read from
// the left: the first character that is no digit (InvalidDigit; also a sign alone), or else the first digit
// that leaves the range (PosOverflow, NegOverflow), decides; an empty text is Empty. Leading zeros are digits.
// The integer types, bool aside.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <Integer T>
std::expected<T, ParseIntError> parse(std::string_view text) noexcept {
  using Kind = ParseIntError::Kind;
  if (text.empty()) return std::unexpected(ParseIntError(Kind::Empty));
  bool negative = false;
  if (text.front() == '+' || (std::is_signed_v<T> && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected(ParseIntError(Kind::InvalidDigit));
  }
  // Accumulated towards the sign, so that the most negative value fits.
  T value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected(ParseIntError(Kind::InvalidDigit));
    const T digit = static_cast<T>(c - '0');
    if (__builtin_mul_overflow(value, T{10}, &value) ||
        (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
      return std::unexpected(ParseIntError(negative ? Kind::NegOverflow : Kind::PosOverflow));
    }
  }
  return value;
}

// As parse, for a number that must not be zero: zero is Zero.
template <Integer T>
std::expected<T, ParseIntError> parse_non_zero(std::string_view text) noexcept {
  const auto value = parse<T>(text);
  if (value && *value == 0) return std::unexpected(ParseIntError(ParseIntError::Kind::Zero));
  return value;
}

}  // namespace integer
