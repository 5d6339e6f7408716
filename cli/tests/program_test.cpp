// The program itself: what reaches standard output and standard error, and the exit status.
#include <sstream>

#include <cli_args/help.hpp>
#include <gtest/gtest.h>

#include "cli.hpp"
#include "program.hpp"
#include "quendle/version.hpp"

namespace quendle::cli {
namespace {

using testing::Outcome;

// Splits on white space, so an argument here can be neither empty nor contain a space; an empty
// string runs the program with no arguments. Standard input is closed, so these runs cannot draw
// on it.
Outcome run_program(const std::string& args) {
  std::vector<std::string> words;
  std::istringstream in(args);
  for (std::string word; in >> word;) words.push_back(word);
  return testing::run_program(words, {.no_stdin = true});
}

// Builds the expected help in this process from the program's own definition. COLOR is removed
// here as well because the child runs without it, and both sides should see the same environment.
// A non-empty sub must name an existing subcommand, since the lookup is dereferenced unchecked.
std::string help(std::string_view sub, bool full) {
  ::unsetenv("COLOR");
  const cli_args::Command definition = Cli::command();
  if (sub.empty()) return cli_args::help_text(definition, "quendle-cli", full);
  return cli_args::help_text(*definition.find_subcommand(sub), "quendle-cli " + std::string(sub), full);
}

TEST(Program, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::string args;
    std::string out;
  };
  // The long form answers to "help" and "--help", the short one to "-h". As the expected texts are
  // generated, these cases check which text goes where, not its wording.
  for (const auto& c : std::vector<Case>{
           {"--help", help("", true)},
           {"help", help("", true)},
           {"help exec", help("exec", true)},
           {"exec --help", help("exec", true)},
           {"exec -h", help("exec", false)},
           {"help capture", help("capture", true)},
           {"--version", "quendle-cli " + std::string(quendle::version()) + "\n"},
       }) {
    SCOPED_TRACE(c.args);
    const Outcome r = run_program(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The help of exec names every one of its options.
  const std::string exec_help = run_program("help exec").out;
  const cli_args::Command definition = Cli::command();
  for (const cli_args::Arg& a : definition.find_subcommand("exec")->args) {
    // A positional is looked for by its value name, as in "[INPUTS]", and an option by its long
    // name, as in "--width".
    const std::string shown = a.is_positional() ? "[" + a.value_name + "]" : "--" + a.long_name;
    EXPECT_NE(exec_help.find(shown), std::string::npos) << shown;
  }
}

TEST(Program, OutputThatCannotBeWrittenIsAnError) {
  testing::ScratchDir dir;
  // capture takes the listing from standard input and writes the snapshot that the print case
  // below needs, so the test stops if this fails.
  const auto made = testing::run_program({"capture", "ls", "-o", dir / "s.svg"}, {.input = "a.txt\n"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Opening /dev/full succeeds and each write to it fails with ENOSPC, which puts the failure at
  // the moment of output.
  const std::string full = "No space left on device (os error 28)";
  const std::string unread = "Broken pipe (os error 32)";
  // The prefix depends on who reports: "error:" for help and version text, "Error:" for a
  // subcommand that was already running.
  const struct {
    std::string script;
    int status;
    std::string err;
  } cases[] = {
      {"\"$Q\" --version > /dev/full", 1, "error: failed printing to stdout: " + full + "\n"},
      {"\"$Q\" help exec > /dev/full", 1, "error: failed printing to stdout: " + full + "\n"},
      {"\"$Q\" exec -h > /dev/full", 1, "error: failed printing to stdout: " + full + "\n"},
      {"exec 1>&-; \"$Q\" --help", 1, "error: failed printing to stdout: Bad file descriptor (os error 9)\n"},
      // A usage error keeps its status when standard error cannot take it either.
      {"\"$Q\" bogus 2> /dev/full", 2, ""},
      // Every other write to standard output reports its failure too.
      {"\"$Q\" print " + dir / "s.svg" + " > /dev/full", 1, "Error: " + full + "\n"},
      {"\"$Q\" test > /dev/full", 1, "Error: " + full + "\n"},
      {"echo hi | \"$Q\" capture x --tpl - > /dev/full", 1,
       "Error: cannot write Handlebars data to stdout\n\nCaused by:\n    " + full + "\n"},
      {"echo hi | QUENDLE_LOG=off \"$Q\" capture x > /dev/full", 1,
       "Error: cannot render template to stdout\n\nCaused by:\n    Cannot write the output: " + full + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = testing::run_shell(c.script);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  // A reader that went away.
  const Outcome r = testing::run_program({"--version"}, {.closed_stdout = true});
  // The closed pipe must lead to a reported error and status 1, not to death by SIGPIPE, which
  // would be 141.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: failed printing to stdout: " + unread + "\n");
}

TEST(Program, UsageErrorsGoToStandardError) {
  struct Case {
    std::string args;
    std::string err;
  };
  // With no arguments the short help itself is the error text. "-5" is not accepted as the value
  // of --width, so the value counts as missing. The value of --pty is optional but takes the next
  // word, so "ls" is read as a terminal size and not as an input.
  for (const auto& c : std::vector<Case>{
           {"", help("", false)},
           {"exec --width -5",
            "error: a value is required for '--width <WIDTH>' but none was supplied\n\nUsage: quendle-cli exec "
            "[OPTIONS] "
            "[INPUTS]...\n\nFor more information, try '--help'.\n"},
           {"exec --pty ls",
            "error: invalid value 'ls' for '--pty [<PTY>]': Invalid PTY config, expected a `{rows}x{cols}` "
            "string\n\nUsage: quendle-cli exec [OPTIONS] [INPUTS]...\n\nFor more information, try '--help'.\n"},
           {"bogus",
            "error: unrecognized subcommand 'bogus'\n\nUsage: quendle-cli <COMMAND>\n\nFor more information, try "
            "'--help'.\n"},
       }) {
    SCOPED_TRACE(c.args);
    const Outcome r = run_program(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Status 2 sets wrong usage apart from the 1 of a run that failed.
    EXPECT_EQ(r.status, 2);
  }
}

}  // namespace
}  // namespace quendle::cli
