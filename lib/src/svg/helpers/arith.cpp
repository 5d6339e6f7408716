/*
 * Computes the results of the numeric template helpers and turns unusable parameters into render
 * errors. ArithHelper checks the count and types, then hands the bare numbers to arith_result,
 * which tries exact 64-bit arithmetic first and repeats the whole operation on doubles when that
 * is not possible. The rounding helper is split the same way: it reads its options and leaves the
 * calculation to rounded. Results computed as doubles pass through normalised, so 6 / 3 comes back
 * as the integer 2 and 1 / 0 as null. No state is kept between calls.
 */
#include "svg/helpers/arith.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tracing/tracing.hpp>

#include "svg/helpers/number.hpp"

namespace quendle::svg::helpers {
namespace {

using handlebars::HelperContext;
using handlebars::RenderError;

const char* const rounding_modes = "one of 'up' / 'ceil', 'down' / 'floor', or 'nearest' / 'round'";

// The integer road; nothing when a step overflows, so the caller falls to the floating road.
std::optional<std::int64_t> integer_result(ArithOp op, std::span<const std::int64_t> args) {
  std::int64_t acc = 0;
  switch (op) {
    case ArithOp::Add:
      // Overflow is tested at each step, not on the final sum: INT64_MAX, 1, -1 stops at the
      // second argument and goes to doubles, although the exact sum would fit. No arguments give
      // 0.
      for (std::int64_t a : args)
        if (__builtin_add_overflow(acc, a, &acc)) return std::nullopt;
      return acc;
    case ArithOp::Mul:
      // Starting at 1 makes the product of no arguments 1.
      acc = 1;
      for (std::int64_t a : args)
        if (__builtin_mul_overflow(acc, a, &acc)) return std::nullopt;
      return acc;
    case ArithOp::Sub:
      if (__builtin_sub_overflow(args[0], args[1], &acc)) return std::nullopt;
      return acc;
    // Both searches return the end iterator for an empty span, so at least one argument is a
    // precondition of these two cases.
    case ArithOp::Min: return *std::min_element(args.begin(), args.end());
    case ArithOp::Max: return *std::max_element(args.begin(), args.end());
    // Integer division would drop the remainder; as doubles, 7 / 2 gives 3.5.
    case ArithOp::Div: break;
  }
  return std::nullopt;
}

double float_result(ArithOp op, std::span<const double> args) {
  double acc = 0;
  switch (op) {
    case ArithOp::Add:
      for (double a : args) acc += a;
      return acc;
    case ArithOp::Mul:
      acc = 1;
      for (double a : args) acc *= a;
      return acc;
    case ArithOp::Sub: return args[0] - args[1];
    case ArithOp::Div: return args[0] / args[1];
    case ArithOp::Min:
      // Starts from the first argument because a start of 0 would win over 3 and 5.
      acc = args[0];
      for (double a : args)
        if (a < acc) acc = a;
      return acc;
    case ArithOp::Max:
      acc = args[0];
      for (double a : args)
        if (a > acc) acc = a;
      return acc;
  }
  return acc;
}

// The integer rule of `range`: a signed 64-bit integer as it is, another number rounded (halves
// away from zero) when the result stays within 2^53.
std::optional<std::int64_t> range_bound(const json::Value& value) {
  // Integers are taken before any conversion, since a double cannot hold every integer beyond
  // 2^53.
  if (auto i = as_signed_int(value)) return i;
  const auto d = as_double(value);
  if (!d) return std::nullopt;
  const double r = std::round(*d);
  // This test must precede the cast: casting NaN, an infinity or a value outside the 64-bit range
  // is undefined behaviour.
  if (!std::isfinite(r) || std::fabs(r) > max_exact_integer) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::string_view arith_name(ArithOp op) {
  switch (op) {
    case ArithOp::Add: return "add";
    case ArithOp::Mul: return "mul";
    case ArithOp::Sub: return "sub";
    case ArithOp::Div: return "div";
    case ArithOp::Min: return "min";
    case ArithOp::Max: return "max";
  }
  // Reached only with a value outside the enumerators.
  return "add";
}

Result ArithHelper::operator()(HelperContext& h) const {
  const auto params = h.params();
  // arith_result reads the first two numbers without checking the count, so other counts must stop
  // here. Add and mul take any count, even none.
  if ((op == ArithOp::Sub || op == ArithOp::Div) && params.size() != 2) {
    return std::unexpected(RenderError::other(fmt::format("`{}` expects exactly 2 number args", arith_name(op))));
  }
  // With nothing to fold there is no smallest or largest value.
  if ((op == ArithOp::Min || op == ArithOp::Max) && params.empty()) {
    return std::unexpected(RenderError::missing_param(std::string(h.name()), 0));
  }
  if (op != ArithOp::Div) {
    // This flag goes only to the trace event; arith_result decides for itself which kind of
    // arithmetic to use.
    bool all_ints = true;
    for (const handlebars::Param& p : params) all_ints = all_ints && as_signed_int(p.value()).has_value();
    TRACING_TRACE("quendle::svg::helpers::arith", "checked if all numbers are ints",
                  tracing::display("all_ints", all_ints));
  }
  std::vector<json::Value> numbers;
  numbers.reserve(params.size());
  for (const handlebars::Param& p : params) {
    // arith_result requires numbers only, so one parameter of another type fails the whole call.
    if (!p.value().is_number()) return std::unexpected(RenderError::other("all args must be numbers"));
    numbers.push_back(p.value());
  }
  return arith_result(op, numbers);
}

json::Value arith_result(ArithOp op, std::span<const json::Value> numbers) {
  // Few numbers at a time: on the stack.
  constexpr std::size_t ROOM = 8;
  // Left uninitialised: only the first numbers.size() elements are used, and they are written
  // before they are read.
  std::int64_t int_room[ROOM];
  double double_room[ROOM];
  std::vector<std::int64_t> int_heap;
  std::vector<double> double_heap;
  std::span<std::int64_t> ints(int_room, numbers.size());
  std::span<double> doubles(double_room, numbers.size());
  // The spans must point at the heap buffers before the first write, because the stack arrays end
  // at ROOM elements.
  if (numbers.size() > ROOM) {
    int_heap.resize(numbers.size());
    double_heap.resize(numbers.size());
    ints = int_heap;
    doubles = double_heap;
  }
  if (op != ArithOp::Div) {
    bool all_ints = true;
    // as_signed_int, without an optional: this runs for every number of a long image.
    for (std::size_t i = 0; i < numbers.size() && all_ints; ++i) {
      const json::Value& n = numbers[i];
      // Negative and unsigned integers are separate kinds. An unsigned value above INT64_MAX fits
      // neither branch and sends the whole operation to doubles.
      if (n.is_negative()) {
        ints[i] = n.as_negative();
      } else if (n.is_unsigned() && n.as_unsigned() <= static_cast<std::uint64_t>(INT64_MAX)) {
        ints[i] = static_cast<std::int64_t>(n.as_unsigned());
      } else {
        all_ints = false;
      }
    }
    // The loop stops at the first number that does not fit, leaving later slots unwritten, so ints
    // may be read only when the flag is still true.
    if (all_ints) {
      if (auto r = integer_result(op, ints)) return json::Value(*r);
    }
  }
  // Converts afresh from the original numbers, as an overflowed integer attempt leaves no usable
  // partial result.
  for (std::size_t i = 0; i < numbers.size(); ++i) doubles[i] = numbers[i].to_double();
  return normalised(float_result(op, doubles));
}

Result round(HelperContext& h) {
  const handlebars::Param* x_param = h.param(0);
  if (!x_param) return std::unexpected(RenderError::missing_param(std::string(h.name()), 0));
  const auto x = as_double(x_param->value());
  if (!x) return std::unexpected(RenderError::param_type(std::string(h.name()), "0", "float"));

  std::uint64_t digits = 0;
  if (const handlebars::Param* p = h.hash_param("digits")) {
    // Every non-negative JSON integer is held unsigned, also those beyond the signed range.
    if (!p->value().is_unsigned()) {
      return std::unexpected(RenderError::param_type(std::string(h.name()), "digits", "non-negative int"));
    }
    digits = p->value().as_unsigned();
    // Checked while still unsigned, so a huge value cannot turn negative in the cast to a signed
    // integer below.
    if (digits > static_cast<std::uint64_t>(max_round_digits)) {
      return std::unexpected(
          RenderError::other(fmt::format("too many digits: {}, use <= {}", digits, max_round_digits)));
    }
  }

  RoundingMode mode = RoundingMode::Nearest;
  if (const handlebars::Param* p = h.hash_param("mode")) {
    if (!p->value().is_string()) {
      return std::unexpected(RenderError::param_type(std::string(h.name()), "mode", rounding_modes));
    }
    const std::string_view text = p->value().as_string();
    if (text == "up" || text == "ceil") {
      mode = RoundingMode::Up;
    } else if (text == "down" || text == "floor") {
      mode = RoundingMode::Down;
    } else if (text == "nearest" || text == "round") {
      mode = RoundingMode::Nearest;
    } else {
      return std::unexpected(RenderError::param_type(
          std::string(h.name()), "mode", fmt::format("Unknown rounding mode: {}; expected {}", text, rounding_modes)));
    }
  }

  return rounded(*x, static_cast<std::int64_t>(digits), mode);
}

json::Value rounded(double x, std::int64_t digits, RoundingMode mode) {
  // The powers of ten up to 1e15 are exact doubles, as std::pow gives them.
  static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  static_assert(std::size(powers) == max_round_digits + 1);
  // The range test protects the table index; digits outside the table get their scale from
  // std::pow.
  const double scale =
      digits >= 0 && digits <= max_round_digits ? powers[digits] : std::pow(10.0, static_cast<double>(digits));
  // Shifts the wanted decimals in front of the point, rounds to a whole number and shifts back:
  // 1.234 with 2 digits and Up goes 123.4, 124, 1.24. Up and Down follow the number line, not the
  // magnitude, so -1.21 with 1 digit becomes -1.2 with Up and -1.3 with Down.
  const double scaled = x * scale;
  const double whole = mode == RoundingMode::Up     ? std::ceil(scaled)
                       : mode == RoundingMode::Down ? std::floor(scaled)
                                                    : std::round(scaled);
  return normalised(whole / scale);
}

Result range(HelperContext& h) {
  const std::string name(h.name());
  if (!h.param(0)) return std::unexpected(RenderError::missing_param(name, 0));
  if (!h.param(1)) return std::unexpected(RenderError::missing_param(name, 1));
  const auto start = range_bound(h.param(0)->value());
  if (!start) return std::unexpected(RenderError::param_type(name, "0", "integer"));
  const auto end = range_bound(h.param(1)->value());
  if (!end) return std::unexpected(RenderError::param_type(name, "1", "integer"));

  // An empty or reversed range is an empty list, not an error. This return also ensures end >
  // start for the subtraction below.
  if (*end <= *start) return json::Value::array({});
  // Signed bounds are taken as they are, so their difference may not fit a signed integer; with
  // end > start it always fits an unsigned one.
  const std::uint64_t len = static_cast<std::uint64_t>(*end) - static_cast<std::uint64_t>(*start);
  // Tested before reserve, so an oversized range fails without allocating its list.
  if (len > static_cast<std::uint64_t>(max_range_len)) {
    return std::unexpected(
        RenderError::other(fmt::format("too many elements in range: {}, use <= {}", len, max_range_len)));
  }
  std::vector<json::Value> items;
  items.reserve(static_cast<std::size_t>(len));
  for (std::int64_t i = *start; i < *end; ++i) items.emplace_back(i);
  return json::Value::array(items);
}

}  // namespace quendle::svg::helpers
