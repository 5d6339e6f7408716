#pragma once

// Text forms of numbers: the JSON text, the debug form and the plain (exponent-free) form of a
// double, and decimal integers. Every form of a finite double uses the shortest digits that read
// back to the same value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace json {

/// JSON text of a double: shortest round-tripping digits with a fractional part kept ("1.0",
/// "0.7", "-0.0"); exponent form ("1e16", "2.5e-7") when the magnitude is at least 1e16 or is
/// not zero and below 1e-4. Non-finite values are written "null".
std::string double_text(double value);
void append_double(std::string& out, double value);
/// The same text written at `out`, which has room for at least `MAX_DOUBLE_TEXT` bytes; returns
/// the end of the text.
inline constexpr std::size_t MAX_DOUBLE_TEXT = 32;
char* write_double(char* out, double value);

/// Debug form of a double: as `double_text` for finite values, "NaN", "inf" and "-inf" otherwise.
std::string double_debug(double value);
void append_double_debug(std::string& out, double value);

/// Plain text of a double: the shortest digits written out in full, never with an exponent, with
/// ".0" added when there is no fractional part (1e20 is "100000000000000000000.0"); "NaN", "inf"
/// and "-inf" for the non-finite values.
std::string double_plain(double value);

/// Decimal text of an integer.
void append_signed(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);

template <std::integral Int>
void append_integer(std::string& out, Int value) {
  if constexpr (std::is_signed_v<Int>) {
    append_signed(out, value);
  } else {
    append_unsigned(out, value);
  }
}

template <std::integral Int>
std::string integer_text(Int value) {
  std::string out;
  append_integer(out, value);
  return out;
}

}  // namespace json
