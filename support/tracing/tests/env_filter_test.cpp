/*
 * Pins down how filter texts are parsed and matched, and when NO_COLOR turns colour off. The
 * filter tests feed a text to EnvFilter::parse or, through a variable of their own, to from_env,
 * then ask the filter for the level of a target. Notices collects what the parser reports, so
 * skipped directives can be counted and their wording checked. The environment tests change
 * variables of the whole process, so their steps depend on the order in which they stand.
 */
#include "tracing/env_filter.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tracing/fmt_subscriber.hpp"

namespace {

using tracing::EnvFilter;
using tracing::LevelFilter;

// The sink captures `this`, so a Notices object must stay in place and outlive every sink taken
// from it.
struct Notices {
  std::vector<std::string> lines;
  tracing::NoticeSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(EnvFilter, LevelPerTarget) {
  struct Case {
    const char* spec;
    const char* target;
    LevelFilter expected;
  };
  // Each row gives a filter text, the target asked about and the level expected for it. With
  // "quendle::shell=debug", "quendle::shellx" stays at Error because a match must end at the whole
  // name or at "::".
  const std::vector<Case> cases = {
      // Nothing valid: errors only.
      {"", "quendle", LevelFilter::Error},
      {" , ,", "quendle", LevelFilter::Error},
      {"loud", "quendle", LevelFilter::Error},
      // A bare level applies everywhere; levels in any case.
      {"debug", "quendle::svg", LevelFilter::Debug},
      {"TRACE", "x", LevelFilter::Trace},
      {"Warn", "x", LevelFilter::Warn},
      {"off", "quendle", LevelFilter::Off},
      // A target matches itself and its descendants, not names that merely start alike.
      {"quendle::shell=debug", "quendle::shell", LevelFilter::Debug},
      {"quendle::shell=debug", "quendle::shell::transcript_impl", LevelFilter::Debug},
      {"quendle::shell=debug", "quendle::shellx", LevelFilter::Error},
      {"quendle::shell=debug", "quendle", LevelFilter::Error},
      {"quendle::shell=debug", "other", LevelFilter::Error},
      // The longest match wins, in whatever order the directives come.
      {"quendle=info,quendle::shell=trace", "quendle::shell::pty", LevelFilter::Trace},
      {"quendle::shell=trace,quendle=info", "quendle::svg", LevelFilter::Info},
      {"warn,quendle::svg=off", "quendle::svg::helpers", LevelFilter::Off},
      {"warn,quendle::svg=off", "quendle::shell", LevelFilter::Warn},
      // A later directive for the same target replaces an earlier one.
      {"quendle=debug,quendle=warn", "quendle", LevelFilter::Warn},
      {"debug,info", "quendle", LevelFilter::Info},
      // Blanks around pieces are ignored; a bad piece does not spoil the others.
      {" quendle = Debug , nonsense ", "quendle", LevelFilter::Debug},
      {"quendle=loud,quendle::svg=info", "quendle::svg", LevelFilter::Info},
      {"quendle=loud,quendle::svg=info", "quendle", LevelFilter::Error},
  };
  for (const Case& c : cases) {
    Notices notices;
    const EnvFilter filter = EnvFilter::parse(c.spec, notices.sink());
    // The filter text and target are added to a failure message, since all rows share this one
    // line.
    EXPECT_EQ(filter.level_for(c.target), c.expected) << '"' << c.spec << "\" for " << c.target;
  }
}

TEST(EnvFilter, InvalidDirectivesAreSkippedWithOneNoticeEach) {
  Notices notices;
  const EnvFilter filter =
      EnvFilter::parse("quendle=verbose,info,=debug,quendle::=info,bad target=info,quendle::svg", notices.sink());
  // Of the six pieces only the bare "info" is valid: it sets the level for every target, and the
  // other five give one notice each.
  EXPECT_EQ(filter.level_for("anything"), LevelFilter::Info);
  // A bare level is kept as the default and not listed as a directive, so the list is empty
  // although "info" was accepted.
  EXPECT_TRUE(filter.directives().empty());
  // Stops the test on a mismatch, because the next check reads the first element.
  ASSERT_EQ(notices.lines.size(), 5U);
  EXPECT_EQ(notices.lines[0],
            "ignoring invalid log filter directive \"quendle=verbose\": expected a level (off, error, warn, info, "
            "debug, trace) after '='");
  for (const std::string& line : notices.lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  // Control characters in a directive cannot reach the terminal raw.
  notices.lines.clear();
  static_cast<void>(EnvFilter::parse("\x1b[2J", notices.sink()));
  ASSERT_EQ(notices.lines.size(), 1U);
  EXPECT_NE(notices.lines[0].find(R"("\u{1b}[2J")"), std::string::npos);
}

TEST(EnvFilter, MaxLevelAndEnabled) {
  const EnvFilter filter = EnvFilter::parse("warn,quendle::shell=trace,quendle::svg=off", {});
  // The maximum spans the default and the targeted levels: of warn, trace and off, trace is the
  // most verbose.
  EXPECT_EQ(filter.max_level(), LevelFilter::Trace);
  EXPECT_TRUE(filter.enabled(tracing::Level::Trace, "quendle::shell::a"));
  EXPECT_TRUE(filter.enabled(tracing::Level::Warn, "quendle"));
  EXPECT_FALSE(filter.enabled(tracing::Level::Info, "quendle"));
  // Off is 0 and Error is 1, so a target set to off refuses even errors.
  EXPECT_FALSE(filter.enabled(tracing::Level::Error, "quendle::svg"));
  EXPECT_EQ(EnvFilter().max_level(), LevelFilter::Error);
  // An explicit "off" also lowers the maximum, which otherwise starts at Error.
  EXPECT_EQ(EnvFilter::parse("off", {}).max_level(), LevelFilter::Off);
}

TEST(EnvFilter, FromEnvironment) {
  ::unsetenv("TRACING_TEST_FILTER");
  EXPECT_EQ(EnvFilter::from_env("TRACING_TEST_FILTER").level_for("x"), LevelFilter::Error);
  ::setenv("TRACING_TEST_FILTER", "", 1);
  // A variable that is set but empty behaves like one that is unset.
  EXPECT_EQ(EnvFilter::from_env("TRACING_TEST_FILTER").level_for("x"), LevelFilter::Error);
  ::setenv("TRACING_TEST_FILTER", "x=debug", 1);
  EXPECT_EQ(EnvFilter::from_env("TRACING_TEST_FILTER").level_for("x::y"), LevelFilter::Debug);
  ::unsetenv("TRACING_TEST_FILTER");
}

TEST(NoColor, ColorIsOffOnlyForNonEmptyValidUtf8) {
  EXPECT_TRUE(tracing::ansi_for_no_color(nullptr));
  EXPECT_TRUE(tracing::ansi_for_no_color(""));
  // The byte 0xff can never occur in UTF-8, so the value counts as not set and colour stays on.
  EXPECT_TRUE(tracing::ansi_for_no_color("\xff"));
  EXPECT_TRUE(tracing::ansi_for_no_color("a\xc3"));     // truncated sequence
  EXPECT_TRUE(tracing::ansi_for_no_color("\xc0\xaf"));  // overlong
  EXPECT_FALSE(tracing::ansi_for_no_color("1"));
  // The value is not read as a boolean: "0" is non-empty valid text and turns colour off.
  EXPECT_FALSE(tracing::ansi_for_no_color("0"));
  // A complete two-byte character is valid, unlike the truncated one above.
  EXPECT_FALSE(tracing::ansi_for_no_color("\xc3\xa9"));

  ::setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(tracing::ansi_from_env());
  ::setenv("NO_COLOR", "", 1);
  // Each call reads the variable afresh, so the change from "1" to empty shows at once.
  EXPECT_TRUE(tracing::ansi_from_env());
  ::unsetenv("NO_COLOR");
  EXPECT_TRUE(tracing::ansi_from_env());
}

}  // namespace
