#include "print.hpp"

#include <debug_text/debug_struct.hpp>

#include "not_yet.hpp"
#include "reading.hpp"

namespace quendle::cli {

cli_args::Command Print::definition() {
  cli_args::Command command{.name = "print",
                            .about =
                                "Prints a previously saved SVG file to stdout with the captured coloring (unless "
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
  Print print;
  if (auto e = read_required(matches, "svg", print.svg_path)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "color", print.color)) return std::unexpected(std::move(*e));
  return print;
}

std::expected<void, error_chain::Error> Print::run() && { return not_yet("print"); }

std::string debug_form(const Print& print) {
  return debug_text::DebugStruct("Print").field("svg_path", print.svg_path).field("color", print.color).finish();
}

}  // namespace quendle::cli
