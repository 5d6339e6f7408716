// Comparing a recorded transcript with its re-run and writing the per-input report.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <console/term_style.hpp>
#include <styled_text/style_diff.hpp>
#include <styled_text/text_diff.hpp>
#include <tracing/tracing.hpp>
#include <unicode/control_pictures.hpp>

#include "log_failure.hpp"
#include "quendle/snapshot/indenting_writer.hpp"
#include "quendle/snapshot/test_config.hpp"

namespace quendle::test {

namespace {

constexpr const char* TARGET = "quendle::test::config_impl";
constexpr detail::FailureLog logged_failure{TARGET};

// Passing and failing marks differ in their character as well as their colour, so a report whose
// escapes are stripped still tells them apart.
const console::TermStyle PASSED_MARK{.fg = console::TermColor::basic(10)};
const console::TermStyle FAILED_MARK{.fg = console::TermColor::basic(9)};
const console::TermStyle VERBOSE_OUTPUT{.fg = console::TermColor::indexed(244)};

// Three blanks before every line of both texts, under the mark's column.
constexpr styled_text::TextDiffLayout TEXT_DIFF_LAYOUT{.width = 4, .align = styled_text::TextDiffLayout::Align::Right};
// Four blanks, as wide as "  [" and the one-character mark together.
constexpr std::string_view OUTPUT_INDENT = "    ";

std::string styled(const console::TermStyle& style, std::string_view text) {
  std::string out = style.start();
  out += text;
  out += console::TermStyle::reset();
  return out;
}

// Each piece in turn, up to the first failure.
std::expected<void, IoError> write_each(ReportWriter& out, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    // Returns the failed write's own error; the pieces after it are not attempted, so part of the
    // report may already be out.
    if (auto w = out.write_all(piece); !w) return w;
  }
  return {};
}

}  // namespace

// Reports one input and appends one result to matches. An empty result means the texts differ,
// TextOnly that they are equal, Precise that the styles were compared too and agree. A mismatch is
// a result, not an error: the error value is kept for failed writes.
std::expected<void, IoError> compare_interaction(ReportWriter& out, const Interaction& parsed,
                                                 const Interaction& reproduced, MatchPrecision match_precision,
                                                 TestOutput output, std::vector<MatchResult>& matches) {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "compare_interaction", tracing::debug("input", parsed.input));
  // Written ahead of the comparison, so a failure here returns with matches unchanged, while a
  // later failed write leaves this input's result already appended.
  if (auto w = out.write_all("  ["); !w) return w;

  MatchResult result;
  if (parsed.output.text() == reproduced.output.text()) result = MatchPrecision::TextOnly;
  TRACING_DEBUG(TARGET, "compared output texts", tracing::debug("actual_match", result));

  // Styles are compared only when they count and only for equal texts, which the comparison needs.
  std::optional<styled_text::StyleDiff> style_diff;
  if (match_precision == MatchPrecision::Precise && result) {
    styled_text::StyleDiff diff(parsed.output.as_str(), reproduced.output.as_str());
    TRACING_DEBUG(TARGET, "compared output coloring", tracing::debug("diff", diff));
    if (diff.matches()) {
      result = MatchPrecision::Precise;
    } else {
      // The result stays TextOnly here. Equal texts with one colour changed thus give TextOnly
      // plus a kept diff under Precise, but plain TextOnly with no diff when only text counts.
      style_diff.emplace(std::move(diff));
    }
  }
  matches.push_back(result);

  const bool passed = passes(result, match_precision);
  // On failure "#" says that only the styles differ and "-" that the texts do.
  const std::string mark = passed ? styled(PASSED_MARK, "+") : styled(FAILED_MARK, style_diff ? "#" : "-");
  // What the reader sees is what ran: a carriage return or an escape in the input is shown, never acted on.
  if (auto w = write_each(out, {mark, "] Input: ", unicode::visible_controls(parsed.input.text), "\n"}); !w) return w;

  // No style diff can exist here, since one is built only for equal texts.
  if (!result) {
    std::string diff;
    styled_text::TextDiff{.lhs = parsed.output.text(), .rhs = reproduced.output.text()}.append_to(diff,
                                                                                                  TEXT_DIFF_LAYOUT);
    return out.write_all(diff);
  }
  if (style_diff) {
    std::string report;
    style_diff->append_annotated(report);
    style_diff->append_table(report);
    return out.write_all(report);
  }
  // Reached only when no difference was found, so the recorded text printed below is also the
  // reproduced one.
  if (output == TestOutput::Verbose) {
    // The colour start and the reset go to out directly, around the indented text rather than
    // through the indenting writer.
    if (auto w = out.write_all(VERBOSE_OUTPUT.start()); !w) return w;
    IndentingWriter indented(out, OUTPUT_INDENT, true);
    if (auto w = write_each(indented, {unicode::visible_controls(parsed.output.text()), "\n"}); !w) return w;
    return out.write_all(console::TermStyle::reset());
  }
  return {};
}

// Pairs the interactions by position and stops at the first write error, in which case the results
// gathered so far are dropped.
std::expected<TestStats, IoError> TestConfig::compare_transcripts(ReportWriter& out, const Transcript& parsed,
                                                                  const Transcript& reproduced,
                                                                  MatchPrecision match_precision, TestOutput output) {
  TRACING_SPAN(span, tracing::Level::Info, TARGET, "compare_transcripts");
  TestStats stats;
  stats.matches.reserve(parsed.size());
  // The shorter length keeps both indexings in bounds: with 3 recorded and 2 reproduced, i takes 0
  // and 1.
  const std::size_t count = std::min(parsed.size(), reproduced.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto compared = compare_interaction(out, parsed[i], reproduced[i], match_precision, output, stats.matches);
    if (!compared) return logged_failure(std::move(compared.error()));
  }
  // A writer may hold back an unfinished last line, as StdoutLineWriter does with the colour reset
  // that follows verbose output, so its write error can first show here.
  if (auto flushed = out.flush(); !flushed) return logged_failure(std::move(flushed.error()));
  TRACING_INFO(TARGET, "", tracing::debug("return", stats));
  return stats;
}

}  // namespace quendle::test
