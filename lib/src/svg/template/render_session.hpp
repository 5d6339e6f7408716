#pragma once

// What one rendering of an embedded image reads beside its JSON value. The value holds each output
// as its display lines without their spans (OutputLines::Breaks of output_lines.hpp): enough for
// the layout (line counts, numbers, breaks), while the native partials that write an output's
// markup take its spans from the transcript, through the session current on the rendering's thread.
//
//   const RenderSession* session = RenderSession::current();
//   const auto index = session ? session->find_output(*context.find("output")) : std::nullopt;
//   if (index) session->for_each_line(*index, [&](const styled_text::StyledStr& line, bool hard) {...});

#include <cstddef>
#include <optional>
#include <vector>

#include <json/value.hpp>

#include "quendle/svg/options/options.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_str.hpp"
#include "svg/data/output_lines.hpp"

namespace quendle::svg::detail {

/// The transcript of one rendering and the outputs of its value, current on the thread while it
/// lives (sessions nest: the one before is current again after it).
class RenderSession {
 public:
  /// `value`: the value built for `transcript` and `options` (with OutputLines::Breaks); all three
  /// must outlive the session.
  RenderSession(const Transcript& transcript, const TemplateOptions& options, const json::Value& value);
  ~RenderSession();
  RenderSession(const RenderSession&) = delete;
  RenderSession& operator=(const RenderSession&) = delete;

  /// The session of the rendering running on this thread, if any.
  static const RenderSession* current() noexcept;

  const Transcript& transcript() const noexcept { return transcript_; }
  const Interaction& interaction(std::size_t index) const noexcept { return transcript_.interactions()[index]; }
  /// The wrapping width the lines are cut to (none: no line is cut).
  std::optional<std::size_t> wrap_limit() const noexcept { return limit_; }

  /// The index of the interaction whose "output" in the value is `output`: that very node, not an
  /// equal one, so a template's own data is none of them. An empty output may be taken for another
  /// empty one, which has no lines either.
  std::optional<std::size_t> find_output(const json::Value& output) const noexcept;

  /// Calls `sink(line, hard)` for each display line of the interaction's output, in order: the
  /// lines its output in the value holds one object each for (`hard`: the hard wrap cut the line
  /// there, and it goes on in the next one). The views point into the transcript.
  void for_each_line(std::size_t index, const PieceSink& sink) const;

 private:
  const Transcript& transcript_;
  std::optional<std::size_t> limit_;
  std::vector<json::Value> outputs_;  // views of the value's outputs, by interaction
  mutable std::size_t next_ = 0;      // where the next output is looked for first
  const RenderSession* previous_;
};

}  // namespace quendle::svg::detail
