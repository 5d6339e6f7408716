#include "svg/helpers/number.hpp"

#include <charconv>
#include <cmath>

#include <json/number_text.hpp>

#include "svg/helpers/arith.hpp"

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

// Below 2^40 the doubles are less than 1/4096 apart, so the shortest digits that read back to
// (the nearest double to) k / 100 are those of k / 100 itself: any shorter candidate would be
// another multiple of 0.01 within half a spacing. The count k = round(x * 100) is what `round`
// computes, and whole values (k a multiple of 100) are the integers it normalises to.
void append_rounded_hundredths(std::string& out, double x) {
  constexpr double FIXED_LIMIT = 1099511627776.0;  // 2^40
  if (!(std::fabs(x) < FIXED_LIMIT)) {
    append_number_value(out, rounded(x, 2, RoundingMode::Nearest));
    return;
  }
  const auto k = static_cast<std::int64_t>(std::round(x * 100.0));
  const std::uint64_t magnitude = k < 0 ? static_cast<std::uint64_t>(-k) : static_cast<std::uint64_t>(k);
  // Written whole, then added at once: these are most of the numbers of a long image.
  char text[32];
  char* end = text;
  if (k < 0) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, magnitude / 100).ptr;
  if (const auto hundredths = static_cast<unsigned>(magnitude % 100); hundredths != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) *end++ = static_cast<char>('0' + hundredths % 10);
  }
  out.append(text, end);
}

void append_number_value(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Unsigned: json::append_unsigned(out, value.as_unsigned()); break;
    case json::Kind::Negative: json::append_signed(out, value.as_negative()); break;
    case json::Kind::Double: json::append_double(out, value.as_double()); break;
    default: break;
  }
}

}  // namespace quendle::svg::helpers
