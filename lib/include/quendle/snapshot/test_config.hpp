#pragma once
// A snapshot test: running the inputs of a transcript read back from a snapshot again, comparing each new
// output with the recorded one and reporting per input.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <console/color_mode.hpp>

#include "quendle/io_error.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/snapshot/report_writer.hpp"
#include "quendle/snapshot/test_stats.hpp"
#include "quendle/snapshot/update_mode.hpp"
#include "quendle/svg/options/options.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"

namespace quendle::test {

// How much of the per-input report is produced.
enum class TestOutput : std::uint8_t {
  // Nothing: the report goes to a sink.
  Quiet = 0,
  // A line per compared input, with a text or style diff below each failed one.
  Normal = 1,
  // As Normal, and below each passed input its output, indented by four blanks, in colour 244.
  Verbose = 2,
};

// "Quiet", "Normal", "Verbose"
std::string debug_form(TestOutput output);

// The transform that leaves the re-run transcript as it is.
void keep_transcript(Transcript& reproduced) noexcept;

// What one run of snapshot tests is configured with; built once, used for every transcript.
struct TestConfig {
  // The image a snapshot of the run would be rendered with, from the default options; carried only
  // (nothing here renders). Named so because `template` is a keyword.
  svg::Template svg_template{svg::TemplateOptions{}};
  // The shell that runs the inputs again, always on pipes.
  shell::ShellOptions<> shell_options;
  // Applied to the re-run transcript before the comparison.
  void (*transform)(Transcript& reproduced) = keep_transcript;
  // What an output must reach to pass.
  MatchPrecision match_precision = MatchPrecision::TextOnly;
  // Carried only.
  UpdateMode update_mode = UpdateMode::Never;
  TestOutput output = TestOutput::Normal;
  // Whether the report on standard output keeps its ANSI colours (Auto: the automatic choice for
  // standard output). The report is never translated into anything else.
  console::ColorMode color_choice = console::ColorMode::Auto;

  // Runs the inputs of `parsed` again (through `shell_options`), compares the outputs and prints the
  // report to standard output line by line; returns the results with the re-run transcript, or the
  // capture's or the report's I/O error (text of the report still held back is then dropped).
  std::expected<std::pair<TestStats, Transcript>, IoError> test_transcript_for_stats(const Transcript& parsed);

  // Compares the pairs of interactions up to the shorter transcript's end, writes their report to `out`
  // and flushes it. A failed write or flush ends the comparison at once with that error.
  static std::expected<TestStats, IoError> compare_transcripts(ReportWriter& out, const Transcript& parsed,
                                                               const Transcript& reproduced,
                                                               MatchPrecision match_precision, TestOutput output);
};

// One pair: appends its result to `matches` and writes "  [", the mark ("+" bright green for a pass,
// "#" bright red for equal texts with different styles, "-" bright red for different texts),
// "] Input: ", the input text and "\n", then the details: the text diff, the style diff (annotated, then
// as a table), or, for a pass in verbose mode, the recorded output.
std::expected<void, IoError> compare_interaction(ReportWriter& out, const Interaction& parsed,
                                                 const Interaction& reproduced, MatchPrecision match_precision,
                                                 TestOutput output, std::vector<MatchResult>& matches);

}  // namespace quendle::test
