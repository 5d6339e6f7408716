/*
 * Defines the `test` subcommand, reads its matches into a `Test` and runs it. `run` builds one
 * configuration and uses it for the files in turn: each is announced, read and tested, and its
 * counts go into the totals. A file that cannot be read or tested is counted as an error and the
 * next one follows, while a failed write to standard output ends the command at once.
 */
#include "test.hpp"

#include <unistd.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include <console/console_stream.hpp>
#include <console/term_style.hpp>
#include <debug_text/debug_struct.hpp>
#include <fmt/format.h>
#include <tracing/tracing.hpp>
#include <unicode/control_pictures.hpp>
#include <unicode/utf8.hpp>

#include "quendle/io_error.hpp"
#include "quendle/snapshot/test_config.hpp"
#include "reading.hpp"
#include "shell_args.hpp"
#include "snapshot_file.hpp"

namespace quendle::cli {

namespace {

// The sequences of these styles go into the lines whatever the color mode is; the mode is known to
// the `ConsoleStream` that the lines are written to.
const console::TermStyle UNDERLINE{.underline = true};
const console::TermStyle RED{.fg = console::TermColor::basic(1)};
const console::TermStyle GREEN{.fg = console::TermColor::basic(2)};
const console::TermStyle YELLOW{.fg = console::TermColor::basic(3)};
const console::TermStyle BOLD{.bold = true};
constexpr std::string_view RESET = console::TermStyle::reset();

// Adds no line break, so callers end their text with one. The error code is turned into an
// `IoError` to give the same kind of error chain as other I/O failures.
std::expected<void, error_chain::Error> write_line(console::ConsoleStream& out, const std::string& line) {
  if (auto written = out.write(line); !written) {
    return std::unexpected(to_error_chain(IoError::from_errno(written.error().value())));
  }
  return {};
}

// Reads and tests one snapshot: its results, or the outermost message of what stopped it (running out
// of memory included: the next file is tested all the same).
std::expected<test::TestStats, std::string> test_file(test::TestConfig& config, const std::filesystem::path& path) try {
  // `File` means that a path "-" is opened as a file, not read from standard input.
  auto transcript = read_snapshot(path, SnapshotSource::File);
  // The message alone is kept; the causes beneath it are not reported.
  if (!transcript) return std::unexpected(transcript.error().message());
  TRACING_INFO("quendle", "parsed transcript", tracing::debug("svg_path", path),
               tracing::debug("transcript.len", transcript->size()));
  auto tested = config.test_transcript_for_stats(*transcript);
  if (!tested) return std::unexpected(tested.error().message());
  // The first half of the pair holds the counts, which is all that `run` needs.
  return std::move(tested->first);
} catch (const std::bad_alloc&) {
  // The handler covers the whole body, so the transcript and the results are already destroyed
  // when it runs.
  return std::unexpected("out of memory");
}

}  // namespace

cli_args::Command Test::definition() {
  cli_args::Command command{.name = "test", .about = "Tests previously captured SVG snapshots"};
  // Called before the command's own arguments are added, so the shell options come first.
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
  // No paths give an empty list; `run` then tests nothing, prints zero totals and returns
  // `Passed`.
  test.svg_paths = matches.get_many<std::filesystem::path>("svg").value_or(std::vector<std::filesystem::path>{});
  if (auto e = read_required(matches, "verbose", test.verbose)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "precise", test.precise)) return std::unexpected(std::move(*e));
  if (auto e = read_required(matches, "color", test.color)) return std::unexpected(std::move(*e));
  return test;
}

// Callable on an rvalue only, because the shell options are moved out of the record.
std::expected<TestOutcome, error_chain::Error> Test::run() && {
  TRACING_SPAN(span, tracing::Level::Info, "quendle", "test");
  auto shell_options = std::move(shell).into_std_options();
  auto update_mode = test::UpdateMode::from_env();
  // A bad update mode is reported before any file is touched.
  if (!update_mode) return std::unexpected(std::move(update_mode.error()));

  const console::ColorMode color_mode = stdout_color_mode(color);
  test::TestConfig config{
      .svg_template = svg::Template(svg::TemplateOptions{}),
      .shell_options = std::move(shell_options),
      .match_precision = precise ? test::MatchPrecision::Precise : test::MatchPrecision::TextOnly,
      .update_mode = *update_mode,
      .output = verbose ? test::TestOutput::Verbose : test::TestOutput::Normal,
      .color_choice = color_mode,
  };
  console::ConsoleStream out(STDOUT_FILENO, color_mode);

  std::size_t passed = 0;
  std::size_t errors = 0;
  std::size_t failures = 0;
  for (const std::filesystem::path& path : svg_paths) {
    // Like the report, the command's own lines show control characters (of a file name, of a message taken
    // from the file) rather than let the terminal act on them.
    const std::string shown = unicode::visible_controls(unicode::to_lossy_utf8(path.native()));
    auto written = write_line(out, fmt::format("Testing file {}{}{}...\n", UNDERLINE.start(), shown, RESET));
    if (!written) return std::unexpected(std::move(written.error()));

    auto stats = test_file(config, path);
    if (stats) {
      // Both counts depend on the match precision, so they are asked for with the one the test ran
      // with.
      passed += stats->passed(config.match_precision);
      failures += stats->failures(config.match_precision);
      continue;
    }
    // Counts files, whereas the other totals add up results within files. With 3 passed and 1
    // failure in one file and a second one unreadable, the totals are 3, 1 error and 1 failure.
    ++errors;
    // A reset ends color and underline together, so red is started again for the message after the
    // plain colon.
    written =
        write_line(out, fmt::format("{}Error testing file {}{}{}{}: {}{}{}\n", RED.start(), UNDERLINE.start(), shown,
                                    RESET, RESET, RED.start(), unicode::visible_controls(stats.error()), RESET));
    if (!written) return std::unexpected(std::move(written.error()));
  }

  auto written = write_line(
      out, fmt::format("{}Totals:{} passed: {}{}{}, errors: {}{}{}, failures: {}{}{}\n", BOLD.start(), RESET,
                       GREEN.start(), passed, RESET, RED.start(), errors, RESET, YELLOW.start(), failures, RESET));
  if (!written) return std::unexpected(std::move(written.error()));
  // One error or failure is enough for `Failed`; it is an ordinary result, not an error of the
  // command.
  return errors > 0 || failures > 0 ? TestOutcome::Failed : TestOutcome::Passed;
}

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
