#pragma once

// The steps of the template data that its JSON value takes straight from a transcript too
// (json_form.cpp): cutting outputs into display lines, the record of a style run, the embedded font,
// the debug form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <json/document.hpp>

#include "quendle/lib_error.hpp"
#include "quendle/svg/data/data.hpp"
#include "styled_text/styled_str.hpp"
#include "styled_text/styled_string.hpp"

namespace quendle::svg::detail {

/// Receives each display line: a line, or a piece of one that hard wrapping cut (`hard`: more of
/// the line follows in the next piece).
using PieceSink = std::function<void(const styled_text::StyledStr& piece, bool hard)>;

/// Cuts one output line into pieces no wider than `limit` columns (none: the line is one piece).
void wrap_line(styled_text::StyledStr line, std::optional<std::size_t> limit, const PieceSink& sink);

/// The wrapping width of the options, if they wrap.
std::optional<std::size_t> wrap_limit(const TemplateOptions& options);

/// Cuts an output into its display lines and each line into pieces (wrap_line).
void output_pieces(const styled_text::StyledString& output, std::optional<std::size_t> limit, const PieceSink& sink);

/// Receives whether each display line ends at a cut of the hard wrap.
using BreakSink = std::function<void(bool hard)>;

/// The display lines of output_pieces for the output's text, told only whether each ends at a cut
/// (the text alone: no spans are cut).
void output_breaks(std::string_view text, std::optional<std::size_t> limit, const BreakSink& sink);

/// What the JSON value holds of each display line of an output: its span records (what every
/// template may read), or only its break (`{}`, or `{"br": "hard"}` on a piece the hard wrap cut),
/// for the embedded images, whose native partials take the lines' spans from the transcript itself
/// (render_session.hpp).
enum class OutputLines { Records, Breaks };

/// The value templates see (template_value of json_form.hpp), with the display lines as `lines` says.
std::expected<json::Document, LibError> template_value(const TemplateOptions& options, const Transcript& transcript,
                                                       const LayoutConstants& constants, OutputLines lines);

/// The record of one style run.
SerializedSpan make_span(const styled_text::TextStyle& style, std::string_view text);

/// The font the options' embedder makes for the transcript (none without an embedder); a failure
/// is logged as the template data logs it.
std::expected<std::optional<EmbeddedFont>, LibError> embedded_font(const TemplateOptions& options,
                                                                   const Transcript& transcript);

/// What the debug form of the data shows of one interaction.
struct InteractionSummary {
  const UserInput* input = nullptr;
  std::size_t line_count = 0;
  std::optional<std::int32_t> exit_status;
};

/// The debug form of a SerializedInteraction with the summary's input, lines and exit status.
std::string debug_form(const InteractionSummary& interaction);

/// The debug forms of HandlebarsData and CompleteHandlebarsData, from what they show.
std::string data_debug_form(const CreatorData& creator, const TemplateOptions& options,
                            std::span<const InteractionSummary> interactions, bool has_failures,
                            const std::optional<EmbeddedFont>& embedded_font);
std::string complete_data_debug_form(std::string_view data, const LayoutConstants& constants);

}  // namespace quendle::svg::detail
