#pragma once
// Value parsers: what turns the text of one command-line value into a typed value.

#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli_args/duration.hpp"

namespace cli_args {

// Whether the bytes are UTF-8.
bool is_utf8(std::string_view bytes) noexcept;

// Why a value was rejected.
struct ValueError {
  enum class Kind {
    // Not a valid value; `message` tells why (empty for an enumeration, whose possible values are listed).
    Invalid,
    // Not UTF-8 where text is needed.
    InvalidUtf8,
    // Empty where a value must have content: reported like a value that is missing.
    Missing,
  };
  Kind kind = Kind::Invalid;
  std::string message;

  static ValueError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
  static ValueError invalid_utf8() { return {Kind::InvalidUtf8, {}}; }
  static ValueError missing() { return {Kind::Missing, {}}; }
};

// One accepted word of an enumeration, with the help the full help shows beside it (may be empty).
struct PossibleValue {
  std::string name;
  std::string help;
};

// Turns one value's bytes into a typed value (held in std::any, read back with ArgMatches::get_one<T>).
struct ValueParser {
  std::function<std::expected<std::any, ValueError>(std::string_view)> parse;
  // For enumerations: the accepted words in order, for help and error messages.
  std::vector<PossibleValue> possible_values;
};

// A parser of values of type T from a function that returns std::expected<T, E>, E being ValueError or
// a message (std::string) for an invalid value.
template <class T, class F>
ValueParser typed_value(F f) {
  return ValueParser{[f = std::move(f)](std::string_view text) -> std::expected<std::any, ValueError> {
                       auto result = f(text);
                       if (!result) {
                         if constexpr (std::is_same_v<std::remove_cvref_t<decltype(result.error())>, ValueError>) {
                           return std::unexpected(std::move(result.error()));
                         } else {
                           return std::unexpected(ValueError::invalid(std::string(std::move(result.error()))));
                         }
                       }
                       return std::any(T(std::move(*result)));
                     },
                     {}};
}

// `parser` for UTF-8 text only: other bytes are rejected as invalid UTF-8 before it runs.
template <class T, class F>
ValueParser utf8_value(F f) {
  return typed_value<T>([f = std::move(f)](std::string_view text) -> std::expected<T, ValueError> {
    if (!is_utf8(text)) return std::unexpected(ValueError::invalid_utf8());
    auto result = f(text);
    if (!result) return std::unexpected(ValueError::invalid(std::string(std::move(result.error()))));
    return T(std::move(*result));
  });
}

// One word of an enumeration and the value it stands for.
template <class E>
struct Choice {
  std::string name;
  E value;
  std::string help = {};
};

// Compares the value with the choices' names exactly, in order; anything else (invalid UTF-8 included)
// is an invalid value, reported with the list of names.
template <class E>
ValueParser choice_value(std::vector<Choice<E>> choices) {
  ValueParser parser;
  for (const auto& c : choices) parser.possible_values.push_back({c.name, c.help});
  parser.parse = [choices = std::move(choices)](std::string_view text) -> std::expected<std::any, ValueError> {
    for (const auto& c : choices) {
      if (c.name == text) return std::any(c.value);
    }
    return std::unexpected(ValueError::invalid({}));
  };
  return parser;
}

// UTF-8 text, the empty text included: std::string.
ValueParser text_value();
// Any bytes but none: std::filesystem::path (empty is a missing value).
ValueParser path_value();
// Any bytes, the empty value included: std::string (an operating-system string).
ValueParser os_string_value();
// parse_float: double.
ValueParser float_value();
// parse_positive_u64: std::uint64_t.
ValueParser positive_u64_value();
// parse_duration: Duration.
ValueParser duration_value();

}  // namespace cli_args
