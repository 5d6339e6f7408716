#include "capture.hpp"

#include <debug_text/debug_struct.hpp>

#include "not_yet.hpp"
#include "reading.hpp"

namespace quendle::cli {

cli_args::Command Capture::definition() {
  cli_args::Command command{.name = "capture", .about = "Captures output from stdin and renders it to SVG"};
  command.arg(cli_args::Arg{.id = "command",
                            .value_name = "COMMAND",
                            .required = true,
                            .parser = cli_args::text_value(),
                            .help = "Command to record as user input"});
  TemplateArgs::augment_args(command);
  return command;
}

std::expected<Capture, cli_args::Error> Capture::from_arg_matches(const cli_args::ArgMatches& matches) {
  Capture capture;
  if (auto e = read_required(matches, "command", capture.command)) return std::unexpected(std::move(*e));
  auto template_args = TemplateArgs::from_arg_matches(matches);
  if (!template_args) return std::unexpected(std::move(template_args.error()));
  capture.template_args = std::move(*template_args);
  return capture;
}

std::expected<void, error_chain::Error> Capture::run() && { return not_yet("capture"); }

std::string debug_form(const Capture& capture) {
  return debug_text::DebugStruct("Capture")
      .field("command", capture.command)
      .field("template", capture.template_args)
      .finish();
}

}  // namespace quendle::cli
