#pragma once
// `capture`: renders terminal output read from standard input, with a command text as its input.

#include <expected>
#include <string>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "template_args.hpp"

namespace quendle::cli {

struct Capture {
  // The user input to record.
  std::string command;
  TemplateArgs template_args;

  static cli_args::Command definition();
  static std::expected<Capture, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  std::expected<void, error_chain::Error> run() &&;

  friend bool operator==(const Capture&, const Capture&) = default;
};

// "Capture { command: \"ls\", template: TemplateArgs { ... } }"
std::string debug_form(const Capture& capture);

}  // namespace quendle::cli
