/*
 * Shows a saved snapshot on standard output. print_file() reads the whole transcript, settles the
 * colour mode once, then builds and writes the text of one interaction at a time through
 * append_printed_interaction(). The mode is used twice: it configures the stream and chooses
 * between styled and plain output text.
 */
#include "print.hpp"

#include <unistd.h>

#include <string>

#include <console/console_stream.hpp>
#include <console/term_style.hpp>
#include <debug_text/debug_struct.hpp>
#include <fmt/format.h>
#include <styled_text/ansi_writer.hpp>
#include <tracing/tracing.hpp>
#include <unicode/control_pictures.hpp>

#include "quendle/io_error.hpp"
#include "quendle/shell/signals.hpp"
#include "reading.hpp"
#include "snapshot_file.hpp"

namespace quendle::cli {

namespace {

const console::TermStyle BOLD{.bold = true};
const console::TermStyle RED{.fg = console::TermColor::basic(1)};

// Each styled piece ends with a reset, so bold or red never runs on into the snapshot's text that
// follows.
void append_styled(std::string& out, const console::TermStyle& style, std::string_view text) {
  out += style.start();
  out += text;
  out += console::TermStyle::reset();
}

}  // namespace

// The snapshot's own text shows its control characters rather than letting the terminal act on them: a
// carriage return in an input must not hide what `test` will run.
void append_printed_interaction(std::string& out, const Interaction& interaction, std::size_t number,
                                bool ansi_output) {
  // The previous interaction ended its last line, so this newline makes a blank line between the
  // two; the first one gets none.
  if (number > 1) out += '\n';
  append_styled(out, BOLD, fmt::format("----------  Input #{} ----------", number));
  out += '\n';
  // A snapshot without a recorded prompt falls back to SHELL_PROMPT.
  unicode::append_visible_controls(out, interaction.input.prompt.value_or(std::string(SHELL_PROMPT)));
  out += ' ';
  unicode::append_visible_controls(out, interaction.input.text);
  out += '\n';
  // A missing status prints nothing, just like success. A status of 2 prints "Exit status: 2
  // (failure)".
  if (interaction.exit_status && !interaction.exit_status->is_success()) {
    append_styled(out, BOLD, "Exit status:");
    out += fmt::format(" {} ", interaction.exit_status->code());
    append_styled(out, RED, "(failure)");
    out += '\n';
  }
  out += '\n';
  append_styled(out, BOLD, fmt::format("---------- Output #{} ----------", number));
  out += '\n';
  if (ansi_output) {
    styled_text::append_ansi_visible(interaction.output.as_str(), out);
  } else {
    unicode::append_visible_controls(out, interaction.output.text());
  }
  out += '\n';
}

cli_args::Command Print::definition() {
  cli_args::Command command{.name = "print",
                            .about =
                                "Prints a previously saved SVG file to stdout with the captured coloring (unless "
                                "the coloring of the output is switched off)"};
  // The id "svg" is looked up again in from_arg_matches(); the colour argument comes ready-made
  // from color_arg().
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
  // read_required() fills the field through its reference and returns an error only on failure, so
  // here a value means failure, the reverse of std::expected.
  if (auto e = read_required(matches, "svg", print.svg_path)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "color", print.color)) return std::unexpected(std::move(*e));
  return print;
}

std::expected<void, error_chain::Error> print_file(const std::filesystem::path& svg_path, ColorPreference color) {
  TRACING_SPAN(span, tracing::Level::Info, "quendle", "print_file", tracing::debug("svg_path", svg_path),
               tracing::debug("color", color));
  // A reader that goes away (`| head`) makes a write fail with an error to report, not end the process.
  set_up_process_signals();
  auto transcript = read_snapshot(svg_path, SnapshotSource::FileOrDashForStdin);
  if (!transcript) return std::unexpected(std::move(transcript.error()));
  TRACING_INFO("quendle", "parsed transcript", tracing::debug("svg_path", svg_path),
               tracing::debug("transcript.len", transcript->size()));

  // Taken once before the loop, so that all interactions are printed in the same mode.
  const console::ColorMode mode = stdout_color_mode(color);
  console::ConsoleStream out(STDOUT_FILENO, mode);
  // One write per interaction: the stream does not buffer, and a failed write (a closed pipe among
  // them) is reported, never lost.
  std::string text;
  for (std::size_t i = 0; i < transcript->size(); ++i) {
    // The string is reused: without the clear, the second write would repeat the first
    // interaction.
    text.clear();
    // Indexes count from 0 and headers from 1, so element 0 is printed as "Input #1". Any mode but
    // Never asks for the output's styles.
    append_printed_interaction(text, (*transcript)[i], i + 1, mode != console::ColorMode::Never);
    if (auto written = out.write(text); !written) {
      // The stream's error value is taken as an errno number to rebuild an IoError. Interactions
      // written before the failure stay printed.
      return std::unexpected(to_error_chain(IoError::from_errno(written.error().value())));
    }
  }
  return {};
}

std::expected<void, error_chain::Error> Print::run() && { return print_file(svg_path, color); }

std::string debug_form(const Print& print) {
  return debug_text::DebugStruct("Print").field("svg_path", print.svg_path).field("color", print.color).finish();
}

}  // namespace quendle::cli
