#pragma once
// Running inputs through a capture and reading the transcript back, for the capture tests.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "quendle/shell/capture.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"

namespace quendle::test_support {

// Each text as a shell command with the prompt "$".
template <class Command>
std::expected<Transcript, IoError> run(shell::ShellOptions<Command>& options,
                                       std::initializer_list<std::string> texts) {
  std::vector<UserInput> inputs;
  for (const auto& text : texts) inputs.push_back(UserInput::command(text));
  return Transcript::from_inputs(options, std::move(inputs));
}

inline std::vector<std::string> outputs(const Transcript& transcript) {
  std::vector<std::string> texts;
  for (const auto& interaction : transcript.interactions()) texts.push_back(interaction.output.text());
  return texts;
}

inline std::vector<std::optional<std::int32_t>> statuses(const Transcript& transcript) {
  std::vector<std::optional<std::int32_t>> codes;
  for (const auto& interaction : transcript.interactions()) {
    codes.push_back(interaction.exit_status ? std::optional(interaction.exit_status->code()) : std::nullopt);
  }
  return codes;
}

}  // namespace quendle::test_support
