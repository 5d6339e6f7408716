#pragma once
// `exec`: runs inputs in a shell and renders what they printed.

#include <expected>
#include <string>
#include <vector>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "quendle/shell/args.hpp"
#include "template_args.hpp"

namespace quendle::cli {

struct Exec {
  shell::ShellArgs shell;
  // In command-line order.
  std::vector<std::string> inputs;
  TemplateArgs template_args;

  static cli_args::Command definition();
  static std::expected<Exec, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  std::expected<void, error_chain::Error> run() &&;

  friend bool operator==(const Exec&, const Exec&) = default;
};

// "Exec { shell: ShellArgs { ... }, inputs: [\"ls\"], template: TemplateArgs { ... } }"
std::string debug_form(const Exec& exec);

}  // namespace quendle::cli
