/*
 * Turns terminal output piped into standard input into one SVG image holding a single interaction.
 * The definition and the reading of its matches share the id "command" and hand the template
 * options to TemplateArgs. Running then goes one way: options to template, destination, bytes,
 * UTF-8 check, styled text, transcript, rendering. The first failing step returns its error and
 * skips the rest.
 */
#include "capture.hpp"

#include <unistd.h>

#include <utility>

#include <debug_text/debug_struct.hpp>
#include <tracing/tracing.hpp>
#include <unicode/utf8.hpp>

#include "destination.hpp"
#include "files.hpp"
#include "reading.hpp"
#include "styled_text/styled_string.hpp"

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
  // A returned value here is the error; an empty result means the text was stored in
  // capture.command.
  if (auto e = read_required(matches, "command", capture.command)) return std::unexpected(std::move(*e));
  auto template_args = TemplateArgs::from_arg_matches(matches);
  if (!template_args) return std::unexpected(std::move(template_args.error()));
  capture.template_args = std::move(*template_args);
  return capture;
}

// Callable only on an rvalue, because it moves the command and the template options out of the
// object.
std::expected<void, error_chain::Error> Capture::run() && {
  TRACING_SPAN(span, tracing::Level::Info, "quendle", "capture");
  // Copied now, since the next statement moves template_args away and the flag is needed again for
  // the user input.
  const bool hidden = template_args.no_inputs;
  auto output = std::move(template_args).into_template();
  if (!output) return std::unexpected(std::move(output.error()));
  // Before standard input is read: a destination that cannot be written fails at once.
  auto destination = Destination::prepare(output->out);
  if (!destination) return std::unexpected(std::move(destination.error()));

  TRACING_INFO("quendle", "capturing stdin");
  auto bytes = read_to_end(STDIN_FILENO);
  // From here an early return drops the destination uncommitted, and its destructor unlinks a
  // named temporary file.
  if (!bytes) return std::unexpected(to_error_chain(bytes.error()));
  TRACING_INFO("quendle", "captured stdin", tracing::display("output.len", bytes->size()));
  // Checked while the bytes are still owned here, as the parse below takes them over.
  if (auto valid = unicode::validate_utf8(*bytes); !valid) {
    return std::unexpected(
        error_chain::Error("Failed to convert terminal output to UTF-8", error_chain::Error(valid.error().message())));
  }
  // Handed over: parsed in place, its memory given back as the parse passes it.
  auto styled = styled_text::StyledString::from_owned_ansi(std::move(*bytes));
  if (!styled) {
    return std::unexpected(
        error_chain::Error("failed parsing ANSI styling in output", error_chain::Error::from(styled.error())));
  }
  Transcript transcript;
  transcript.add_interaction(
      Interaction::create(UserInput(std::move(command), std::string(SHELL_PROMPT), hidden), std::move(*styled)));
  TRACING_INFO("quendle", "rendering transcript");
  return std::move(*output).render(transcript, *destination);
}

std::string debug_form(const Capture& capture) {
  return debug_text::DebugStruct("Capture")
      .field("command", capture.command)
      .field("template", capture.template_args)
      .finish();
}

}  // namespace quendle::cli
