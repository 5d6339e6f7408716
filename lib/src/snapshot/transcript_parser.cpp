/*
 * Reads an SVG image back into the interactions it shows, one XML event at a time, by a state
 * machine held in state_. process logs the event and hands it to step, which looks for the svg
 * root, then the container, then alternates between input and output blocks. Inside a block,
 * events go to a TextReadingState until it reports the end; outside, only start tags count. An
 * interaction comes out when its output block ends, or when another input begins first. Events
 * must arrive in document order, since their meaning depends on the state left by those before.
 */
#include "quendle/snapshot/transcript_parser.hpp"

#include <utility>

#include <debug_text/debug_struct.hpp>
#include <integer/parse.hpp>
#include <tracing/tracing.hpp>
#include <unicode/utf8.hpp>
#include <xml/text.hpp>

#include "svg/data/style_vocabulary.hpp"

namespace quendle::test {
namespace {

constexpr std::string_view TARGET = "quendle::test::parser";

namespace vocabulary = svg::vocabulary;

// With no space, find returns npos and substr takes the whole value; "a b" gives "a", and a
// leading space gives an empty token. The result views the caller's characters and owns nothing.
std::string_view first_token(std::string_view class_value) { return class_value.substr(0, class_value.find(' ')); }

// The current and the old class name are both accepted, so a block written with either opens the
// same state.
bool starts_input(std::string_view token) { return token == vocabulary::INPUT || token == vocabulary::OLD_INPUT; }
bool starts_output(std::string_view token) { return token == vocabulary::OUTPUT || token == vocabulary::OLD_OUTPUT; }

}  // namespace

UserInput UserInputState::into_input(std::string text, std::optional<std::string> prompt, bool is_hidden) {
  return UserInput(std::move(text), std::move(prompt), is_hidden);
}

std::string debug_form(const UserInputState& state) {
  return debug_text::DebugStruct("UserInputState")
      .field("exit_status", state.exit_status)
      .field("is_hidden", state.is_hidden)
      .text_field("text", debug_form(state.text))
      .field("prompt", state.prompt)
      .field("prompt_open_tags", state.prompt_open_tags)
      .finish();
}

std::string debug_form(const InteractionInput& input) {
  return debug_text::DebugStruct("InteractionInput")
      .text_field("input", debug_form(input.input))
      .field("exit_status", input.exit_status)
      .finish();
}

std::string debug_form(const ParserState& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        // The last branch takes whatever the tests above leave, which is ReadingTermOutput.
        // Another alternative without a test of its own would land there, and would compile only
        // if it had the same members.
        if constexpr (std::is_same_v<S, ParserState::Initialized>) {
          return "Initialized";
        } else if constexpr (std::is_same_v<S, ParserState::EncounteredSvgTag>) {
          return "EncounteredSvgTag";
        } else if constexpr (std::is_same_v<S, ParserState::EncounteredContainer>) {
          return "EncounteredContainer";
        } else if constexpr (std::is_same_v<S, ParserState::ReadingUserInput>) {
          return "ReadingUserInput(" + debug_form(s.state) + ")";
        } else if constexpr (std::is_same_v<S, ParserState::EncounteredUserInput>) {
          return "EncounteredUserInput(" + debug_form(s.input) + ")";
        } else {
          return "ReadingTermOutput(" + debug_form(s.input) + ", " + debug_form(s.text) + ")";
        }
      },
      state.value);
}

// Walks on after finding the class, so a malformed attribute later in the tag is still reported. A
// missing class gives an empty view, not an error. The view owns nothing: use it only while the
// event lives.
std::expected<std::string_view, ParseError> TranscriptParser::class_attr(const xml::Event& tag) {
  std::string_view value;
  auto attributes = tag.attributes();
  for (;;) {
    auto a = attributes.next();
    if (!a) return std::unexpected(ParseError::xml(std::move(a.error())));
    if (!*a) return value;
    if ((*a)->name == "class") value = (*a)->value;
  }
}

std::expected<bool, ParseError> TranscriptParser::is_container(const xml::Event& tag) {
  const auto value = class_attr(tag);
  if (!value) return std::unexpected(value.error());
  return first_token(*value) == vocabulary::CONTAINER;
}

