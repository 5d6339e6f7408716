#pragma once
// One row of a command's argument table: an option or a positional argument.

#include <optional>
#include <string>
#include <vector>

#include "cli_args/value_parser.hpp"

namespace cli_args {

// How many values an argument takes.
enum class Arity {
  // No value: stores true when given, false otherwise.
  Flag,
  // One value per occurrence, at most one occurrence (for a positional: one word).
  One,
  // An optional value: given alone, the option is present without a value.
  ZeroOrOne,
  // One value per occurrence, any number of occurrences (for a positional: every remaining word).
  Repeated,
};

// Where an argument takes its value from when it is not on the command line: an environment variable,
// read when the fallback is made (normally when the definition is built).
struct EnvFallback {
  std::string name;
  // Unset: no value; set to the empty text: the empty value.
  std::optional<std::string> value;

  // Reads `name` from the process environment now.
  static EnvFallback read(std::string name);
};

// An argument. An option has a long name (without "--"), a short name, or both; a positional has
// neither. Values are the bytes of one word (or of the text after "=" or after the short name).
struct Arg {
  std::string id;
  std::string long_name = {};
  char short_name = 0;
  std::string value_name = {};
  Arity arity = Arity::One;
  // Repeated options: each value is also cut at this byte, every piece becoming one value.
  char delimiter = 0;
  bool required = false;
  // Parsed like a typed value when the argument is not given (and the environment gives no value).
  std::optional<std::string> default_text = std::nullopt;
  std::optional<EnvFallback> env = std::nullopt;
  // Unused by flags.
  ValueParser parser = {};
  std::string help = {};
  // Shown by the full help (--help) instead of `help`.
  std::string long_help = {};
  // Ids of arguments that cannot be given together with this one, and of those that this one needs.
  // Only what the user typed counts: defaults and environment values never trigger a relation.
  std::vector<std::string> conflicts = {};
  std::vector<std::string> needs = {};

  bool is_positional() const noexcept { return long_name.empty() && short_name == 0; }
  bool takes_value() const noexcept { return arity != Arity::Flag; }
};

}  // namespace cli_args
