/*
 * Checks how the shell options are read from a command line, by comparing the debug text of the
 * parsed record, or the error text, with an expected string. Most cases go through `exec`:
 * shell_of() parses the words and prints the shell part, and shell_form() builds the matching text
 * with defaults for what a case leaves alone. The last test sends the same options through `test`.
 */
#include "shell_args.hpp"

#include <gtest/gtest.h>
#include <test_kit/scoped_env.hpp>

#include "support.hpp"

namespace quendle::cli {
namespace {

using testing::outcome;

// The shell options through `exec`: its record's "shell" part, or the usage error.
std::string shell_of(std::vector<std::string> words) {
  words.insert(words.begin(), "exec");
  auto parsed = testing::parse_words(words);
  // A failed parse leaves no command to print, so the words go to outcome() for the error text.
  if (!parsed.command) return outcome(words);
  const auto& exec = std::get<Exec>(parsed.command->value);
  std::string out = debug_form(exec.shell);
  // Inputs are added only when there are some. This shows whether a word after an option became
  // its value or an input.
  if (!exec.inputs.empty()) out += " inputs: " + debug_text::debug_string(exec.inputs);
  return out;
}

// The defaults are what a command line without shell options gives, so a case spells out just the
// parts it changes. The order of the fields follows the record's debug text.
std::string shell_form(std::string_view pty,
                       std::string_view rest = "shell: None, echoing: false, shell_args: [], init: []",
                       std::string_view timeouts = "io_timeout: 500ms, init_timeout: 0ns") {
  return "ShellArgs { pty: " + std::string(pty) + ", " + std::string(rest) + ", " + std::string(timeouts) + " }";
}

TEST(ShellArgs, PtySizes) {
  const std::string invalid =
      "invalid value '{}' for '--pty [<PTY>]': Invalid PTY config, expected a `{rows}x{cols}` string";
  // Puts the value in place of the first {}. The {rows} and {cols} in the message do not match,
  // since they have text between the braces. `message` is a copy, so the templates can be used
  // again.
  auto with = [](std::string message, std::string_view value) { return message.replace(message.find("{}"), 2, value); };
  const std::string rows = "invalid value '{}' for '--pty [<PTY>]': Cannot parse row count in PTY config: ";
  const std::string cols = "invalid value '{}' for '--pty [<PTY>]': Cannot parse column count in PTY config: ";
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  // None means that the option is absent, Some(None) that it stands without a size. The separator
  // is a single small x: 24X100 and 24x100x3 fail as a whole, before any number is read. Rows are
  // read before columns, so "x", with both parts empty, reports the row count. A plus sign and
  // zero are accepted; 70000 is too large for the field. An option after --pty is not taken as its
  // size, so "--pty --echoing ls" leaves ls as an input.
  for (const auto& c : {
           Case{{}, shell_form("None")},
           Case{{"--pty"}, shell_form("Some(None)")},
           Case{{"--pty=24x100"}, shell_form("Some(Some(PtySize { rows: 24, cols: 100 }))")},
           Case{{"--pty", "24x100"}, shell_form("Some(Some(PtySize { rows: 24, cols: 100 }))")},
           Case{{"--pty=+24x+100"}, shell_form("Some(Some(PtySize { rows: 24, cols: 100 }))")},
           Case{{"--pty=0x0"}, shell_form("Some(Some(PtySize { rows: 0, cols: 0 }))")},
           Case{{"--pty=24X100"}, with(invalid, "24X100")},
           Case{{"--pty=24x100x3"}, with(invalid, "24x100x3")},
           Case{{"--pty="}, with(invalid, "")},
           Case{{"--pty=x"}, with(rows, "x") + "cannot parse integer from empty string"},
           Case{{"--pty=24x"}, with(cols, "24x") + "cannot parse integer from empty string"},
           Case{{"--pty=70000x80"}, with(rows, "70000x80") + "number too large to fit in target type"},
           Case{{"--pty=-1x80"}, with(rows, "-1x80") + "invalid digit found in string"},
           // The word after --pty is its size unless it is an option.
           Case{{"--pty", "ls"}, with(invalid, "ls")},
           Case{{"ls", "--pty"}, shell_form("Some(None)") + " inputs: [\"ls\"]"},
           Case{{"--pty", "--echoing", "ls"},
                shell_form("Some(None)", "shell: None, echoing: true, shell_args: [], init: []") + " inputs: [\"ls\"]"},
           Case{{"--pty=19x80", "ls"}, shell_form("Some(Some(PtySize { rows: 19, cols: 80 }))") + " inputs: [\"ls\"]"},
           Case{{"--pty=1\xffx2"}, "invalid UTF-8 was detected in the value of '--pty [<PTY>]'"},
           Case{{"--pty", "--pty"}, "the argument '--pty [<PTY>]' cannot be used multiple times"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // An EXPECT, so one wrong case does not hide the ones after it.
    EXPECT_EQ(shell_of(c.words), c.expected);
  }
}

TEST(ShellArgs, ShellArgumentsAndTimeouts) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  // The middle part for cases that change nothing but the timeouts.
  const std::string none = "shell: None, echoing: false, shell_args: [], init: []";
  // A value that starts with a dash has to be joined by an equals sign: "--args=-i" works, "--args
  // -i" lacks a value. For the same reason "-T -1s" is a missing value, while "-T=-1s" reaches the
  // duration parser and fails there. Repeated --args and --init add up in order; a repeated
  // timeout or flag is an error. A duration needs a unit unless it is 0, and its parts are summed:
  // 1min 30s is 90s. 1000y is cut to 9223372036.854775807s, the largest signed 64-bit count of
  // nanoseconds.
  for (const auto& c : {
           Case{{"-s", "bash", "--echoing"},
                shell_form("None", "shell: Some(\"bash\"), echoing: true, shell_args: [], init: []")},
           Case{{"--shell=/bin/b\xffsh"},
                shell_form("None", "shell: Some(\"/bin/b\\xffsh\"), echoing: false, shell_args: [], init: []")},
           Case{{"--args", "/Q", "-a", "/K"},
                shell_form("None", "shell: None, echoing: false, shell_args: [\"/Q\", \"/K\"], init: []")},
           Case{{"--args=-i", "-a=-l"},
                shell_form("None", "shell: None, echoing: false, shell_args: [\"-i\", \"-l\"], init: []")},
           Case{{"--args", "a:b"}, shell_form("None", "shell: None, echoing: false, shell_args: [\"a:b\"], init: []")},
           Case{{"--init", "x=1", "--init", "y=2"},
                shell_form("None", "shell: None, echoing: false, shell_args: [], init: [\"x=1\", \"y=2\"]")},
           Case{{"--io-timeout", "0"}, shell_form("None", none, "io_timeout: 0ns, init_timeout: 0ns")},
           Case{{"-T", "2s", "-I", "1s"}, shell_form("None", none, "io_timeout: 2s, init_timeout: 1s")},
           Case{{"-T1min 30s"}, shell_form("None", none, "io_timeout: 90s, init_timeout: 0ns")},
           Case{{"-I=1.5s"}, shell_form("None", none, "io_timeout: 500ms, init_timeout: 1.5s")},
           Case{{"--io-timeout", "1000y"},
                shell_form("None", none, "io_timeout: 9223372036.854775807s, init_timeout: 0ns")},
           Case{{"--args", "-i"}, "a value is required for '--args <args>' but none was supplied"},
           Case{{"--shell"}, "a value is required for '--shell <SHELL>' but none was supplied"},
           Case{{"--init"}, "a value is required for '--init <INIT>' but none was supplied"},
           Case{{"--init", "\xc3"}, "invalid UTF-8 was detected in the value of '--init <INIT>'"},
           Case{{"--io-timeout", "500"},
                "invalid value '500' for '--io-timeout <io-timeout>': time unit needed, for example 500sec or 500ms"},
           Case{{"-T", "-1s"}, "a value is required for '--io-timeout <io-timeout>' but none was supplied"},
           Case{{"-T=-1s"}, "invalid value '-1s' for '--io-timeout <io-timeout>': invalid character at 0"},
           Case{{"-T", "1s", "-T", "2s"}, "the argument '--io-timeout <io-timeout>' cannot be used multiple times"},
           Case{{"--echoing", "--echoing"}, "the argument '--echoing' cannot be used multiple times"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The shell's name may hold bytes that are not UTF-8, which the debug text shows as \xff,
    // whereas the same kind of byte in --init is an error.
    EXPECT_EQ(shell_of(c.words), c.expected);
  }
}

TEST(ShellArgs, SameOptionsForTest) {
  // The record printed below includes the colour choice, which COLOR would change from Auto.
  test_kit::ScopedEnv color("COLOR", std::nullopt);
  // The whole record is compared here, including the fields that belong to `test` alone. The file
  // name comes before --pty and the word after --pty is an option, so the size stays empty and
  // a.svg remains a path.
  EXPECT_EQ(outcome({"test", "a.svg", "--pty", "-s", "bash", "--args=-c", "-T", "1s"}),
            "Test { shell: ShellArgs { pty: Some(None), shell: Some(\"bash\"), echoing: false, shell_args: [\"-c\"], "
            "init: [], io_timeout: 1s, init_timeout: 0ns }, svg_paths: [\"a.svg\"], verbose: false, precise: false, "
            "color: Auto }");
  // As for exec, the word after --pty is its size.
  EXPECT_EQ(outcome({"test", "--pty", "a.svg"}),
            "invalid value 'a.svg' for '--pty [<PTY>]': Invalid PTY config, expected a `{rows}x{cols}` string");
}

}  // namespace
}  // namespace quendle::cli
