/*
 * Converts JSON numbers to C++ integers and doubles, and computed doubles back to JSON.
 */
#include "svg/helpers/number.hpp"

#include <cmath>

namespace quendle::svg::helpers {

std::optional<std::int64_t> as_signed_int(const json::Value& value) { return value.to_int64(); }

std::optional<double> as_double(const json::Value& value) {
  if (!value.is_number()) return std::nullopt;
  return value.to_double();
}

json::Value normalised(double value) {
  if (!std::isfinite(value)) return nullptr;
  // The magnitude test comes first, so the cast stays in range. 4.0 becomes 4, while 4.5 stays a
  // double.
  if (std::fabs(value) <= max_exact_integer && std::trunc(value) == value) {
    return json::Value(static_cast<std::int64_t>(value));
  }
  return json::Value(value);
}

}  // namespace quendle::svg::helpers
