#pragma once
// The transcript model: the user inputs given to one shell, each with the styled output it produced and,
// where known, its exit status.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quendle/io_error.hpp"
#include "styled_text/styled_string.hpp"

namespace xml {
class BufferedReader;
}

namespace quendle {

namespace test {
struct LocatedParseError;  // quendle/snapshot/parse_error.hpp
}

// The shared prompt values: a shell command, a REPL line and a REPL continuation line.
inline constexpr std::string_view SHELL_PROMPT = "$";
inline constexpr std::string_view REPL_PROMPT = ">>>";
inline constexpr std::string_view REPL_CONTINUATION_PROMPT = "...";

// The exit status of one input; 0 means success.
class ExitStatus {
 public:
  constexpr explicit ExitStatus(std::int32_t code) noexcept : code_(code) {}
  constexpr std::int32_t code() const noexcept { return code_; }
  constexpr bool is_success() const noexcept { return code_ == 0; }
  friend constexpr bool operator==(ExitStatus, ExitStatus) = default;

 private:
  std::int32_t code_;
};

// "ExitStatus(0)"
std::string debug_form(ExitStatus status);

// What the user typed; `text` may hold several lines. A hidden input is recorded and run like any other
// but not shown when the transcript is rendered. Prompts are stored as given, without trimming.
struct UserInput {
  std::string text;
  std::optional<std::string> prompt;
  bool hidden = false;

  UserInput(std::string text, std::optional<std::string> prompt, bool hidden = false)
      : text(std::move(text)), prompt(std::move(prompt)), hidden(hidden) {}
  // A shell command: the prompt "$".
  static UserInput command(std::string text) { return UserInput(std::move(text), std::string(SHELL_PROMPT)); }
  // A REPL line (">>>") and a REPL continuation line ("...").
  static UserInput repl(std::string text) { return UserInput(std::move(text), std::string(REPL_PROMPT)); }
  static UserInput repl_continuation(std::string text) {
    return UserInput(std::move(text), std::string(REPL_CONTINUATION_PROMPT));
  }
  UserInput&& hide() && {
    hidden = true;
    return std::move(*this);
  }

  friend bool operator==(const UserInput&, const UserInput&) = default;
};

// `UserInput { text: "ls", prompt: Some("$"), hidden: false }`
std::string debug_form(const UserInput& input);

// Removes every trailing '\n' from `output`, one character at a time; carriage returns, blanks and tabs
// before them stay, and a span that held only line feeds goes.
void trim_trailing_newlines(styled_text::StyledString& output);

// One user input with its result.
struct Interaction {
  UserInput input;
  styled_text::StyledString output;
  std::optional<ExitStatus> exit_status;

  // All three parts as given (the output is not trimmed).
  Interaction(UserInput input, styled_text::StyledString output, std::optional<ExitStatus> exit_status)
      : input(std::move(input)), output(std::move(output)), exit_status(exit_status) {}

  // The interaction of `input` with `output` less its trailing line feeds, and no exit status.
  static Interaction create(UserInput input, styled_text::StyledString output);

  friend bool operator==(const Interaction&, const Interaction&) = default;
};

// `Interaction { input: UserInput { .. }, output: "<rich markup>", exit_status: Some(ExitStatus(0)) }`
std::string debug_form(const Interaction& interaction);

// The interactions of one shell run, in the order the inputs ran. Interactions are only appended.
class Transcript {
 public:
  Transcript() = default;

  // Runs `inputs` in a shell started from shell options and records one interaction per input: the
  // capture session's shell::capture (quendle/shell/capture.hpp, which callers include), found beside
  // the options' type, so that the model needs nothing of capture.
  template <class Options>
  static std::expected<Transcript, IoError> from_inputs(Options& options, std::vector<UserInput> inputs) {
    return capture(options, std::move(inputs));
  }

  // Reads the transcript back from an SVG snapshot that a template wrote, pulling it through `input`
  // (an 8 KiB buffer over a file or standard input) up to the root element's end tag, or fails with the
  // error and the byte range of the event at fault. Defined in snapshot/from_svg.cpp.
  static std::expected<Transcript, test::LocatedParseError> from_svg(xml::BufferedReader& input);

  void add_interaction(Interaction interaction) { interactions_.push_back(std::move(interaction)); }

  std::span<const Interaction> interactions() const noexcept { return interactions_; }
  std::span<Interaction> interactions() noexcept { return interactions_; }
  std::size_t size() const noexcept { return interactions_.size(); }
  bool empty() const noexcept { return interactions_.empty(); }
  const Interaction& operator[](std::size_t i) const { return interactions_[i]; }
  Interaction& operator[](std::size_t i) { return interactions_[i]; }

  friend bool operator==(const Transcript&, const Transcript&) = default;

 private:
  std::vector<Interaction> interactions_;
};

// `Transcript { interactions: [...] }`
std::string debug_form(const Transcript& transcript);

}  // namespace quendle
