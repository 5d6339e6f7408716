/*
 * Feeds single start tags and short documents to TranscriptParser and compares the results with
 * tables of strings, where an error stands as its message so that one column holds both outcomes.
 * The checks on attributes are static and run on one event at a time. The tests on states and
 * logging drive one parser through `process`, event by event, and read its state or its recorded
 * spans and events afterwards. There the capture is made before the parser, so that it is in place
 * for every call.
 */
#include "quendle/snapshot/transcript_parser.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tracing/testing.hpp>

#include "event_source.hpp"

namespace quendle::test {
namespace {

// Runs `check` on the first start tag of `tag` (closed for the reader's sake).
template <class Check>
void with_tag(const std::string& tag, Check&& check) {
  // Just one event is pulled, so the name in the end tag never has to match the one in `tag`.
  testing::EventSource events(tag + "</x>");
  auto event = events.reader().next();
  // ASSERT_TRUE returns from this helper alone: `check` is skipped and the calling test goes on
  // with the failure recorded.
  ASSERT_TRUE(event && event->kind() == xml::EventKind::Start) << tag;
  check(*event);
}

// Folds success and failure into one string, so "ok" in a table means that the check passed.
std::string outcome(const std::expected<void, ParseError>& r) { return r ? "ok" : r.error().message(); }

// A missing attribute is the empty string, not an error. Finding the class does not end the scan:
// `class="a" id=x` still fails on the malformed `id` behind it.
TEST(TranscriptParser, ClassAttr) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<g class="container fg7">)", "container fg7"},
      {R"(<g id="a">)", ""},
      {R"(<g class='a  &amp; b'>)", "a  &amp; b"},  // raw: references stay unresolved
      {R"(<g class="a" class="b">)", "error parsing XML: attribute error: attribute `class` is repeated"},
      {R"(<g class="a" id=x>)", "error parsing XML: attribute error: value of attribute `id` is not quoted"},
  };
  for (const auto& [tag, expected] : cases) {
    with_tag(tag, [&](const xml::Event& e) {
      const auto value = TranscriptParser::class_attr(e);
      // The explicit std::string gives both branches of the conditional one type.
      EXPECT_EQ(value ? std::string(*value) : value.error().message(), expected) << tag;
    });
  }
}

