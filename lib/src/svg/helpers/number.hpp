#pragma once

// How the helpers read and make JSON numbers.

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.hpp>

namespace quendle::svg::helpers {

/// Up to this magnitude every integer is exact as a double.
inline constexpr double max_exact_integer = 9007199254740992.0;  // 2^53

/// The number as a signed 64-bit integer: a negative integer, or a non-negative one up to 2^63 - 1.
std::optional<std::int64_t> as_signed_int(const json::Value& value);

/// Any number as the nearest double; nothing for other values.
std::optional<double> as_double(const json::Value& value);

/// A computed double as templates see it: a whole value within 2^53 becomes an integer, another
/// finite value stays a double, and a non-finite one becomes null.
json::Value normalised(double value);

/// Writes what `{{round x digits=2}}` writes: the digits of the rounded value (nothing for a
/// non-finite one). Up to 2^40 in magnitude it is written from the whole count of hundredths.
void append_rounded_hundredths(std::string& out, double x);

/// Writes a number as the engine writes it at a call site (nothing for a value that is not one).
void append_number_value(std::string& out, const json::Value& value);

}  // namespace quendle::svg::helpers
