#include "quendle/svg/template/template.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tracing/tracing.hpp>

#include "quendle/lib_error.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/transcript.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/template/embedded_templates.hpp"
#include "svg/template/escape.hpp"
#include "svg/helpers/register_helpers.hpp"
#include "svg/template/native_partials.hpp"
#include "svg/template/render_session.hpp"
#include "svg/template/span_markup.hpp"

namespace quendle::svg {
namespace {

constexpr const char* target = "quendle::svg";

// The compiled forms of the embedded texts always load; a failure is a fault of the build, not of
// any input.
handlebars::Template load_embedded(std::string_view compiled, const char* failure) {
  auto loaded = handlebars::Template::load_static(compiled);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s\n", failure, loaded.error().message().c_str());
    std::abort();
  }
  return std::move(*loaded);
}

// Each embedded template is loaded once per process, when first needed, and kept until the process
// ends: it is never torn down, so the exit frees none of its tree (the static pointer keeps it
// reachable for leak checkers).
template <std::string_view (*compiled)()>
const handlebars::Template& embedded_template(const char* failure) {
  static const handlebars::Template* const kept = new handlebars::Template(load_embedded(compiled(), failure));
  return *kept;
}

handlebars::RenderError data_error(const LibError& error) {
  // The render error reads as the library error; its causes follow.
  std::vector<std::string> causes;
  const error_chain::Error chain = to_error_chain(error);
  for (const error_chain::Error& link : chain.chain()) {
    if (&link != &chain) causes.push_back(link.message());
  }
  return handlebars::RenderError::nested(error.message(), std::move(causes));
}

}  // namespace

// The embedded images whose native partials write the outputs from the transcript. While the
// helpers trace their calls the bodies run, and read the records.
bool Template::outputs_from_transcript() const {
  if (detail::tracing_calls()) return false;
  switch (kind_) {
    case Main::Default: return true;
    case Main::Pure: return true;
    case Main::Custom: return false;
  }
  return false;
}

LayoutConstants layout_constants() {
  return {
      {"BLOCK_MARGIN", 6},         {"USER_INPUT_PADDING", 2}, {"WINDOW_PADDING", 10}, {"FONT_SIZE", 14},
      {"WINDOW_FRAME_HEIGHT", 22}, {"LN_WIDTH", 22},          {"LN_PADDING", 7},      {"SCROLLBAR_RIGHT_OFFSET", 7},
  };
}

Template::Template(handlebars::Template main, TemplateOptions options, LayoutConstants constants, Main kind)
    : options_(std::move(options)), constants_(std::move(constants)), kind_(kind) {
  handlebars_.set_strict_mode(true);
  // Images are XML: text written through {{...}} must not hold what XML forbids.
  handlebars_.set_escape_fn(append_svg_escaped);
  handlebars_.set_log_sink([](handlebars::LogLevel level, std::string_view message) {
    const tracing::Level to = level == handlebars::LogLevel::Error  ? tracing::Level::Error
                              : level == handlebars::LogLevel::Warn ? tracing::Level::Warn
                              : level == handlebars::LogLevel::Info ? tracing::Level::Info
                                                                    : tracing::Level::Debug;
    tracing::emit(to, "handlebars", message);
  });
  helpers::register_helpers(handlebars_);
  handlebars_.register_template("main", std::move(main));
  handlebars_.register_template(
      "_helpers", embedded_template<embedded::compiled_helpers_partial>("Helpers partial should be valid"));
  register_native_partials(handlebars_, kind == Main::Default ? EmbeddedMain::Default
                                        : kind == Main::Pure  ? EmbeddedMain::Pure
                                                              : EmbeddedMain::None);
}

Template::Template(TemplateOptions options)
    : Template(embedded_template<embedded::compiled_default_template>("Default template should be valid"),
               std::move(options), layout_constants(), Main::Default) {}

Template Template::pure(TemplateOptions options) {
  return Template(embedded_template<embedded::compiled_pure_template>("Pure template should be valid"),
                  std::move(options), layout_constants(), Main::Pure);
}

Template Template::custom(handlebars::Template main, TemplateOptions options) {
  return Template(std::move(main), std::move(options), {}, Main::Custom);
}

std::expected<handlebars::Template, handlebars::CompileError> Template::compile(std::string_view text) {
  return handlebars::Template::compile(text);
}

// Running out of memory on the way is an error value too.
std::expected<void, handlebars::RenderError> Template::render(const Transcript& transcript,
                                                              handlebars::Writer& out) const try {
  const tracing::Span span(tracing::Level::Info, target, "render");
  std::expected<void, handlebars::RenderError> result;
  // The value is built straight from the transcript, which logs the data as its records show it.
  const detail::OutputLines lines =
      outputs_from_transcript() ? detail::OutputLines::Breaks : detail::OutputLines::Records;
  if (auto value = detail::template_value(options_, transcript, constants_, lines); !value) {
    result = std::unexpected(data_error(value.error()));
  } else {
    const tracing::Span write_span(tracing::Level::Debug, target, "render_to_write");
    std::optional<detail::RenderSession> session;
    if (lines == detail::OutputLines::Breaks) session.emplace(transcript, options_, value->root());
    result = handlebars_.render("main", value->root(), out);
  }
  if (!result) TRACING_ERROR(target, "rendering failed", tracing::display("error", result.error().message()));
  return result;
} catch (const std::bad_alloc&) {
  return std::unexpected(data_error(IoError::out_of_memory()));
}

}  // namespace quendle::svg
