/*
 * Builds the stock value parsers by wrapping functions that turn a text into a typed value or an
 * error; number and duration texts go through utf8_value.
 */
#include "cli_args/value_parser.hpp"

#include "cli_args/number.hpp"
#include <unicode/utf8.hpp>

namespace cli_args {

bool is_utf8(std::string_view bytes) noexcept { return unicode::validate_utf8(bytes).has_value(); }

ValueParser text_value() {
  return typed_value<std::string>([](std::string_view text) -> std::expected<std::string, ValueError> {
    if (!is_utf8(text)) return std::unexpected(ValueError::invalid_utf8());
    return std::string(text);
  });
}

ValueParser path_value() {
  return typed_value<std::filesystem::path>(
      [](std::string_view text) -> std::expected<std::filesystem::path, ValueError> {
        // An empty path counts as no value, so "--config=" is answered with "a value is required".
        if (text.empty()) return std::unexpected(ValueError::missing());
        return std::filesystem::path(std::string(text));
      });
}

// Accepts any bytes, including an empty text and invalid UTF-8, where text_value would report an
// error.
ValueParser os_string_value() {
  return typed_value<std::string>(
      [](std::string_view text) -> std::expected<std::string, ValueError> { return std::string(text); });
}

ValueParser float_value() { return utf8_value<double>(parse_float); }
ValueParser positive_u64_value() { return utf8_value<std::uint64_t>(parse_positive_u64); }
ValueParser duration_value() { return utf8_value<Duration>(parse_duration); }

}  // namespace cli_args
