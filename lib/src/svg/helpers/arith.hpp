#pragma once

// The numeric helpers: add, sub, mul, div, min, max (one ArithHelper per operation), round and
// range.

#include <cstddef>
#include <span>
#include <string_view>

#include <json/value.hpp>

#include "svg/helpers/trace.hpp"

namespace quendle::svg::helpers {

enum class ArithOp { Add, Mul, Sub, Div, Min, Max };

/// The name each operation is registered under ("add", "mul", ...).
std::string_view arith_name(ArithOp op);

/// Integers stay integers while every parameter is a signed 64-bit integer and the result fits;
/// otherwise the operation runs on doubles (div always does).
struct ArithHelper {
  ArithOp op;
  Result operator()(handlebars::HelperContext& h) const;
};

/// What the helper of `op` returns for these numbers (every one a number; two for sub and div).
json::Value arith_result(ArithOp op, std::span<const json::Value> numbers);

enum class RoundingMode { Up, Down, Nearest };

/// `round x digits=N mode=M`: x rounded to N (0 to max_round_digits) decimal places.
Result round(handlebars::HelperContext& h);
inline constexpr std::int64_t max_round_digits = 15;

/// What `round` returns for x, digits (0 to max_round_digits) and mode.
json::Value rounded(double x, std::int64_t digits, RoundingMode mode);

/// `range start end`: the integers from start up to, not including, end.
Result range(handlebars::HelperContext& h);
/// The longest list `range` builds.
inline constexpr std::int64_t max_range_len = 10'000'000;

}  // namespace quendle::svg::helpers
