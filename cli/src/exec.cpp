/*
 * Carries `exec` from its argument definition to a rendered image. The ids declared in
 * definition() are the keys that from_arg_matches() looks up, so the two change together. run()
 * then uses up the parsed value in a fixed order: options, destination, shell, rendering; the
 * first step that fails ends the command with its error.
 */
#include "exec.hpp"

#include <debug_text/debug_struct.hpp>
#include <tracing/tracing.hpp>

#include "destination.hpp"
#include "shell_args.hpp"

namespace quendle::cli {

cli_args::Command Exec::definition() {
  cli_args::Command command{.name = "exec",
                            .about = "Executes one or more commands in a shell and renders the captured output to SVG"};
  augment_shell_args(command);
  command.arg(cli_args::Arg{.id = "inputs",
                            .value_name = "INPUTS",
                            .arity = cli_args::Arity::Repeated,
                            .parser = cli_args::text_value(),
                            .help = "Inputs to supply to the shell"});
  TemplateArgs::augment_args(command);
  return command;
}

// Shell arguments are read before template arguments, so when both are bad the shell's error is
// the one reported.
std::expected<Exec, cli_args::Error> Exec::from_arg_matches(const cli_args::ArgMatches& matches) {
  auto shell = shell_args_from_arg_matches(matches);
  if (!shell) return std::unexpected(std::move(shell.error()));
  // No inputs on the command line gives an empty list, not an error.
  auto inputs = matches.get_many<std::string>("inputs").value_or(std::vector<std::string>{});
  auto template_args = TemplateArgs::from_arg_matches(matches);
  if (!template_args) return std::unexpected(std::move(template_args.error()));
  return Exec{std::move(*shell), std::move(inputs), std::move(*template_args)};
}

std::expected<void, error_chain::Error> Exec::run() && {
  TRACING_SPAN(span, tracing::Level::Info, "quendle", "exec");
  // Copied out first, because into_template() consumes template_args and the shell step below
  // still needs the flag.
  const bool hidden = template_args.no_inputs;
  // Before any shell starts: a bad option ends the command here.
  auto output = std::move(template_args).into_template();
  if (!output) return std::unexpected(std::move(output.error()));
  // Nor does a destination that cannot be written: no input runs for an image that cannot be kept.
  auto destination = Destination::prepare(output->out);
  if (!destination) return std::unexpected(std::move(destination.error()));
  auto transcript = std::move(shell).transcript_from_inputs(std::move(inputs), hidden);
  // Returning here drops `destination` uncommitted, so failed inputs leave an existing image
  // untouched.
  if (!transcript) return std::unexpected(to_error_chain(transcript.error()));
  return std::move(*output).render(*transcript, *destination);
}

std::string debug_form(const Exec& exec) {
  return debug_text::DebugStruct("Exec")
      .field("shell", exec.shell)
      .field("inputs", exec.inputs)
      .field("template", exec.template_args)
      .finish();
}

}  // namespace quendle::cli
