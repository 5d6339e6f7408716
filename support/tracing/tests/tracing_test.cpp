/*
 * Exercises the logging macros, spans, captures, the text format and the global subscriber
 * together. The capture tests log through the macros or emit and inspect the copies that a Capture
 * returns; the format tests call format_event directly with hand-built events, spans and times.
 * Counters bumped inside field arguments show whether a field was evaluated. A capture receives
 * events from other threads too, so the tests depend on each one ending with its scope. The global
 * subscriber test has to come last, since a later test would find the subscriber still active.
 */
#include "tracing/tracing.hpp"

#include "tracing/env_filter.hpp"
#include "tracing/fmt_subscriber.hpp"
#include "tracing/testing.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tracing::Level;
using tracing::testing::Capture;
using tracing::testing::CapturedFields;

// Returns the new count, so a recorded field value also shows in which order it was evaluated.
int touch(int& counter) { return ++counter; }

TEST(Capture, RecordsEventsWithFieldsAndLocation) {
  // The spec gives no default level, so targets outside quendle::shell are recorded for errors
  // alone.
  Capture cap{"quendle::shell=debug"};
  // The expected line is that of the macro call directly below, so nothing may be inserted between
  // the two.
  const int line = __LINE__ + 1;
  TRACING_WARN("quendle::shell::transcript_impl", "error reading shell output",
               tracing::display("error", "broken pipe"), tracing::debug("path", std::string("a\"b")));
  TRACING_DEBUG("quendle::shell", "received line");
  TRACING_TRACE("quendle::shell", "too verbose");
  TRACING_ERROR("quendle::svg", "outside the filter's debug target but an error");
  TRACING_WARN("quendle::svg", "filtered out");

  // The trace event and the last warning are dropped, which leaves three of the five.
  const auto events = cap.events();
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].level, Level::Warn);
  EXPECT_EQ(events[0].target, "quendle::shell::transcript_impl");
  EXPECT_EQ(events[0].message, "error reading shell output");
  // The display value is kept as it is, while the debug value gains quotes and has its inner quote
  // escaped.
  EXPECT_EQ(events[0].fields, (CapturedFields{{"error", "broken pipe"}, {"path", R"("a\"b")"}}));
  EXPECT_EQ(events[0].field("error"), "broken pipe");
  EXPECT_EQ(events[0].field("missing"), std::nullopt);
  // The build maps the source directory away, so locations are relative to the repository.
  EXPECT_EQ(events[0].file, "support/tracing/tests/tracing_test.cpp");
  EXPECT_EQ(events[0].line, static_cast<unsigned>(line));
  EXPECT_EQ(events[1].message, "received line");
  EXPECT_EQ(events[2].level, Level::Error);

  cap.clear();
  EXPECT_TRUE(cap.events().empty());
}

TEST(Capture, FieldsAreEvaluatedOnlyWhenEnabled) {
  Capture cap{"quendle=info"};
  int evaluated = 0;
  TRACING_DEBUG("quendle", "disabled", tracing::display("n", touch(evaluated)));
  TRACING_EVENT(Level::Trace, "quendle", "disabled", tracing::debug("n", touch(evaluated)));
  {
    // The block ends this disabled span and keeps its variable apart from the enabled span of the
    // same name further down.
    TRACING_SPAN(span, Level::Debug, "quendle", "disabled_span", tracing::debug("n", touch(evaluated)));
    EXPECT_FALSE(span.is_enabled());
  }
  // None of the three disabled calls ran touch, so the counter is still zero.
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(tracing::enabled(Level::Debug, "quendle::svg"));

  TRACING_INFO("quendle::svg", "enabled", tracing::display("n", touch(evaluated)));
  TRACING_SPAN(span, Level::Info, "quendle", "enabled_span", tracing::debug("n", touch(evaluated)));
  // The event ran touch first and the span second, hence the values 1 and 2 below.
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(cap.events().at(0).field("n"), "1");
  EXPECT_EQ(cap.spans().at(0).field("n"), "2");
}

TEST(Capture, NothingIsEnabledWithoutSubscriberOrCapture) {
  // No global subscriber is installed in this binary until the last test; without one, the cheap check
  // rejects everything.
  int evaluated = 0;
  // Even an error is rejected here, before its field argument is evaluated.
  TRACING_ERROR("quendle", "nobody listens", tracing::display("n", touch(evaluated)));
  EXPECT_EQ(evaluated, 0);
}

TEST(Capture, NestedAndSerialCaptures) {
  {
    Capture outer{"trace"};
    TRACING_INFO("a", "to outer");
    {
      // The inner capture replaces the outer one instead of adding to it: an event that its filter
      // rejects is lost, not passed outwards.
      Capture inner{"b=debug"};
      TRACING_INFO("a", "dropped by inner filter");
      TRACING_DEBUG("b::c", "to inner");
      EXPECT_EQ(inner.events().size(), 1U);
    }
    // With the inner capture gone, the outer one receives events again. It holds its first event
    // and this one, and nothing from in between.
    TRACING_TRACE("a", "to outer again");
    const auto events = outer.events();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].message, "to outer again");
  }
  // A capture made after the others have ended starts empty and goes by its own filter.
  Capture later{"warn"};
  TRACING_INFO("a", "below warn");
  TRACING_WARN("a", "warned");
  ASSERT_EQ(later.events().size(), 1U);
  EXPECT_EQ(later.events()[0].message, "warned");
}

