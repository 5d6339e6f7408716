#pragma once
// The snapshot parser: a state machine over the XML events of an SVG snapshot that finds the root, the
// transcript container and then alternating input and output blocks.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <xml/event.hpp>
#include <xml/range.hpp>

#include "quendle/snapshot/parse_error.hpp"
#include "quendle/snapshot/text_reading_state.hpp"
#include "quendle/transcript.hpp"

namespace quendle::test {

// An input block being read.
struct UserInputState {
  std::optional<ExitStatus> exit_status;
  bool is_hidden = false;
  TextReadingState text;
  // The prompt, once its element has ended.
  std::optional<std::string> prompt;
  // The depth of `text` just before the prompt element's start tag; absent until one started.
  std::optional<std::int64_t> prompt_open_tags;

  // The input of a block: its text, `hidden`, and the prompt as read, one of the shared prompt values
  // when it equals one.
  static UserInput into_input(std::string text, std::optional<std::string> prompt, bool is_hidden);
};

// "UserInputState { exit_status: None, is_hidden: false, text: TextReadingState { .. }, prompt: None,
// prompt_open_tags: None }"
std::string debug_form(const UserInputState& state);

// An input whose block has ended, waiting for its output.
struct InteractionInput {
  UserInput input;
  std::optional<ExitStatus> exit_status;
};

// "InteractionInput { input: UserInput { .. }, exit_status: None }"
std::string debug_form(const InteractionInput& input);

// Where the parser stands; the types of the variants carry their payloads.
struct ParserState {
  struct Initialized {};           // no start tag seen yet
  struct EncounteredSvgTag {};     // inside the root, no container found yet
  struct EncounteredContainer {};  // no block open, no input waiting
  struct ReadingUserInput {
    UserInputState state;
  };
  struct EncounteredUserInput {
    InteractionInput input;
  };
  struct ReadingTermOutput {
    InteractionInput input;
    TextReadingState text;
  };
  using Variant = std::variant<Initialized, EncounteredSvgTag, EncounteredContainer, ReadingUserInput,
                               EncounteredUserInput, ReadingTermOutput>;

  Variant value;

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value);
  }
};

// The variant's name with its payload: "Initialized", "ReadingUserInput(UserInputState { .. })",
// "ReadingTermOutput(InteractionInput { .. }, TextReadingState { .. })".
std::string debug_form(const ParserState& state);

// Decides what each event of a snapshot means; made for one reading.
class TranscriptParser {
 public:
  TranscriptParser() = default;

  // Handles one event (with its byte range): nothing, a finished interaction, or the error that ends
  // the reading. After an error the parser is not to be used again.
  std::expected<std::optional<Interaction>, ParseError> process(const xml::Event& event, const xml::Range& position);

  // Replaces the current state (what the old one owns is dropped).
  void set_state(ParserState next);
  const ParserState& state() const noexcept { return state_; }
  ParserState& state() noexcept { return state_; }

  // Whether a `g` start tag is the container: its first class token is "container".
  static std::expected<bool, ParseError> is_container(const xml::Event& tag);
  // Checks a `div` before the container: class exactly "container" or "viewport" and the XHTML
  // namespace as `xmlns`, both present.
  static std::expected<void, ParseError> verify_viewport_attrs(const xml::Event& tag);
  // Whether one of the blank-separated tokens of a class value is "input-hidden".
  static bool is_hidden_input(std::string_view class_value);
  // The `data-exit-status` of a tag: nothing without one, else a signed 32-bit decimal.
  static std::expected<std::optional<ExitStatus>, ParseError> parse_exit_status(const xml::Event& tag);
  // The raw bytes of a tag's `class` value (empty without one); every attribute of the tag is read, so
  // any malformed one fails.
  static std::expected<std::string_view, ParseError> class_attr(const xml::Event& tag);

 private:
  std::expected<std::optional<Interaction>, ParseError> step(const xml::Event& event, const xml::Range& position);
  std::expected<std::optional<Interaction>, ParseError> read_user_input(ParserState::ReadingUserInput& reading,
                                                                        const xml::Event& event,
                                                                        const xml::Range& position);
  // The state of a new input block from its start tag.
  std::expected<ParserState, ParseError> start_input(const xml::Event& tag, std::string_view class_value);
  // A new reading state for a block, sharing what the blocks before it learnt about their tags.
  TextReadingState new_text_state();

  ParserState state_;
  std::shared_ptr<detail::TagMeanings> tag_meanings_ = std::make_shared<detail::TagMeanings>();
};

// The namespace name of XHTML, which the HTML container must declare.
inline constexpr std::string_view XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

}  // namespace quendle::test
