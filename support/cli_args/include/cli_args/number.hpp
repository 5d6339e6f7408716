#pragma once
// Numbers as command-line values, with the messages of their rejections.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace cli_args {

// An optional sign, then decimal digits with an optional fraction after "." and an optional exponent
// ("e" or "E", optional sign, digits), or one of inf, infinity and nan in any letter case; no white
// space. The result is the nearest 64-bit float; beyond the range, infinity or zero. Rejects with
// "cannot parse float from empty string" or "invalid float literal".
std::expected<double, std::string> parse_float(std::string_view text);

// Decimal digits after at most one leading "+", read as an unsigned 64-bit integer that is not 0.
// Rejects with "cannot parse integer from empty string", "invalid digit found in string", "number too
// large to fit in target type" or "number would be zero for non-zero type".
std::expected<std::uint64_t, std::string> parse_positive_u64(std::string_view text);

}  // namespace cli_args