TEST(Spans, StackFollowsScopes) {
  Capture cap{"debug"};
  {
    TRACING_SPAN(outer, Level::Info, "quendle::shell", "from_inputs",
                 tracing::debug("options.io_timeout", std::chrono::milliseconds(500)));
    {
      TRACING_SPAN(inner, Level::Debug, "quendle::shell", "record_interaction", tracing::display("index", 1));
      // The filter stops at debug, so this trace span neither joins the stack nor gets recorded,
      // though it sits in the same scope as the event.
      TRACING_SPAN(hidden, Level::Trace, "quendle::shell", "too_verbose");
      TRACING_DEBUG("quendle::shell", "inside both");
    }
    TRACING_DEBUG("quendle::shell", "inside outer");
  }
  TRACING_DEBUG("quendle::shell", "outside");

  const auto events = cap.events();
  ASSERT_EQ(events.size(), 3U);
  // Names are listed from the outermost span to the innermost.
  EXPECT_THAT(events[0].spans, ElementsAre("from_inputs", "record_interaction"));
  // There is one field list per span, in the same order as the names, and the duration is rendered
  // with its unit.
  EXPECT_EQ(events[0].span_fields, (std::vector<CapturedFields>{{{"options.io_timeout", "500ms"}}, {{"index", "1"}}}));
  EXPECT_THAT(events[1].spans, ElementsAre("from_inputs"));
  EXPECT_TRUE(events[2].spans.empty());

  // Spans are recorded when they open, so the list follows the opening order and outlasts the
  // scopes. The trace span is absent, which leaves two.
  const auto spans = cap.spans();
  ASSERT_EQ(spans.size(), 2U);
  EXPECT_EQ(spans[0].name, "from_inputs");
  EXPECT_EQ(spans[0].level, Level::Info);
  EXPECT_EQ(spans[1].target, "quendle::shell");
}

TEST(Capture, TwoThreadsLogConcurrently) {
  Capture cap{"quendle=debug"};
  constexpr int per_thread = 2000;
  const auto work = [](const char* span_name) {
    // One span per thread stays open over the whole loop. Its name is repeated in the who field of
    // each event, so the two can be compared below.
    TRACING_SPAN(span, Level::Debug, "quendle::shell", span_name, tracing::display("thread", span_name));
    for (int i = 0; i < per_thread; ++i) {
      TRACING_DEBUG("quendle::shell::reader", "line", tracing::display("i", i), tracing::display("who", span_name));
    }
  };
  std::thread a(work, "reader");
  std::thread b(work, "main");
  a.join();
  b.join();

  const auto events = cap.events();
  // Two threads with 2000 events each must give 4000, so a lost record shows up here.
  ASSERT_EQ(events.size(), 2U * per_thread);
  int next_reader = 0;
  int next_main = 0;
  for (const auto& e : events) {
    // Each event sees only the spans of its own thread, and each thread's events stay in order.
    ASSERT_EQ(e.spans.size(), 1U);
    ASSERT_EQ(e.spans[0], e.field("who"));
    // The threads may interleave in any way, so each has its own counter; the reference picks the
    // one this event must continue.
    int& next = e.spans[0] == "reader" ? next_reader : next_main;
    ASSERT_EQ(e.field("i"), std::to_string(next));
    ++next;
  }
  EXPECT_EQ(next_reader, per_thread);
  EXPECT_EQ(next_main, per_thread);
}

TEST(Capture, CapturesComeAndGoWhileAnotherThreadLogs) {
  std::atomic<bool> stop{false};
  // Logs without pause, so that captures are registered and removed while a span or an event is in
  // progress on this thread.
  std::thread logger([&stop] {
    while (!stop.load()) {
      TRACING_SPAN(span, Level::Debug, "quendle::shell", "read_output");
      TRACING_DEBUG("quendle::shell", "line", tracing::display("text", std::string(100, 'x')));
    }
  });
  for (int i = 0; i < 50; ++i) {
    Capture cap{"quendle=debug"};
    // Waiting for an event makes each round overlap with live logging and ensures that front() has
    // an element to return.
    while (cap.events().empty()) {
      std::this_thread::yield();
    }
    const auto first = cap.events().front();
    EXPECT_EQ(first.message, "line");
    // A span opened before the capture began was not wanted by anyone and encloses nothing.
    EXPECT_LE(first.spans.size(), 1U);
  }
  // The logger refers to stop in this stack frame, so it must be told to end and joined before the
  // test returns.
  stop.store(true);
  logger.join();
}

