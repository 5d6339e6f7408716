#pragma once
// `print`: shows a saved snapshot on the terminal.

#include <expected>
#include <filesystem>
#include <string>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "color_preference.hpp"

namespace quendle::cli {

struct Print {
  // "-" for standard input.
  std::filesystem::path svg_path;
  ColorPreference color = ColorPreference::Auto;

  static cli_args::Command definition();
  static std::expected<Print, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  std::expected<void, error_chain::Error> run() &&;

  friend bool operator==(const Print&, const Print&) = default;
};

// "Print { svg_path: \"-\", color: Auto }"
std::string debug_form(const Print& print);

}  // namespace quendle::cli
