#pragma once
// The shell options of `exec` and `test` as an option group, read back into `shell::ShellArgs`.

#include <expected>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>

#include "quendle/shell/args.hpp"

namespace quendle::cli {

// Adds the seven shell options to `command`, in the order of the help: --pty, -s/--shell, --echoing,
// -a/--args, --init, -T/--io-timeout, -I/--init-timeout.
void augment_shell_args(cli_args::Command& command);

// The record from a subcommand's matches; fails with "the following required argument was not provided:
// ID" when the matches lack a value that the options always give (echoing, io-timeout, init-timeout).
std::expected<shell::ShellArgs, cli_args::Error> shell_args_from_arg_matches(const cli_args::ArgMatches& matches);

}  // namespace quendle::cli
