/*
 * Builds interactions from raw output and renders the transcript types as debug text, the form of
 * a transcript taking in the forms of what it holds. `Interaction::create` trims the output before
 * storing it, so an interaction made through it has no line feed at its end.
 */
#include "quendle/transcript.hpp"

#include <fmt/format.h>
#include <tracing/tracing.hpp>

namespace quendle {

std::string debug_form(ExitStatus status) { return fmt::format("ExitStatus({})", status.code()); }

std::string debug_form(const UserInput& input) {
  return fmt::format("UserInput {{ text: {}, prompt: {}, hidden: {} }}", debug_text::debug_string(input.text),
                     debug_text::debug_string(input.prompt), input.hidden);
}

// The empty check comes before `back()`, so output of nothing but line feeds ends up empty.
// "a\n\nb\n\n" becomes "a\n\nb".
void trim_trailing_newlines(styled_text::StyledString& output) {
  while (!output.text().empty() && output.text().back() == '\n') output.pop_char();
}

Interaction Interaction::create(UserInput input, styled_text::StyledString output) {
  trim_trailing_newlines(output);
  return Interaction(std::move(input), std::move(output), std::nullopt);
}

std::string debug_form(const Interaction& interaction) {
  return fmt::format("Interaction {{ input: {}, output: {}, exit_status: {} }}", debug_form(interaction.input),
                     debug_text::debug_string(interaction.output), debug_text::debug_string(interaction.exit_status));
}

std::string debug_form(const Transcript& transcript) {
  return fmt::format("Transcript {{ interactions: {} }}", debug_text::debug_string(transcript.interactions()));
}

}  // namespace quendle