// Unlike in is_container, a mismatch here is an error, not a tag to skip. The class must equal a
// container name as a whole, and the XHTML namespace must be declared; other attributes are
// ignored.
std::expected<void, ParseError> TranscriptParser::verify_viewport_attrs(const xml::Event& tag) {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "verify_viewport_attrs");
  const auto fail = [](ParseError error) {
    TRACING_ERROR(TARGET, "", tracing::display("error", error.message()));
    return std::unexpected(std::move(error));
  };
  bool has_class = false;
  bool has_namespace = false;
  auto attributes = tag.attributes();
  for (;;) {
    auto a = attributes.next();
    if (!a) return fail(ParseError::xml(std::move(a.error())));
    if (!*a) break;
    if ((*a)->name == "class") {
      if ((*a)->value != vocabulary::CONTAINER && (*a)->value != vocabulary::OLD_CONTAINER) {
        return fail(ParseError::invalid_container());
      }
      has_class = true;
    } else if ((*a)->name == "xmlns") {
      if ((*a)->value != XHTML_NAMESPACE) return fail(ParseError::invalid_container());
      has_namespace = true;
    }
  }
  // Absence can only be noticed after the loop: a tag without a class or xmlns never enters the
  // branches that test their values.
  if (!has_class || !has_namespace) return fail(ParseError::invalid_container());
  return {};
}

// Tests the tokens after the first too, as the hidden marker may follow the class that opens the
// block. For "a b" the first round takes "a" from 0 to 1; the second starts at 2, finds no space
// and tests "b" before giving up.
bool TranscriptParser::is_hidden_input(std::string_view class_value) {
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = class_value.find(' ', begin);
    const std::string_view token = class_value.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (token == vocabulary::INPUT_HIDDEN) return true;
    if (end == std::string_view::npos) return false;
    begin = end + 1;
  }
}

// A missing attribute gives an empty optional, which is not the same as a status of 0. A value
// that does not decode or parse as a 32-bit integer is an error rather than being dropped.
std::expected<std::optional<ExitStatus>, ParseError> TranscriptParser::parse_exit_status(const xml::Event& tag) {
  std::optional<ExitStatus> status;
  auto attributes = tag.attributes();
  for (;;) {
    auto a = attributes.next();
    if (!a) return std::unexpected(ParseError::xml(std::move(a.error())));
    if (!*a) return status;
    if ((*a)->name != "data-exit-status") continue;
    const auto text = xml::decode_utf8((*a)->value, (*a)->value_position);
    if (!text) return std::unexpected(ParseError::xml(text.error()));
    const auto code = integer::parse<std::int32_t>(*text);
    if (!code) return std::unexpected(ParseError::invalid_exit_status(code.error()));
    status = ExitStatus(*code);
  }
}

// The span reads state_ before it is replaced, so the log shows both sides of the transition.
// Pointers and references into the old state, such as reading and waiting in step, must not be
// used after this call.
void TranscriptParser::set_state(ParserState next) {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "set_state", tracing::debug("self", state_),
               tracing::debug("new_state", next));
  state_ = std::move(next);
}

std::expected<std::optional<Interaction>, ParseError> TranscriptParser::process(const xml::Event& event,
                                                                                const xml::Range& position) {
  TRACING_SPAN(span, tracing::Level::Trace, TARGET, "process", tracing::debug("self", state_),
               tracing::debug("event", event), tracing::debug("position", position));
  auto result = step(event, position);
  if (!result) TRACING_ERROR(TARGET, "", tracing::display("error", result.error().message()));
  return result;
}

// Builds the next state but leaves state_ alone, so a bad exit status fails before the caller has
// given up the state it is in.
std::expected<ParserState, ParseError> TranscriptParser::start_input(const xml::Event& tag,
                                                                     std::string_view class_value) {
  const bool hidden = is_hidden_input(class_value);
  const auto status = parse_exit_status(tag);
  if (!status) return std::unexpected(status.error());
  return ParserState{ParserState::ReadingUserInput{UserInputState{*status, hidden, new_text_state(), {}, {}}}};
}

// Input and output blocks both get their reader here; a TextReadingState made directly would lack
// the parser's tag meanings.
TextReadingState TranscriptParser::new_text_state() {
  TextReadingState state;
  state.tag_meanings = tag_meanings_;
  return state;
}