TEST(TranscriptParser, ContainerChecks) {
  const auto is_container = [](const std::string& tag) {
    // with_tag returns nothing, so the result leaves through this variable. If the tag cannot be
    // read it stays empty, which matches neither "yes" nor "no".
    std::string out;
    with_tag(tag, [&](const xml::Event& e) {
      const auto r = TranscriptParser::is_container(e);
      out = r ? (*r ? "yes" : "no") : r.error().message();
    });
    return out;
  };
  // The class must begin with the token itself: other tokens may follow it, but a token or even a
  // blank before it makes the answer "no".
  EXPECT_EQ(is_container(R"(<g class="container fg7">)"), "yes");
  EXPECT_EQ(is_container(R"(<g class="container">)"), "yes");
  EXPECT_EQ(is_container(R"(<g class="fg7 container">)"), "no");
  EXPECT_EQ(is_container(R"(<g class=" container">)"), "no");
  EXPECT_EQ(is_container(R"(<g>)"), "no");

  // Both the class and the namespace have to be present, in either order, and other attributes are
  // passed over. Values are compared exactly: a capital letter or a trailing slash is enough to
  // fail.
  const std::vector<std::pair<std::string, std::string>> divs = {
      {R"(<div xmlns="http://www.w3.org/1999/xhtml" class="container">)", "ok"},
      {R"(<div class="viewport" id="v" xmlns="http://www.w3.org/1999/xhtml">)", "ok"},
      {R"(<div class="container">)", "invalid transcript container"},
      {R"(<div xmlns="http://www.w3.org/1999/xhtml">)", "invalid transcript container"},
      {R"(<div class="Container" xmlns="http://www.w3.org/1999/xhtml">)", "invalid transcript container"},
      {R"(<div class="container" xmlns="http://www.w3.org/1999/xhtml/">)", "invalid transcript container"},
      // A wrong value fails at once, before a later malformed attribute is seen.
      {R"(<div class="x" y=1>)", "invalid transcript container"},
      {R"(<div y=1 class="x">)", "error parsing XML: attribute error: value of attribute `y` is not quoted"},
  };
  for (const auto& [tag, expected] : divs) {
    with_tag(tag, [&](const xml::Event& e) {
      EXPECT_EQ(outcome(TranscriptParser::verify_viewport_attrs(e)), expected) << tag;
    });
  }
}

// Unlike the container check, the position of the token does not matter, but it must match whole:
// "input-hidden2" is a different token. Two blanks in a row do not disturb the split.
TEST(TranscriptParser, HiddenInputTokens) {
  EXPECT_TRUE(TranscriptParser::is_hidden_input("input input-hidden"));
  EXPECT_TRUE(TranscriptParser::is_hidden_input("input  input-hidden"));
  EXPECT_TRUE(TranscriptParser::is_hidden_input("input-hidden"));
  EXPECT_FALSE(TranscriptParser::is_hidden_input("input input-hidden2"));
  EXPECT_FALSE(TranscriptParser::is_hidden_input("input\tinput-hidden"));  // tokens are split at blanks only
  EXPECT_FALSE(TranscriptParser::is_hidden_input(""));
}

TEST(TranscriptParser, ParseExitStatus) {
  // A missing status is no error and reads as "none". The value must fit 32 signed bits:
  // -2147483649 is one below the least, -2147483648. As with the class, attributes after the
  // status are still checked, so a bare `x` behind a good value fails.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<div class="input">)", "none"},
      {R"(<div data-exit-status="127">)", "127"},
      {R"(<div data-exit-status="-1" class="input">)", "-1"},
      {R"(<div data-exit-status="1.0">)", "invalid exit status: invalid digit found in string"},
      {R"(<div data-exit-status="-2147483649">)", "invalid exit status: number too small to fit in target type"},
      {R"(<div data-exit-status="1" data-exit-status="2">)",
       "error parsing XML: attribute error: attribute `data-exit-status` is repeated"},
      {R"(<div data-exit-status="1" x>)", "error parsing XML: attribute error: attribute `x` has no value"},
  };
  for (const auto& [tag, expected] : cases) {
    with_tag(tag, [&](const xml::Event& e) {
      const auto status = TranscriptParser::parse_exit_status(e);
      // The error case has to come first, because `*status` may be read only when the expected
      // holds a value; the inner optional then tells "none" from a code.
      const std::string got = !status ? status.error().message() : *status ? std::to_string((*status)->code()) : "none";
      EXPECT_EQ(got, expected) << tag;
    });
  }
}

TEST(TranscriptParser, IntoInputKeepsThePromptAsRead) {
  // An empty prompt and a missing one stay different values, and `UserInput::command` equals an
  // input read with the prompt "$".
  EXPECT_EQ(UserInputState::into_input("ls", std::string("$"), false), UserInput::command("ls"));
  EXPECT_EQ(UserInputState::into_input("x", std::nullopt, true), UserInput("x", std::nullopt, true));
  EXPECT_EQ(UserInputState::into_input("x", std::string(""), false), UserInput("x", std::string("")));
}

TEST(TranscriptParser, StatesDebugFormsAndSpans) {
  // The `process` spans have level Trace, so a coarser filter would drop them and shift the
  // indices used below.
  tracing::testing::Capture capture("quendle::test::parser=trace");
  TranscriptParser parser;
  EXPECT_EQ(debug_form(parser.state()), "Initialized");
  testing::EventSource events(
      R"(<svg><div xmlns="http://www.w3.org/1999/xhtml" class="container"><div class="input" data-exit-status="1"><pre>ab</pre></div>)");
  std::vector<std::string> states;
  // Four events take in the start tags of svg, both divs and pre. The text "ab" is not reached,
  // which is why the builder is still empty in `reading` and the last two states are equal.
  for (int i = 0; i < 4; ++i) {
    auto event = events.reader().next();
    ASSERT_TRUE(event);
    ASSERT_TRUE(parser.process(*event, event->range()));
    states.push_back(debug_form(parser.state()));
  }
  const std::string reading =
      "ReadingUserInput(UserInputState { exit_status: Some(ExitStatus(1)), is_hidden: false, text: TextReadingState { "
      "builder: StyledStringBuilder { inner: \"\", current_style: " +
      styled_text::debug_form(styled_text::TextStyle{}) + " }, .. }, prompt: None, prompt_open_tags: None })";
  EXPECT_EQ(states, (std::vector<std::string>{"EncounteredSvgTag", "EncounteredContainer", reading, reading}));

  parser.set_state(
      ParserState{ParserState::EncounteredUserInput{InteractionInput{UserInput::command("ls"), std::nullopt}}});
  EXPECT_EQ(
      debug_form(parser.state()),
      R"(EncounteredUserInput(InteractionInput { input: UserInput { text: "ls", prompt: Some("$"), hidden: false }, exit_status: None }))");

  const auto spans = capture.spans();
  std::vector<std::string> names;
  for (const auto& s : spans) names.push_back(s.name);
  // The first `process` changes the state without a `set_state` span, and the fourth stays in the
  // reading state. The last `set_state` therefore belongs to the direct call above.
  EXPECT_EQ(names, (std::vector<std::string>{"process", "process", "verify_viewport_attrs", "set_state", "process",
                                             "set_state", "process", "set_state"}));
  EXPECT_EQ(spans[0].level, tracing::Level::Trace);
  // The span records the state as it was on entry, before the event moves it on.
  EXPECT_EQ(spans[0].field("self"), "Initialized");
  EXPECT_EQ(spans[0].field("event"), R"(Start("svg"))");
  // The range counts bytes: `<svg>` fills 0 to 5, the end excluded.
  EXPECT_EQ(spans[0].field("position"), "0..5");
  EXPECT_EQ(spans[3].level, tracing::Level::Debug);
  EXPECT_EQ(spans[3].field("self"), "EncounteredSvgTag");
  EXPECT_EQ(spans[3].field("new_state"), "EncounteredContainer");
}

TEST(TranscriptParser, FailuresAreLogged) {
  tracing::testing::Capture capture("quendle::test::parser=debug");
  TranscriptParser parser;
  testing::EventSource events(R"(<svg><div class="container">)");
  for (int i = 0; i < 2; ++i) {
    auto event = events.reader().next();
    ASSERT_TRUE(event);
    const auto r = parser.process(*event, event->range());
    // The div has the right class but no namespace, so it is the second event that must fail.
    if (i == 1) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), ParseError::invalid_container());
    }
  }
  std::vector<std::string> errors;
  for (const auto& e : capture.events()) {
    // The filter also lets through levels below Error, so these are sorted out before counting.
    if (e.level == tracing::Level::Error) errors.push_back(e.field("error").value_or("?"));
  }
  // One from the check, one from process.
  EXPECT_EQ(errors, (std::vector<std::string>{"invalid transcript container", "invalid transcript container"}));
}

}  // namespace
}  // namespace quendle::test
