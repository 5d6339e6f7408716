#include "template_output.hpp"

#include "destination.hpp"
#include "quendle/lib_error.hpp"
#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"

namespace quendle::cli {

namespace {

// Hands each piece the engine produces (it gathers them into chunks of its own) to the destination at
// once: nothing waits in a buffer of ours when the rendering ends.
class DestinationWriter final : public handlebars::Writer {
 public:
  explicit DestinationWriter(Destination& destination) : destination_(destination) {}

  std::expected<void, std::string> write(std::string_view bytes) override {
    if (auto written = destination_.write_all(bytes); !written) return std::unexpected(written.error().message());
    return {};
  }

 private:
  Destination& destination_;
};

std::expected<void, error_chain::Error> render_svg(const svg::Template& tpl, const Transcript& transcript,
                                                   Destination& destination) {
  const std::string failure = "cannot render template to ";
  DestinationWriter writer(destination);
  auto rendered = tpl.render(transcript, writer);
  if (!rendered) {
    return std::unexpected(error_chain::Error(failure + destination.name(), to_error_chain(rendered.error())));
  }
  return destination.commit(failure);
}

}  // namespace

std::expected<void, error_chain::Error> write_handlebars_data(const svg::TemplateOptions& options,
                                                              const Transcript& transcript, Destination& destination) {
  auto data = options.render_data(transcript);
  if (!data) {
    return std::unexpected(
        error_chain::Error("cannot render data for Handlebars template", to_error_chain(data.error())));
  }
  const std::string failure = "cannot write Handlebars data to ";
  // The writer hands its text on in chunks and flushes at the end: a failed last write is reported too.
  if (const std::error_code e = svg::write_json_text(destination.sink(), *data)) {
    return std::unexpected(
        error_chain::Error(failure + destination.name(), to_error_chain(IoError::from_errno(e.value()))));
  }
  return destination.commit(failure);
}

std::expected<void, error_chain::Error> TemplateOutput::render(const Transcript& transcript,
                                                               Destination& destination) && {
  TemplateOutput self = std::move(*this);
  if (const auto* svg = std::get_if<OutputTemplate::Svg>(&self.template_.value)) {
    return render_svg(svg->template_, transcript, destination);
  }
  return write_handlebars_data(std::get<OutputTemplate::Json>(self.template_.value).options, transcript, destination);
}

}  // namespace quendle::cli
