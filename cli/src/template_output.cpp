#include "template_output.hpp"

#include "destination.hpp"
#include "quendle/lib_error.hpp"
#include "quendle/svg/data.hpp"
#include "quendle/svg/json_form.hpp"

namespace quendle::cli {

std::expected<void, error_chain::Error> write_handlebars_data(const svg::TemplateOptions& options,
                                                              const Transcript& transcript,
                                                              const std::optional<std::filesystem::path>& out) {
  auto data = options.render_data(transcript);
  if (!data) {
    return std::unexpected(
        error_chain::Error("cannot render data for Handlebars template", to_error_chain(data.error())));
  }
  auto destination = Destination::open(out);
  if (!destination) return std::unexpected(std::move(destination.error()));
  // The writer hands its text on in chunks and flushes at the end: a failed last write is reported too.
  if (const std::error_code e = svg::write_json_text(destination->sink(), *data)) {
    return std::unexpected(error_chain::Error("cannot write Handlebars data to " + destination->name(),
                                              to_error_chain(IoError::from_errno(e.value()))));
  }
  return {};
}

std::expected<void, error_chain::Error> TemplateOutput::render(const Transcript& transcript) && {
  TemplateOutput self = std::move(*this);
  return std::visit(
      [&](OutputTemplate::Json& json) { return write_handlebars_data(json.options, transcript, self.out); },
      self.template_.value);
}

}  // namespace quendle::cli
