#pragma once

// The steps of the template data that its JSON value can also take straight from a transcript
// (json_form.cpp): cutting outputs into display lines, the record of a style run, the embedded font.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "quendle/lib_error.hpp"
#include "quendle/svg/data.hpp"
#include "styled_text/styled_str.hpp"

namespace quendle::svg::detail {

/// Receives each display line: a line, or a piece of one that hard wrapping cut (`hard`: more of
/// the line follows in the next piece).
using PieceSink = std::function<void(const styled_text::StyledStr& piece, bool hard)>;

/// Cuts one output line into pieces no wider than `limit` columns (none: the line is one piece).
void wrap_line(styled_text::StyledStr line, std::optional<std::size_t> limit, const PieceSink& sink);

/// The wrapping width of the options, if they wrap.
std::optional<std::size_t> wrap_limit(const TemplateOptions& options);

/// The record of one style run.
SerializedSpan make_span(const styled_text::TextStyle& style, std::string_view text);

/// The font the options' embedder makes for the transcript (none without an embedder); a failure
/// is logged as the template data logs it.
std::expected<std::optional<EmbeddedFont>, LibError> embedded_font(const TemplateOptions& options,
                                                                   const Transcript& transcript);

}  // namespace quendle::svg::detail
