#include "svg/template/render_session.hpp"

namespace quendle::svg::detail {
namespace {

thread_local const RenderSession* current_session = nullptr;

}  // namespace

RenderSession::RenderSession(const Transcript& transcript, const TemplateOptions& options, const json::Value& value)
    : transcript_(transcript), limit_(detail::wrap_limit(options)), previous_(current_session) {
  outputs_.reserve(transcript.interactions().size());
  if (const auto interactions = value.find("interactions")) {
    for (const json::Value& interaction : interactions->items()) {
      const auto output = interaction.find("output");
      outputs_.push_back(output ? output->view() : json::Value());
    }
  }
  // A value of another transcript would give lines to the wrong outputs: then it has none.
  if (outputs_.size() != transcript.interactions().size()) outputs_.clear();
  current_session = this;
}

RenderSession::~RenderSession() { current_session = previous_; }

const RenderSession* RenderSession::current() noexcept { return current_session; }

std::optional<std::size_t> RenderSession::find_output(const json::Value& output) const noexcept {
  if (!output.is_array()) return std::nullopt;
  // The image walks the outputs in order: the one after the last found is the likely one.
  const std::size_t n = outputs_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = next_ + k < n ? next_ + k : next_ + k - n;
    if (outputs_[i].is_same(output)) {
      next_ = i + 1 < n ? i + 1 : 0;
      return i;
    }
  }
  return std::nullopt;
}

void RenderSession::for_each_line(std::size_t index, const PieceSink& sink) const {
  output_pieces(interaction(index).output, limit_, sink);
}

}  // namespace quendle::svg::detail