TEST(Emit, ForwardsRecordsFromOtherFacades) {
  Capture cap{"handlebars=info"};
  // The target is a runtime string rather than a literal, and emit takes it together with a
  // ready-made field list.
  const std::string dynamic_target = "handlebars";
  const std::vector<tracing::Field> fields{{"template", "main"}};
  tracing::emit(Level::Info, dynamic_target, "rendering", fields);
  // Events sent through emit are filtered like those of the macros, and the field list may be left
  // out.
  tracing::emit(Level::Debug, dynamic_target, "filtered out");
  const auto events = cap.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].target, "handlebars");
  EXPECT_EQ(events[0].field("template"), "main");
}

TEST(Format, EntryLayout) {
  using namespace std::chrono;
  // The small values check the padding: 45 microseconds must come out as .000045, and May 1 as
  // 05-01.
  const auto time = sys_days(year(2024) / 5 / 1) + hours(10) + minutes(2) + seconds(3) + microseconds(45);
  const std::vector<tracing::Field> fields{{"error", "broken pipe"}, {"line", "\"$ ls\""}};
  const tracing::SpanRecord outer{Level::Info,
                                  "quendle::shell",
                                  "from_inputs",
                                  {{"options.io_timeout", "500ms"}, {"options.init_timeout", "0ns"}},
                                  std::source_location::current()};
  const tracing::SpanRecord inner{Level::Debug, "quendle::shell", "read_output", {}, std::source_location::current()};
  // The stack is passed outermost first, while the expected text lists read_output before
  // from_inputs.
  const std::vector<const tracing::SpanRecord*> stack{&outer, &inner};
  const tracing::Event event{Level::Warn, "quendle::shell::transcript_impl", "error reading shell output", fields,
                             std::source_location::current()};
  // The line number is read back from the event instead of being written out, so edits further up
  // do not break the expected text.
  const std::string at = fmt::format("{}:{}", event.location.file_name(), event.location.line());

  // WARN is padded to five columns, hence the two spaces after the time. The inner span has no
  // fields and so gets no "with" part.
  EXPECT_EQ(tracing::format_event(event, stack, time, {.ansi = false}),
            "2024-05-01T10:02:03.000045Z  WARN quendle::shell::transcript_impl: error reading shell output\n"
            "    error: broken pipe\n"
            "    line: \"$ ls\"\n"
            "  at " +
                at +
                "\n"
                "  in quendle::shell::read_output\n"
                "  in quendle::shell::from_inputs with options.io_timeout: 500ms, options.init_timeout: 0ns\n"
                "\n");

  // With colour on, each styled part ends in its own reset. The target carries bold and the level
  // colour under a single reset, and separators stay unstyled.
  const tracing::Event bare{Level::Error, "quendle", "failed", {}, event.location};
  EXPECT_EQ(tracing::format_event(bare, {}, time, {.ansi = true}),
            "\x1b[2m2024-05-01T10:02:03.000045Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[1m\x1b[31mquendle\x1b[0m: "
            "\x1b[1mfailed\x1b[0m\n"
            "  \x1b[2m\x1b[3mat\x1b[0m \x1b[2m" +
                at + "\x1b[0m\n\n");
}

TEST(Format, OddInputKeepsTheLayout) {
  // A default time point is the epoch of the system clock, which gives the 1970 text below.
  const auto time = std::chrono::system_clock::time_point();
  const tracing::SpanRecord span{Level::Info, "", "render", {{"bytes", "\xff\xfe"}}, std::source_location::current()};
  const std::vector<const tracing::SpanRecord*> stack{&span};
  // 1 << 20 is 1048576 characters, enough to show that a long value is not cut short.
  const std::string long_value(1 << 20, 'v');
  // An empty field name and a truncated UTF-8 sequence both pass through unchanged, as the
  // formatter copies bytes without validating them.
  const std::vector<tracing::Field> fields{{"long", long_value}, {"", "\xc3"}};
  struct Case {
    std::string_view target;
    std::string_view message;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {"", "no target", "1970-01-01T00:00:00.000000Z ERROR no target"},
      {"", "", "1970-01-01T00:00:00.000000Z ERROR"},
      {"quendle", "", "1970-01-01T00:00:00.000000Z ERROR quendle"},
      {"quendle", "bad \xe2\x82 bytes", "1970-01-01T00:00:00.000000Z ERROR quendle: bad \xe2\x82 bytes"},
  };
  for (const Case& c : cases) {
    const tracing::Event event{Level::Error, c.target, c.message, fields, std::source_location::current()};
    const std::string text = tracing::format_event(event, stack, time, {.ansi = false});
    // Target and message affect just the first line; the field and span lines are the same in all
    // four cases.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    EXPECT_THAT(text, HasSubstr("\n    long: " + long_value + "\n    : \xc3\n  at "));
    // The span has an empty target, so the "::" is dropped and the bare name remains.
    EXPECT_THAT(text, ::testing::EndsWith("\n  in render with bytes: \xff\xfe\n\n"));
  }
}

