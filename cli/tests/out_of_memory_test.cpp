// Running out of memory, and inputs without end: each ends the command with its error and status 1,
// never with a signal or an abort. The memory limits are those of the program's own process: `ulimit -v`
// in the shell that runs it is setrlimit(RLIMIT_AS) in that child.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.hpp"
#include "snapshots.hpp"

namespace quendle::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Outcome;
using testing::run_program;
using testing::run_shell;
using testing::RunOptions;
using testing::ScratchDir;
using testing::write_in;

// AddressSanitizer reserves terabytes of address space for its shadow memory: no limit of the address
// space leaves such a program room to start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#define SKIP_UNDER_ADDRESS_SANITIZER(why) \
  if (SANITIZED) GTEST_SKIP() << why << "; these cases run in the plain build"
constexpr const char* NO_ROOM = "limits of the address space leave no room for AddressSanitizer";

// Text without end (lines of 200 letters, no markup): a text run has no limit of its own, so reading
// it as a snapshot goes on until memory runs out.
const std::string ENDLESS_TEXT = "yes " + std::string(200, 'a');

struct Case {
  std::string name;
  // Run by sh, with $Q the program and $D a scratch folder.
  std::string script;
  // The end of standard error.
  std::string error;
};

Outcome run_case(const Case& c, const ScratchDir& dir) {
  return run_shell(c.script, RunOptions{.env = {{"D", dir.path()}}});
}

void expect_error(const Outcome& r, const std::string& error) {
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, EndsWith(error));
  EXPECT_THAT(r.err, Not(HasSubstr("terminate called")));
}

TEST(OutOfMemory, EndsTheCommandWithItsError) {
  SKIP_UNDER_ADDRESS_SANITIZER(NO_ROOM);
  const ScratchDir dir;
  // Appends three texts of 256 MiB to a variable: the third does not fit beside the others.
  write_in(dir, "long.hbs",
           "{{#scope s=\"\"}}{{#set @s append=true}}{{repeat \"y\" 268435456}}{{repeat \"y\" 268435456}}"
           "{{repeat \"y\" 268435456}}{{/set}}{{/scope}}after");
  for (const Case& c : std::vector<Case>{
           {"standard input larger than memory",
            "head -c 400M /dev/zero | (ulimit -v 700000; exec \"$Q\" capture x -o \"$D/a.svg\")",
            "Error: out of memory\n"},
           {"a template file without end", "(ulimit -v 700000; exec \"$Q\" capture x --tpl /dev/zero -o \"$D/a.svg\")",
            "Error: cannot read Handlebars template from `/dev/zero`\n\nCaused by:\n    out of memory\n"},
           {"a configuration file without end",
            "(ulimit -v 700000; exec \"$Q\" capture x --config-path /dev/zero -o \"$D/a.svg\")",
            "Error: cannot read TOML config from `/dev/zero`\n\nCaused by:\n    out of memory\n"},
           {"a snapshot of text without end", ENDLESS_TEXT + " | (ulimit -v 700000; exec \"$Q\" print -)",
            "Error: at 0-0: error parsing XML: out of memory\n\nCaused by:\n    out of memory\n"},
           {"a template whose text outgrows memory",
            "echo hi | (ulimit -v 1500000; exec \"$Q\" capture x --tpl \"$D/long.hbs\" -o \"$D/a.svg\")",
            "failed: out of memory\n"},
           // Ends at its bound on an output, far below the memory it is given.
           {"an output that never pauses", "(ulimit -v 1000000; exec \"$Q\" exec yes -o \"$D/a.svg\")",
            "Error: the output of an input passed 1048576 lines or 64 MiB without a pause\n"},
       }) {
    SCOPED_TRACE(c.name);
    expect_error(run_case(c, dir), c.error);
  }
}

// A snapshot that cannot be read fails fast, in little memory: a character XML forbids where it
// stands, a comment or nesting without end at their limits.
TEST(OutOfMemory, SnapshotsWithoutEndFailWithinLittleMemory) {
  SKIP_UNDER_ADDRESS_SANITIZER(NO_ROOM);
  const ScratchDir dir;
  const auto located = [](const std::string& at, const std::string& message) {
    return "Error: at " + at + ": error parsing XML: " + message + "\n\nCaused by:\n    " + message + "\n";
  };
  for (const Case& c : std::vector<Case>{
           {"/dev/zero", "(ulimit -v 100000; exec \"$Q\" print /dev/zero)",
            located("0-0", "ill-formed document: character U+0000 at byte 0 is not allowed")},
           {"a comment without end", "(printf '<svg><!--'; yes) | (ulimit -v 100000; exec \"$Q\" print -)",
            located("5-5", "limit exceeded: comment longer than 16777216 bytes")},
           {"nesting without end", "(printf '<svg>'; yes '<g>') | (ulimit -v 100000; exec \"$Q\" print -)",
            located("4097-4097", "limit exceeded: elements nested deeper than 1024")},
       }) {
    SCOPED_TRACE(c.name);
    expect_error(run_case(c, dir), c.error);
  }
}

// One file that runs out of memory is that file's error: the next file is tested and the totals written.
TEST(OutOfMemory, TestGoesOnWithTheNextFile) {
  SKIP_UNDER_ADDRESS_SANITIZER(NO_ROOM);
  const ScratchDir dir;
  const Outcome recorded = run_program({"exec", "echo hi", "-o", dir / "good.svg"}, RunOptions{.no_stdin = true});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const Outcome r = run_case(
      {"", ENDLESS_TEXT + " | (ulimit -v 1000000; exec \"$Q\" test /dev/stdin \"$D/good.svg\" --color never)", ""},
      dir);
  EXPECT_EQ(r.out,
            "Testing file /dev/stdin...\n"
            "Error testing file /dev/stdin: at 0-0: error parsing XML: out of memory\n"
            "Testing file " +
                dir / "good.svg" +
                "...\n"
                "  [+] Input: echo hi\n"
                "Totals: passed: 1, errors: 1, failures: 0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, Not(HasSubstr("terminate called")));
}

// 200 MB of one-letter lines make more template data than one JSON document holds (2 GiB): the limit
// holds however many small pieces cross it. Takes about 3 GB of memory for some seconds. (Only a
// user's template is given the whole data; the embedded images take the outputs' text from the
// transcript.)
TEST(OutOfMemory, TemplateDataBeyondOneDocumentIsAnError) {
  SKIP_UNDER_ADDRESS_SANITIZER("2 GiB of template data and its shadow memory are too much for a sanitizer run");
  const ScratchDir dir;
  write_in(dir, "lines.hbs", "{{#each interactions}}{{len output}}{{/each}}");
  const Outcome r = run_case({"",
                              "python3 -c \"import sys; sys.stdout.buffer.write(b'a\\n' * 100_000_000)\" | "
                              "\"$Q\" capture x --tpl \"$D/lines.hbs\" -o \"$D/a.svg\"",
                              ""},
                             dir);
  expect_error(r, "the template data does not fit in one JSON document (2 GiB at most)\n");
}

}  // namespace
}  // namespace quendle::cli