std::expected<std::optional<Interaction>, ParseError> TranscriptParser::step(const xml::Event& event,
                                                                             const xml::Range& position) {
  using S = ParserState;
  // The two reading states come before the filter on start tags, because text and end tags matter
  // inside a block.
  if (auto* reading = std::get_if<S::ReadingUserInput>(&state_.value)) {
    return read_user_input(*reading, event, position);
  }
  if (auto* reading = std::get_if<S::ReadingTermOutput>(&state_.value)) {
    auto done = reading->text.process(event, position);
    if (!done) return std::unexpected(std::move(done.error()));
    // No value means that the block is still open and the next event continues it.
    if (!*done) return std::nullopt;
    styled_text::StyledString output = std::move(**done);
    trim_trailing_newlines(output);
    // reading points into state_, so the input has to be moved out before set_state replaces it.
    InteractionInput waiting = std::move(reading->input);
    // Goes back to the container, not to the start, so that the next input block can follow
    // without another container tag.
    set_state(S{S::EncounteredContainer{}});
    return Interaction(std::move(waiting.input), std::move(output), waiting.exit_status);
  }
  // Outside blocks only start tags mean anything.
  if (event.kind() != xml::EventKind::Start) return std::nullopt;

  if (state_.is<S::Initialized>()) {
    if (event.name() != "svg")
      return std::unexpected(ParseError::unexpected_root(unicode::to_lossy_utf8(event.name())));
    state_.value = S::EncounteredSvgTag{};
    return std::nullopt;
  }
  if (state_.is<S::EncounteredSvgTag>()) {
    // A g of another class is passed over and the search goes on, while a div must be a valid
    // container or parsing fails.
    if (event.name() == "g") {
      const auto container = is_container(event);
      if (!container) return std::unexpected(container.error());
      if (*container) set_state(S{S::EncounteredContainer{}});
    } else if (event.name() == "div") {
      if (auto valid = verify_viewport_attrs(event); !valid) return std::unexpected(std::move(valid.error()));
      set_state(S{S::EncounteredContainer{}});
    }
    return std::nullopt;
  }

  const auto class_value = class_attr(event);
  if (!class_value) return std::unexpected(class_value.error());
  const std::string_view token = first_token(*class_value);
  if (state_.is<S::EncounteredContainer>()) {
    if (starts_input(token)) {
      auto next = start_input(event, *class_value);
      if (!next) return std::unexpected(std::move(next.error()));
      set_state(std::move(*next));
    }
    return std::nullopt;
  }
  // The other alternatives have all returned by now, so std::get finds its type; a new state has
  // to be handled above this line.
  auto& waiting = std::get<S::EncounteredUserInput>(state_.value).input;
  if (starts_input(token)) {
    // The waiting input had no output block.
    auto next = start_input(event, *class_value);
    // An error returns before the waiting input is moved, which leaves it in place. Otherwise it
    // is moved out ahead of set_state, since waiting refers into state_. Two inputs in a row thus
    // return the first with an empty output and start reading the second.
    if (!next) return std::unexpected(std::move(next.error()));
    InteractionInput done = std::move(waiting);
    set_state(std::move(*next));
    return Interaction(std::move(done.input), styled_text::StyledString(), done.exit_status);
  }
  // A tag that opens neither kind of block leaves the input waiting.
  if (starts_output(token)) {
    InteractionInput input = std::move(waiting);
    set_state(S{S::ReadingTermOutput{std::move(input), new_text_state()}});
  }
  return std::nullopt;
}

std::expected<std::optional<Interaction>, ParseError> TranscriptParser::read_user_input(
    ParserState::ReadingUserInput& reading, const xml::Event& event, const xml::Range& position) {
  // s lives inside state_, so it must not be touched after set_state below.
  UserInputState& s = reading.state;
  // Prompt bookkeeping, before the event is read as text.
  bool closes_prompt = false;
  if (event.kind() == xml::EventKind::End) {
    // The depth was noted before the prompt's start tag was counted, so its end tag arrives at one
    // more. Noted at 1, the depth rises to 2, nested tags take it to 3 and back, and the end tag
    // met at 2 closes the prompt. process must not have seen the event yet.
    closes_prompt = !s.prompt && s.prompt_open_tags && *s.prompt_open_tags + 1 == s.text.depth;
  } else if (event.kind() == xml::EventKind::Start && s.text.builder.inner().text().empty() && !s.prompt &&
             !s.prompt_open_tags) {
    const auto class_value = class_attr(event);
    if (!class_value) return std::unexpected(class_value.error());
    // A prompt counts only if no text precedes it and none was found before. The whole class value
    // has to match, not just its first token.
    if (*class_value == vocabulary::PROMPT) s.prompt_open_tags = s.text.depth;
  }

  auto done = s.text.process(event, position);
  if (!done) return std::unexpected(std::move(done.error()));
  if (*done) {
    std::string text = (*done)->text();
    // Takes off one space and one line feed at most: " ls\n" becomes "ls", while further blanks
    // stay part of the command.
    if (text.starts_with(' ')) text.erase(0, 1);
    if (text.ends_with('\n')) text.pop_back();
    InteractionInput input{UserInputState::into_input(std::move(text), std::move(s.prompt), s.is_hidden),
                           s.exit_status};
    set_state(ParserState{ParserState::EncounteredUserInput{std::move(input)}});
    return std::nullopt;
  }
  if (closes_prompt) {
    // The builder was empty when the prompt opened, so it now holds the prompt alone. Swapping in
    // a fresh one keeps the prompt out of the command text; the depth stays, as the enclosing
    // block is still open.
    const styled_text::StyledStringBuilder prompt = std::exchange(s.text.builder, styled_text::StyledStringBuilder());
    s.text.next_style = styled_text::TextStyle{};
    s.prompt = prompt.inner().text();
  }
  return std::nullopt;
}

}  // namespace quendle::test