// Runs last in this binary (gtest keeps definition order) because the global subscriber stays installed.
TEST(GlobalSubscriber, InstallsOnceAndFormatsSpans) {
  // Ownership is shared because the installed subscriber keeps its writer, and with it the string,
  // beyond the end of this test.
  auto output = std::make_shared<std::string>();
  auto subscriber = std::make_unique<tracing::FmtSubscriber>(tracing::EnvFilter::parse("quendle::shell=debug"),
                                                             tracing::FormatOptions{.ansi = false},
                                                             [output](std::string_view text) { *output += text; });
  ASSERT_TRUE(tracing::set_global_subscriber(std::move(subscriber)));
  // The second installation is refused and the first stays in place, which the output checks below
  // rely on.
  EXPECT_FALSE(tracing::set_global_subscriber(
      std::make_unique<tracing::FmtSubscriber>(tracing::EnvFilter(), tracing::FormatOptions{}, nullptr)));

  {
    TRACING_SPAN(span, Level::Info, "quendle::shell", "from_inputs",
                 tracing::debug("options.init_commands", std::vector<std::string>{"x"}));
    // The span above is open on the main thread alone. Joining at once fixes the order of the two
    // entries and finishes the write before the string is read.
    std::thread([] { TRACING_DEBUG("quendle::shell", "from another thread", tracing::display("n", 3)); }).join();
    TRACING_DEBUG("quendle::shell", "inside", tracing::display("n", 4));
  }
  TRACING_INFO("quendle::svg", "filtered out");
  {
    // A capture takes precedence while it lives, then the global subscriber is back.
    Capture cap{"trace"};
    TRACING_INFO("quendle::svg", "captured only");
    EXPECT_EQ(cap.events().size(), 1U);
  }
  TRACING_ERROR("quendle::svg", "errors pass by default");
  {
    // Entries whose capture ends while their fields are rendered meet the global filter instead.
    std::optional<Capture> cap{std::in_place, "trace"};
    const auto end_capture = [&cap] {
      cap.reset();
      return 1;
    };
    // The capture accepts this event, but evaluating its field ends the capture. The event is then
    // judged by the global filter, which lets just errors through for this target, so it is
    // dropped.
    TRACING_INFO("quendle::svg", "capture ended meanwhile", tracing::display("n", end_capture()));
    cap.emplace("trace");
    // The same happens to a span: it ends up disabled and, as the entry after it shows, encloses
    // nothing.
    TRACING_SPAN(span, Level::Info, "quendle::svg", "ended_span", tracing::display("n", end_capture()));
    EXPECT_FALSE(span.is_enabled());
    TRACING_ERROR("quendle::svg", "after the ended span");
  }

  EXPECT_THAT(*output, HasSubstr("DEBUG quendle::shell: from another thread\n    n: 3\n  at "
                                 "support/tracing/tests/tracing_test.cpp:"));
  EXPECT_THAT(*output,
              HasSubstr("DEBUG quendle::shell: inside\n    n: 4\n  at support/tracing/tests/tracing_test.cpp:"));
  EXPECT_THAT(*output, HasSubstr("\n  in quendle::shell::from_inputs with options.init_commands: [\"x\"]\n\n"));
  EXPECT_THAT(*output, HasSubstr("ERROR quendle::svg: errors pass by default\n"));
  // The rejected messages have wording of their own, so a search of the whole output is enough to
  // show they were not written.
  EXPECT_THAT(*output, ::testing::Not(HasSubstr("filtered out")));
  EXPECT_THAT(*output, ::testing::Not(HasSubstr("captured only")));
  EXPECT_THAT(*output, ::testing::Not(HasSubstr("capture ended meanwhile")));
  EXPECT_THAT(*output, HasSubstr("ERROR quendle::svg: after the ended span\n  at "));
  EXPECT_THAT(*output, ::testing::Not(HasSubstr("ended_span")));
  // The other thread's entry is not inside the main thread's span.
  const auto start = output->find("from another thread");
  ASSERT_NE(start, std::string::npos);
  // Entries end in a blank line, so the text up to the next double newline belongs to this entry
  // alone.
  const std::string entry = output->substr(start, output->find("\n\n", start) - start);
  EXPECT_THAT(entry, ::testing::Not(HasSubstr("\n  in ")));
}

}  // namespace
