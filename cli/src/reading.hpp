#pragma once
// Reading parsed values back into the command records.

#include <optional>
#include <string_view>

#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>

namespace quendle::cli {

// "the following required argument was not provided: ID", as a usage error of `matches`' command.
cli_args::Error missing_argument(const cli_args::ArgMatches& matches, std::string_view id);

// Puts the value of `id`, which the definition always supplies, into `field`; the missing-argument
// error when the matches hold none (or one of another type).
template <class T>
std::optional<cli_args::Error> read_required(const cli_args::ArgMatches& matches, std::string_view id, T& field) {
  const T* value = matches.get_one<T>(id);
  if (value == nullptr) return missing_argument(matches, id);
  field = *value;
  return std::nullopt;
}

}  // namespace quendle::cli
