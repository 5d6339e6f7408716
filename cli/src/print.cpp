#include "print.hpp"

#include <tracing/debug_struct.hpp>

#include "not_yet.hpp"
#include "shell_args.hpp"

namespace quendle::cli {

cli_args::Command Print::definition() {
  cli_args::Command command{.name = "print",
                            .about = "Prints a previously saved SVG file to stdout with the captured coloring (unless "
                                     "the coloring of the output is switched off)"};
  command
      .arg(cli_args::Arg{.id = "svg",
                         .value_name = "svg",
                         .required = true,
                         .parser = cli_args::path_value(),
                         .help = "Path to the SVG file to output. If set to `-`, the SVG will be read from stdin"})
      .arg(color_arg());
  return command;
}

std::expected<Print, cli_args::Error> Print::from_arg_matches(const cli_args::ArgMatches& matches) {
  const auto* svg = matches.get_one<std::filesystem::path>("svg");
  if (svg == nullptr) return std::unexpected(missing_argument(matches, "svg"));
  const auto* color = matches.get_one<ColorPreference>("color");
  if (color == nullptr) return std::unexpected(missing_argument(matches, "color"));
  return Print{*svg, *color};
}

std::expected<void, error_chain::Error> Print::run() && { return not_yet("print"); }

std::string debug_form(const Print& print) {
  return tracing::DebugStruct("Print").field("svg_path", print.svg_path).field("color", print.color).finish();
}

}  // namespace quendle::cli
