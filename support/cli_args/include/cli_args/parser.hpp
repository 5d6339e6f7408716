#pragma once
// Parsing a command line against a command definition.

#include <expected>
#include <span>
#include <string>

#include "cli_args/command.hpp"
#include "cli_args/error.hpp"
#include "cli_args/matches.hpp"

namespace cli_args {

// Parses `words` (the command line without the program name) against `command`:
// - `--name=value` (an empty attached value is a value), `--name value`, `-x value`, `-xvalue`,
//   `-x=value`, flags combined as `-vp`, and `--` after which every word is positional;
// - a separate word that begins with "-" (other than "-" alone) is never a value: an option that needs
//   one then fails, and an option with an optional value is present without one;
// - every option except the repeated ones may occur once; flags too;
// - values go through their value parser as they are met; then conflicts and needs are checked (among
//   what the user typed), required arguments, and environment values and defaults are filled in;
// - the first positional word of a command with subcommands names the subcommand (or `help`).
// Help and version come back as errors of the display kinds; every other failure is a usage error.
std::expected<ArgMatches, Error> parse(const Command& command, std::span<const std::string> words);

}  // namespace cli_args
