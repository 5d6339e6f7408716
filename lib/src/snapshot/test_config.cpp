// Running a snapshot's inputs again and choosing where its report goes.

#include "quendle/snapshot/test_config.hpp"

#include <unistd.h>

#include <new>

#include <tracing/tracing.hpp>

#include "log_failure.hpp"
#include "quendle/shell/capture.hpp"
#include "quendle/snapshot/stdout_line_writer.hpp"

namespace quendle::test {

namespace {

constexpr const char* TARGET = "quendle::test::config_impl";
constexpr detail::FailureLog logged_failure{TARGET};

bool report_keeps_colors(console::ColorMode choice) {
  switch (choice) {
    case console::ColorMode::Never: return false;
    // Auto is decided by standard output, where the report goes.
    case console::ColorMode::Auto: return console::colors_enabled(console::ColorMode::Auto, STDOUT_FILENO);
    case console::ColorMode::Ansi:
    case console::ColorMode::Always: return true;
  }
  return true;
}

}  // namespace

std::string debug_form(TestOutput output) {
  switch (output) {
    case TestOutput::Quiet: return "Quiet";
    case TestOutput::Normal: return "Normal";
    case TestOutput::Verbose: return "Verbose";
  }
  return "Normal";
}

void keep_transcript(Transcript&) noexcept {}

// Running out of memory on the way is an error value too.
std::expected<std::pair<TestStats, Transcript>, IoError> TestConfig::test_transcript_for_stats(
    const Transcript& parsed) try {
  TRACING_SPAN(span, tracing::Level::Info, TARGET, "test_transcript_for_stats");

  // The writers live on this stack frame and report refers to one of them. The stripping writer is
  // built over stdout_lines, so it must be declared after it.
  SinkWriter sink;
  StdoutLineWriter stdout_lines;
  StrippingWriter stripped(stdout_lines);
  // Quiet wins over any colour choice. The casts give the three branches one common type.
  ReportWriter& report = output == TestOutput::Quiet         ? static_cast<ReportWriter&>(sink)
                         : report_keeps_colors(color_choice) ? static_cast<ReportWriter&>(stdout_lines)
                                                             : static_cast<ReportWriter&>(stripped);

  std::vector<UserInput> inputs;
  inputs.reserve(parsed.size());
  // Inputs are copied because parsed is const and still needed for the comparison, while
  // from_inputs is handed a list of its own.
  for (const Interaction& interaction : parsed.interactions()) inputs.push_back(interaction.input);
  auto reproduced = Transcript::from_inputs(shell_options, std::move(inputs));
  if (!reproduced) return logged_failure(std::move(reproduced.error()));

  // Runs before the comparison and changes the transcript in place, so both the results and the
  // returned transcript reflect it.
  transform(*reproduced);

  auto stats = compare_transcripts(report, parsed, *reproduced, match_precision, output);
  if (!stats) return logged_failure(std::move(stats.error()));
  // Mismatches arrive here as well: they are found in the stats, not in the error value.
  return std::pair{std::move(*stats), std::move(*reproduced)};
} catch (const std::bad_alloc&) {
  // The function's locals are already destroyed when this handler runs, so neither the writers nor
  // the reproduced transcript can be used here.
  return logged_failure(IoError::out_of_memory());
}

}  // namespace quendle::test
