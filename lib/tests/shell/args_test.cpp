/*
 * Checks how a terminal size is parsed from text and how shell arguments look in debug form. Both
 * tests compare exact strings, so a change of wording in an error or in the debug form fails here.
 */
#include "quendle/shell/args.hpp"

#include <gtest/gtest.h>

namespace quendle::shell {
namespace {

TEST(PtySize, FromStr) {
  struct Case {
    std::string_view text;
    std::optional<PtySize> size;
    std::string report;  // when it fails
  };
  const std::string invalid = "Invalid PTY config, expected a `{rows}x{cols}` string";
  const std::string rows = "Cannot parse row count in PTY config\n\nCaused by:\n    ";
  const std::string cols = "Cannot parse column count in PTY config\n\nCaused by:\n    ";
  // Rows are parsed before columns: "x" lacks both numbers and the report names the row count. The
  // separator is a lower-case x that may occur once, a leading plus is accepted, blanks are not,
  // and 65535 is the largest count.
  for (const auto& c : {
           Case{"24x100", PtySize{24, 100}, ""},
           Case{"+24x+100", PtySize{24, 100}, ""},
           Case{"0x0", PtySize{0, 0}, ""},
           Case{"65535x1", PtySize{65535, 1}, ""},
           Case{"24X100", std::nullopt, invalid},
           Case{"24x100x3", std::nullopt, invalid},
           Case{"", std::nullopt, invalid},
           Case{"x", std::nullopt, rows + "cannot parse integer from empty string"},
           Case{"24x", std::nullopt, cols + "cannot parse integer from empty string"},
           Case{"70000x80", std::nullopt, rows + "number too large to fit in target type"},
           Case{"65536x80", std::nullopt, rows + "number too large to fit in target type"},
           Case{"-1x80", std::nullopt, rows + "invalid digit found in string"},
           Case{"+x80", std::nullopt, rows + "invalid digit found in string"},
           Case{" 1x80", std::nullopt, rows + "invalid digit found in string"},
           Case{"1x8 ", std::nullopt, cols + "invalid digit found in string"},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = PtySize::from_str(c.text);
    if (c.size) {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, *c.size);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().report(), c.report);
    }
  }
}

TEST(ShellArgs, DebugForm) {
  ShellArgs args;
  EXPECT_EQ(debug_form(args),
            "ShellArgs { pty: None, shell: None, echoing: false, shell_args: [], init: [], io_timeout: 500ms, "
            "init_timeout: 0ns }");
  // The outer optional is set and the inner one empty: a terminal is asked for, but no size. The
  // 28 characters compared end with the comma after `Some(None)`.
  args.pty = std::optional<PtySize>();
  EXPECT_EQ(debug_form(args).substr(0, 28), "ShellArgs { pty: Some(None),");
  args.pty = PtySize{19, 80};
  args.shell = "b\"sh";
  args.echoing = true;
  // The byte 0xff is not valid UTF-8, so the debug form must show it as an escape.
  args.shell_args = {"-i", "\xff"};
  args.init = {"x=1"};
  args.io_timeout = std::chrono::milliseconds(1500);
  args.init_timeout = std::chrono::seconds(2);
  EXPECT_EQ(debug_form(args),
            "ShellArgs { pty: Some(Some(PtySize { rows: 19, cols: 80 })), shell: Some(\"b\\\"sh\"), echoing: true, "
            "shell_args: [\"-i\", \"\\xff\"], init: [\"x=1\"], io_timeout: 1.5s, init_timeout: 2s }");
}

}  // namespace
}  // namespace quendle::shell
