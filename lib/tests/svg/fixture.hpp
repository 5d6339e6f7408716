/*
 * Builds styled strings and transcripts from short brace lists, so a test can state its input in a
 * few lines. Runs pass through `styled` into a builder, and `transcript` turns each step into an
 * interaction appended in order.
 */
#pragma once

// Small builders of styled text and transcripts for the template-data tests.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quendle/transcript.hpp"
#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"

namespace svg_test {

using styled_text::ColorSpec;
using styled_text::EffectFlags;
using styled_text::TextStyle;

inline TextStyle fg(ColorSpec color, EffectFlags effects = {}) {
  return TextStyle{color, std::nullopt, std::nullopt, effects};
}
inline TextStyle effects(EffectFlags effects) { return TextStyle{std::nullopt, std::nullopt, std::nullopt, effects}; }

/// Runs of text with their styles.
inline styled_text::StyledString styled(std::vector<std::pair<std::string, TextStyle>> runs) {
  styled_text::StyledStringBuilder builder;
  for (auto& [text, style] : runs) {
    // Set before the push, so each run carries its own style.
    builder.set_style(style);
    (void)builder.push_text(text);
  }
  return std::move(builder).build();
}

inline styled_text::StyledString plain(const std::string& text) { return styled({{text, TextStyle{}}}); }

struct Step {
  std::string input;
  std::optional<std::string> prompt = "$";
  bool hidden = false;
  styled_text::StyledString output = {};
  std::optional<std::int32_t> exit_status = std::nullopt;
};

inline quendle::Transcript transcript(std::vector<Step> steps) {
  quendle::Transcript t;
  // `steps` is taken by value, which lets each output be moved out of it.
  for (Step& s : steps) {
    std::optional<quendle::ExitStatus> status;
    // Without a status the interaction gets nullopt, which stays distinct from an exit status of
    // 0.
    if (s.exit_status) status = quendle::ExitStatus(*s.exit_status);
    t.add_interaction(
        quendle::Interaction(quendle::UserInput(s.input, s.prompt, s.hidden), std::move(s.output), status));
  }
  return t;
}

}  // namespace svg_test
