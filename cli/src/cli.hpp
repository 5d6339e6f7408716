#pragma once
// The program's command line: the definition with its four subcommands, and the parsed result.

#include <expected>
#include <span>
#include <string>
#include <variant>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "capture.hpp"
#include "exec.hpp"
#include "print.hpp"
#include "test.hpp"

namespace quendle::cli {

// The chosen subcommand with its values.
struct Command {
  std::variant<Capture, Exec, Test, Print> value;

  // `definition` with `capture`, `exec`, `test` and `print` added, in this order.
  static cli_args::Command augment_subcommands(cli_args::Command definition);

  // Runs the subcommand on this thread: the process's exit status when it ran to its end (0, or 1 after
  // the totals of a `test` that found failures), or the error that ended it.
  std::expected<int, error_chain::Error> run() &&;

  friend bool operator==(const Command&, const Command&) = default;
};

// One line: the variant's debug form, such as "Print { svg_path: \"-\", color: Auto }".
std::string debug_form(const Command& command);

// The parsed command line.
struct Cli {
  Command cmd;

  // The whole definition: "quendle-cli" with its version and about text, a required subcommand, the
  // help when called without arguments. Reads the environment variable COLOR (for --color).
  static cli_args::Command command();
  // The record from the top-level matches: "a subcommand is required but one was not provided", "the
  // subcommand 'NAME' wasn't recognized", or the subcommand's own reading errors.
  static std::expected<Cli, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);
  // Parses the words after the program name with `command()` and reads the result.
  static std::expected<Cli, cli_args::Error> parse(std::span<const std::string> words);
};

}  // namespace quendle::cli
