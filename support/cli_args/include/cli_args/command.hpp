#pragma once
// A command (or subcommand) definition: its texts, its argument table and its subcommands.

#include <string>
#include <string_view>
#include <vector>

#include "cli_args/arg.hpp"

namespace cli_args {

// Every command has -h (short help) and --help (full help); a command with a version has -V and
// --version; a command with subcommands has a `help` subcommand that shows the help of the command
// named after it.
struct Command {
  std::string name;
  // Empty: no version option.
  std::string version = {};
  std::string about = {};
  // Shown by the full help instead of `about`.
  std::string long_about = {};
  std::vector<Arg> args = {};
  std::vector<Command> subcommands = {};
  bool subcommand_required = false;
  // Called without any argument: the help is shown as a usage error.
  bool help_when_empty = false;

  Command& arg(Arg a) {
    args.push_back(std::move(a));
    return *this;
  }
  Command& subcommand(Command c) {
    subcommands.push_back(std::move(c));
    return *this;
  }
  const Arg* find_arg(std::string_view id) const;
  const Command* find_subcommand(std::string_view name) const;
};

}  // namespace cli_args
