#pragma once
// The value types and value parsers of the rendering arguments.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <cli_args/duration.hpp>
#include <cli_args/value_parser.hpp>

namespace quendle::cli {

// A length with a unit: ems (multiples of the font size) or pixels. Any number, as given: the range is
// checked where the length is used.
struct CssLength {
  enum class Unit { Ems, Pixels };
  Unit unit = Unit::Pixels;
  double value = 0;

  static constexpr CssLength ems(double v) { return {Unit::Ems, v}; }
  static constexpr CssLength pixels(double v) { return {Unit::Pixels, v}; }

  friend bool operator==(const CssLength&, const CssLength&) = default;
};

// `seconds` (not negative) as a duration, to the nearest nanosecond.
constexpr cli_args::Duration duration_of_seconds(double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds);
  const auto nanos = static_cast<std::uint64_t>((seconds - static_cast<double>(whole)) * 1e9 + 0.5);
  return {whole + nanos / 1'000'000'000, static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

// "Ems(1.5)", "Pixels(52.0)".
std::string debug_form(const CssLength& length);

// A number followed by "px" or "em" (lower case), with white space allowed between the two: "18px",
// "1.5em", "1.5 em". Rejects a text without either suffix with "expected value with 'px' or 'em'
// suffix", and a number that does not read as a float with the float parser's message.
std::expected<CssLength, std::string> parse_css_length(std::string_view text);
// As parse_css_length, and a bare number such as 1.2 is a length in ems.
std::expected<CssLength, std::string> parse_css_length_or_ems(std::string_view text);

cli_args::ValueParser css_length_value();
cli_args::ValueParser css_length_or_ems_value();
// svg::NamedPalette by its lower-case name.
cli_args::ValueParser palette_value();
// svg::LineNumberingScope by "each-output", "continuous-outputs", "continuous", each with its help.
cli_args::ValueParser scope_value();

}  // namespace quendle::cli
