#include "test.hpp"

#include <debug_text/debug_struct.hpp>

#include "not_yet.hpp"
#include "reading.hpp"
#include "shell_args.hpp"

namespace quendle::cli {

cli_args::Command Test::definition() {
  cli_args::Command command{.name = "test", .about = "Tests previously captured SVG snapshots"};
  augment_shell_args(command);
  command
      .arg(cli_args::Arg{.id = "svg",
                         .value_name = "svg",
                         .arity = cli_args::Arity::Repeated,
                         .parser = cli_args::path_value(),
                         .help = "Paths to the SVG file(s) to test"})
      .arg(cli_args::Arg{.id = "verbose",
                         .long_name = "verbose",
                         .short_name = 'v',
                         .arity = cli_args::Arity::Flag,
                         .help = "Prints terminal output for passed user inputs"})
      .arg(cli_args::Arg{.id = "precise",
                         .long_name = "precise",
                         .short_name = 'p',
                         .arity = cli_args::Arity::Flag,
                         .help = "Matches coloring of the terminal output, rather than matching only text"})
      .arg(color_arg());
  return command;
}

std::expected<Test, cli_args::Error> Test::from_arg_matches(const cli_args::ArgMatches& matches) {
  auto shell = shell_args_from_arg_matches(matches);
  if (!shell) return std::unexpected(std::move(shell.error()));
  Test test;
  test.shell = std::move(*shell);
  test.svg_paths = matches.get_many<std::filesystem::path>("svg").value_or(std::vector<std::filesystem::path>{});
  if (auto e = read_required(matches, "verbose", test.verbose)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "precise", test.precise)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "color", test.color)) return std::unexpected(std::move(*e));
  return test;
}

std::expected<void, error_chain::Error> Test::run() && { return not_yet("test"); }

std::string debug_form(const Test& test) {
  return debug_text::DebugStruct("Test")
      .field("shell", test.shell)
      .field("svg_paths", test.svg_paths)
      .field("verbose", test.verbose)
      .field("precise", test.precise)
      .field("color", test.color)
      .finish();
}

}  // namespace quendle::cli
