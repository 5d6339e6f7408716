#pragma once
// What `capture` and `exec` render and where, and the rendering itself.

#include <expected>
#include <filesystem>
#include <optional>
#include <variant>

#include <error_chain/error.hpp>

#include "quendle/svg/options.hpp"
#include "quendle/svg/template.hpp"
#include "quendle/transcript.hpp"

namespace quendle::cli {

// What is rendered: an image through a template, or the template data as compact JSON (the template
// path "-").
struct OutputTemplate {
  // The template owns the validated options.
  struct Svg {
    svg::Template template_;
  };
  // The validated options the data is built with.
  struct Json {
    svg::TemplateOptions options;
  };

  std::variant<Svg, Json> value;
};

// The rendering options' outcome: what to render, and the `--out` path (absent: standard output).
struct TemplateOutput {
  OutputTemplate template_;
  std::optional<std::filesystem::path> out;

  // Renders the transcript and releases the template, on success and on failure. An image: the
  // destination first (Destination::open), then the template's text as it is produced, flushed at the
  // end ("cannot render template to `PATH`" or "... to stdout" over the render error). A file whose data
  // cannot be built is left empty. The data: write_handlebars_data.
  std::expected<void, error_chain::Error> render(const Transcript& transcript) &&;
};

// The data first ("cannot render data for Handlebars template" over the library error), then the
// destination (Destination::open), then the compact JSON text without a trailing newline ("cannot write
// Handlebars data to `PATH`" or "... to stdout" over the write error). A file whose data cannot be built
// is never created or touched; what was written before a failed write stays.
std::expected<void, error_chain::Error> write_handlebars_data(const svg::TemplateOptions& options,
                                                              const Transcript& transcript,
                                                              const std::optional<std::filesystem::path>& out);

}  // namespace quendle::cli
