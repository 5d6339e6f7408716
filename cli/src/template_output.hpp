#pragma once
// What `capture` and `exec` render and where, and the rendering itself.

#include <expected>
#include <filesystem>
#include <optional>
#include <variant>

#include <error_chain/error.hpp>

#include "destination.hpp"
#include "quendle/svg/options/options.hpp"
#include "quendle/svg/template/template.hpp"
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

  // Renders the transcript into `destination`, made ready (Destination::prepare) before anything ran,
  // and releases the template, on success and on failure. An image: the template's text as it is
  // produced ("cannot render template to `PATH`" or "... to stdout" over the render error). The data:
  // write_handlebars_data. A file is put in place only when everything was written (Destination::commit);
  // after a failure it is as it was before.
  std::expected<void, error_chain::Error> render(const Transcript& transcript, Destination& destination) &&;
};

// The data first ("cannot render data for Handlebars template" over the library error), then the compact
// JSON text without a trailing newline ("cannot write Handlebars data to `PATH`" or "... to stdout" over
// the write error), then the commit. What was written to standard output before a failed write stays.
std::expected<void, error_chain::Error> write_handlebars_data(const svg::TemplateOptions& options,
                                                              const Transcript& transcript, Destination& destination);

}  // namespace quendle::cli
