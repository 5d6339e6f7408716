#pragma once
// The generated help of a command and its usage line.

#include <string>
#include <string_view>

#include "cli_args/arg.hpp"
#include "cli_args/command.hpp"

namespace cli_args {

// "Usage: PATH [OPTIONS] <POSITIONAL> [LIST]... <COMMAND>"; `path` is the program name followed by the
// names of the subcommands down to this one ("prog sub").
std::string usage_line(const Command& command, std::string_view path);

// The help of a command: about text, usage line, subcommands, positional arguments and options in the
// order of the table, then the built-in options. The short form shows one line per argument; the full
// form shows the long help texts and each possible value with its help.
std::string help_text(const Command& command, std::string_view path, bool full);

// An argument as error messages name it: "--width <WIDTH>", "--scroll [<HEIGHT>]", "--no-wrap",
// "<COMMAND>", "[INPUTS]...".
std::string display_arg(const Arg& arg);

}  // namespace cli_args
