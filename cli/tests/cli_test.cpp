/*
 * Checks the command line from words to parsed command: debug forms, usage errors, help and
 * version texts, exit statuses, and the step from a parsed command to the subcommand it runs. Most
 * tests walk a table of word lists, given without the program name, and compare whole strings.
 * Tests whose result depends on COLOR set or unset it before a definition is built, because the
 * definition takes the variable's value at that moment. The guard tests change a definition before
 * parsing, so that the parser lets through what the readers must then refuse.
 */
#include "cli.hpp"

#include <algorithm>

#include <cli_args/help.hpp>
#include <cli_args/parser.hpp>
#include <gtest/gtest.h>
#include <test_kit/scoped_env.hpp>
#include <tracing/testing.hpp>

#include "quendle/version.hpp"
#include "support.hpp"

namespace quendle::cli {
namespace {

using test_kit::ScopedEnv;
using testing::outcome;

// The shell options as they print when none is given, shared by the exec and test expectations. A
// changed default, such as the 500ms, is corrected here once.
const std::string SHELL =
    "ShellArgs { pty: None, shell: None, echoing: false, shell_args: [], init: [], io_timeout: "
    "500ms, init_timeout: 0ns }";

TEST(Cli, CommandDebugForms) {
  // With COLOR set in the caller's environment, the forms below that expect `color: Auto` would
  // differ.
  ScopedEnv color("COLOR", std::nullopt);
  // A default-constructed TemplateArgs stands for a command line without rendering options, so
  // these cases also hold the parser's default texts equal to the struct's own member defaults.
  const std::string tpl = debug_form(TemplateArgs{});
  struct Case {
    std::vector<std::string> words;
    std::string form;
  };
  // Besides plain words, the rows cover "--", which turns "-x" into a positional, the bundled
  // flags "-vp", and options standing between two paths, which stay in command-line order.
  for (const auto& c : std::vector<Case>{
           {{"capture", "ls -l"}, "Capture { command: \"ls -l\", template: " + tpl + " }"},
           {{"capture", "--", "-x"}, "Capture { command: \"-x\", template: " + tpl + " }"},
           {{"exec"}, "Exec { shell: " + SHELL + ", inputs: [], template: " + tpl + " }"},
           {{"exec", "echo \"hi\"", "ls"},
            "Exec { shell: " + SHELL + ", inputs: [\"echo \\\"hi\\\"\", \"ls\"], template: " + tpl + " }"},
           {{"test"}, "Test { shell: " + SHELL + ", svg_paths: [], verbose: false, precise: false, color: Auto }"},
           {{"test", "a.svg", "-vp", "b.svg", "-c", "never"},
            "Test { shell: " + SHELL +
                ", svg_paths: [\"a.svg\", \"b.svg\"], verbose: true, precise: true, color: Never }"},
           {{"test", "--precise", "--color=ansi"},
            "Test { shell: " + SHELL + ", svg_paths: [], verbose: false, precise: true, color: Ansi }"},
           {{"print", "-"}, "Print { svg_path: \"-\", color: Auto }"},
           {{"print", "-c", "always", "s.svg"}, "Print { svg_path: \"s.svg\", color: Always }"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // `outcome` yields the debug form of a command that parsed, and the bare error message of one
    // that did not, so one string comparison serves both kinds of case.
    EXPECT_EQ(outcome(c.words), c.form);
  }
  // -p is the palette under exec and --precise under test.
  auto exec = testing::parse_words({"exec", "-p", "xterm"});
  // The optional is checked before it is dereferenced; std::get then throws if the words gave some
  // other subcommand.
  ASSERT_TRUE(exec.command);
  EXPECT_EQ(std::get<Exec>(exec.command->value).template_args.palette, svg::NamedPalette::Xterm);
}

TEST(Cli, UsageErrorsOfTheSubcommands) {
  ScopedEnv color("COLOR", std::nullopt);
  // The message goes on with this second line for a bad --color value, listing the accepted names.
  const std::string colors = "\n  [possible values: always, ansi, auto, never]";
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The rows pin down some rules that are easy to lose: color names are case-sensitive, an empty
  // path counts as no value, a flag may not be repeated even when its short and long forms are
  // mixed, and --version and --color each belong to one level only, the first to the top and the
  // second to test and print.
  for (const auto& c : std::vector<Case>{
           {{"capture"}, "the following required arguments were not provided:\n  <COMMAND>"},
           {{"capture", "a", "b"}, "unexpected argument 'b' found"},
           {{"capture", "\xff"}, "invalid UTF-8 was detected in the value of '<COMMAND>'"},
           {{"exec", "ok", "\xc3\x28"}, "invalid UTF-8 was detected in the value of '[INPUTS]...'"},
           {{"print"}, "the following required arguments were not provided:\n  <svg>"},
           {{"print", ""}, "a value is required for '<svg>' but none was supplied"},
           {{"print", "a.svg", "b.svg"}, "unexpected argument 'b.svg' found"},
           {{"test", "--color", "ALWAYS"}, "invalid value 'ALWAYS' for '--color <COLOR>'" + colors},
           {{"test", "-c"}, "a value is required for '--color <COLOR>' but none was supplied"},
           {{"test", "-v", "--verbose"}, "the argument '--verbose' cannot be used multiple times"},
           {{"print", "-p", "x.svg"}, "unexpected argument '-p' found"},
           {{"exec", "--version"}, "unexpected argument '--version' found"},
           {{"test", "-V"}, "unexpected argument '-V' found"},
           {{"bogus"}, "unrecognized subcommand 'bogus'"},
           {{"--color", "never"}, "unexpected argument '--color' found"},
       }) {
    // PrintToString escapes bytes that are not printable, so the invalid UTF-8 cases stay readable
    // in a failure message.
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto parsed = testing::parse_words(c.words);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(outcome(c.words), c.error);
    EXPECT_EQ(parsed.status, 2);
  }
  // The usage line is the one of the subcommand at fault.
  EXPECT_EQ(testing::parse_words({"print"}).text,
            "error: the following required arguments were not provided:\n  <svg>\n\nUsage: quendle-cli print [OPTIONS] "
            "<svg>\n\nFor more information, try '--help'.\n");
}

// The command line wins over COLOR, and COLOR wins over the default `auto`. A bad COLOR is an
// error only where --color exists and was not given: "bogus" fails print and test, but passes with
// `-c never` and under exec. An empty COLOR counts as a value and is refused; it is not the same
// as an unset one.
TEST(Cli, ColorFromTheEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::vector<std::string> words;
    std::string result;
  };
  const std::string invalid =
      "invalid value 'bogus' for '--color <COLOR>'\n  [possible values: always, ansi, auto, never]";
  for (const auto& c : std::vector<Case>{
           {std::nullopt, {"print", "a.svg"}, "Print { svg_path: \"a.svg\", color: Auto }"},
           {"never", {"print", "a.svg"}, "Print { svg_path: \"a.svg\", color: Never }"},
           {"never", {"print", "a.svg", "--color", "always"}, "Print { svg_path: \"a.svg\", color: Always }"},
           {"ansi",
            {"test"},
            "Test { shell: " + SHELL + ", svg_paths: [], verbose: false, precise: false, color: Ansi }"},
           {"",
            {"print", "a.svg"},
            "invalid value '' for '--color <COLOR>'\n  [possible values: always, ansi, auto, never]"},
           {"bogus", {"print", "a.svg"}, invalid},
           {"bogus", {"test"}, invalid},
           {"bogus", {"print", "a.svg", "-c", "never"}, "Print { svg_path: \"a.svg\", color: Never }"},
           {"NEVER",
            {"print", "a.svg"},
            "invalid value 'NEVER' for '--color <COLOR>'\n  [possible values: always, ansi, auto, never]"},
           {"bogus",
            {"exec"},
            "Exec { shell: " + SHELL + ", inputs: [], template: " + debug_form(TemplateArgs{}) + " }"},
       }) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    // Set before `outcome` runs, and scoped to the loop body so that each case has its own
    // setting.
    ScopedEnv color("COLOR", c.env);
    EXPECT_EQ(outcome(c.words), c.result);
  }
  // The help of --color shows the variable with the value it had when the definition was built.
  ScopedEnv color("COLOR", "never");
  // Built while COLOR is "never". The variable then changes to "ansi", yet both the help and the
  // parsed value below must still show "never": the definition keeps what it read and parsing does
  // not look again.
  const cli_args::Command definition = Cli::command();
  ::setenv("COLOR", "ansi", 1);
  // The last argument picks the short help, as printed for -h; true gives the long one of --help.
  const std::string help = cli_args::help_text(*definition.find_subcommand("print"), "quendle-cli print", false);
  EXPECT_NE(help.find("Controls coloring of the output [env: COLOR=never] [default: auto]"), std::string::npos) << help;
  auto matches = cli_args::parse(definition, std::vector<std::string>{"print", "x"});
  ASSERT_TRUE(matches);
  auto cli = Cli::from_arg_matches(*matches);
  ASSERT_TRUE(cli);
  EXPECT_EQ(std::get<Print>(cli->cmd.value).color, ColorPreference::Never);
}

// The expected texts are rendered by the same help_text the program's definition goes through. The
// cases therefore check which text and status each spelling leads to, and leave the wording to
// other tests.
TEST(Cli, HelpAndVersionAtEachLevel) {
  ScopedEnv color("COLOR", std::nullopt);
  const cli_args::Command definition = Cli::command();
  // An empty `sub` means the top level. The second argument of help_text is the name shown in the
  // usage line, so a subcommand needs the program name in front of its own.
  auto help_of = [&](std::string_view sub, bool full) {
    if (sub.empty()) return cli_args::help_text(definition, "quendle-cli", full);
    return cli_args::help_text(*definition.find_subcommand(sub), "quendle-cli " + std::string(sub), full);
  };
  struct Case {
    std::vector<std::string> words;
    std::string text;
    int status;
  };
  // No words at all print the short help but end with status 2, whereas the same text asked for
  // with -h ends with 0. The `help` subcommand gives the long form, like --help.
  std::vector<Case> cases = {
      {{}, help_of("", false), 2},
      {{"-h"}, help_of("", false), 0},
      {{"--help"}, help_of("", true), 0},
      {{"help"}, help_of("", true), 0},
      {{"-V"}, "quendle-cli " + std::string(quendle::version()) + "\n", 0},
      {{"--version"}, "quendle-cli " + std::string(quendle::version()) + "\n", 0},
  };
  for (std::string sub : {"capture", "exec", "test", "print"}) {
    cases.push_back({{sub, "-h"}, help_of(sub, false), 0});
    cases.push_back({{sub, "--help"}, help_of(sub, true), 0});
    cases.push_back({{"help", sub}, help_of(sub, true), 0});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto parsed = testing::parse_words(c.words);
    // Help and version leave no command to run even when their status is 0, so a caller has to
    // test for the command and not for the status.
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.status, c.status);
  }
  // The subcommands in order, then the parser's own help.
  const std::string top = help_of("", false);
  // The line feed and the indentation in each search text tie the match to an entry of the
  // subcommand list, so the same word inside a description does not count. A name that is missing
  // yields npos, the largest position, which could still pass as sorted at the end of the list;
  // hence the separate check for each.
  std::vector<std::size_t> at;
  for (std::string name : {"\n  capture  ", "\n  exec  ", "\n  test  ", "\n  print  ", "\n  help  "}) {
    at.push_back(top.find(name));
    EXPECT_NE(at.back(), std::string::npos) << name;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

// The help lists the options where their group stands: shell options, then the positional, then the
// rendering options for exec.
TEST(Cli, HelpFollowsTheDeclarationOrder) {
  const cli_args::Command definition = Cli::command();
  const std::string help = cli_args::help_text(*definition.find_subcommand("exec"), "quendle-cli exec", true);
  // Only the relative order matters. The trailing space in "--scroll " and "--hard-wrap " keeps
  // them from matching longer options such as "--scroll-interval" and "--hard-wrap-mark".
  std::vector<std::string> order = {"--pty",
                                    "--shell",
                                    "--echoing",
                                    "--args",
                                    "--init",
                                    "--io-timeout",
                                    "--init-timeout",
                                    "--config-path",
                                    "--palette",
                                    "--line-numbers",
                                    "--continued-mark",
                                    "--window",
                                    "--styles",
                                    "--font",
                                    "--embed-font",
                                    "--line-height",
                                    "--advance-width",
                                    "--width",
                                    "--scroll ",
                                    "--scroll-interval",
                                    "--scroll-len",
                                    "--scroll-elision-threshold",
                                    "--dim-opacity",
                                    "--blink-interval",
                                    "--blink-opacity",
                                    "--hard-wrap ",
                                    "--hard-wrap-mark",
                                    "--no-wrap",
                                    "--pure-svg",
                                    "--no-inputs",
                                    "--tpl",
                                    "--out",
                                    "--help"};
  // The search starts at the options heading, which keeps the usage line and the description above
  // it out of the comparison.
  std::size_t last = help.find("\nOptions:\n");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(help.find("[INPUTS]..."), last);
  for (const std::string& option : order) {
    // Each search begins where the previous option was found, so an option listed too early is not
    // found again and fails by name.
    const std::size_t at = help.find(option, last);
    ASSERT_NE(at, std::string::npos) << option;
    last = at;
  }
  EXPECT_NE(help.find("The threshold must be in [0, 1). 0 means never eliding the penultimate keyframe."),
            std::string::npos);
  // This text is the help of one choice in scope_value, so the long help has to list the values
  // with their own descriptions.
  EXPECT_NE(help.find("- continuous-outputs: Use continuous numbering for the lines in all outputs."),
            std::string::npos);
}

// The readers' own guards, reached through definitions that no longer supply what the readers expect.
TEST(Cli, GuardsOfTheReaders) {
  ScopedEnv color("COLOR", std::nullopt);
  // `change` edits the definition of the subcommand `sub` after it is built and before `words` are
  // parsed; `error` is what the reader must then report.
  struct Case {
    std::string sub;
    std::function<void(cli_args::Command&)> change;
    std::vector<std::string> words;
    std::string error;
  };
  // Removes the argument from the definition entirely; the table uses it for flags. The id is
  // captured by value because the returned function outlives this call.
  auto drop = [](std::string id) {
    return [id](cli_args::Command& c) { std::erase_if(c.args, [&](const cli_args::Arg& a) { return a.id == id; }); };
  };
  // Takes away the default and the environment variable together, since either one would still
  // supply a value for an option left off the command line.
  auto no_default = [](std::vector<std::string> ids) {
    return [ids](cli_args::Command& c) {
      for (auto& a : c.args) {
        if (std::find(ids.begin(), ids.end(), a.id) != ids.end()) a.default_text.reset(), a.env.reset();
      }
    };
  };
  // Lets the parser accept a command line without the positional, which leaves the reader to
  // notice that it is absent.
  auto optional = [](std::string id) {
    return [id](cli_args::Command& c) {
      for (auto& a : c.args) {
        if (a.id == id) a.required = false;
      }
    };
  };
  const std::string missing = "the following required argument was not provided: ";
  // The ids must be spelled as in the definition, with a hyphen in "io-timeout" and an underscore
  // in "hard_wrap_mark". A misspelt id changes nothing, and the case then fails because reading
  // succeeds. With both width and hard_wrap lacking a value, the error names width.
  for (const auto& c : std::vector<Case>{
           {"capture", optional("command"), {"capture"}, missing + "command"},
           {"capture", no_default({"hard_wrap_mark"}), {"capture", "x"}, missing + "hard_wrap_mark"},
           {"capture", no_default({"width", "hard_wrap"}), {"capture", "x"}, missing + "width"},
           {"capture", no_default({"palette"}), {"capture", "x"}, missing + "palette"},
           {"exec", no_default({"scroll_len"}), {"exec"}, missing + "scroll_len"},
           {"exec", drop("no_inputs"), {"exec"}, missing + "no_inputs"},
           {"exec", drop("echoing"), {"exec"}, missing + "echoing"},
           {"exec", no_default({"io-timeout"}), {"exec"}, missing + "io-timeout"},
           {"test", no_default({"init-timeout"}), {"test"}, missing + "init-timeout"},
           {"test", drop("verbose"), {"test"}, missing + "verbose"},
           {"test", drop("precise"), {"test"}, missing + "precise"},
           {"test", no_default({"color"}), {"test"}, missing + "color"},
           {"print", optional("svg"), {"print"}, missing + "svg"},
           {"print", no_default({"color"}), {"print", "a.svg"}, missing + "color"},
       }) {
    SCOPED_TRACE(c.error);
    // A fresh definition for each case, so that one case's change does not carry over into the
    // next.
    cli_args::Command definition = Cli::command();
    for (auto& sub : definition.subcommands) {
      if (sub.name == c.sub) c.change(sub);
    }
    auto matches = cli_args::parse(definition, c.words);
    // Parsing has to succeed here: it proves that the error checked below comes from the reader
    // and not from the parser.
    ASSERT_TRUE(matches) << matches.error().message();
    auto cli = Cli::from_arg_matches(*matches);
    ASSERT_FALSE(cli);
    EXPECT_EQ(cli.error().message(), c.error);
    EXPECT_EQ(cli.error().kind(), cli_args::Error::Kind::MissingRequiredArgument);
    EXPECT_EQ(cli.error().exit_code(), 2);
    // The reader's error carries the usage line of the subcommand it was reading, not that of the
    // top level.
    EXPECT_NE(cli.error().render().find("Usage: quendle-cli " + c.sub + " "), std::string::npos);
  }
}

TEST(Cli, GuardsOfTheTopLevel) {
  cli_args::Command definition = Cli::command();
  // With these two switches on, an empty command line would end in the parser, and
  // Cli::from_arg_matches would not get to see matches without a subcommand.
  definition.subcommand_required = false;
  definition.help_when_empty = false;
  // Known to the parser but not to Cli, so parsing "bogus" succeeds and the lookup of the command
  // fails instead.
  definition.subcommand(cli_args::Command{.name = "bogus"});
  auto none = cli_args::parse(definition, std::vector<std::string>{});
  ASSERT_TRUE(none);
  auto cli = Cli::from_arg_matches(*none);
  ASSERT_FALSE(cli);
  EXPECT_EQ(cli.error().kind(), cli_args::Error::Kind::MissingSubcommand);
  EXPECT_EQ(cli.error().message(), "a subcommand is required but one was not provided");
  auto bogus = cli_args::parse(definition, std::vector<std::string>{"bogus"});
  ASSERT_TRUE(bogus);
  cli = Cli::from_arg_matches(*bogus);
  ASSERT_FALSE(cli);
  EXPECT_EQ(cli.error().kind(), cli_args::Error::Kind::InvalidSubcommand);
  EXPECT_EQ(cli.error().message(), "the subcommand 'bogus' wasn't recognized");
  EXPECT_EQ(cli.error().exit_code(), 2);
}

TEST(Cli, DispatchLogsTheCommandAndReachesTheSubcommand) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // Options that fail before anything is read or started show that the subcommand itself ran.
  const Case cases[] = {
      {{"capture", "x", "--dim-opacity", "0"}, "template options are invalid"},
      {{"exec", "--dim-opacity", "0"}, "template options are invalid"},
      {{"print", "/nonexistent/x.svg"}, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    auto parsed = testing::parse_words(c.words);
    ASSERT_TRUE(parsed.command);
    // Taken before the run, which consumes the command, so that it can be compared with the logged
    // `self` field afterwards.
    const std::string form = debug_form(*parsed.command);
    // Starts after parsing, so the first event captured belongs to the run. The filter silences
    // quendle::template, whose events are not under test here.
    tracing::testing::Capture logs("quendle=debug,quendle::template=off");
    auto result = std::move(*parsed.command).run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    const auto events = logs.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].level, tracing::Level::Debug);
    EXPECT_EQ(events[0].target, "quendle");
    EXPECT_EQ(events[0].message, "running command");
    EXPECT_EQ(events[0].field("self"), form);
  }
  // `test` without paths writes its totals and ends with status 0.
  ::testing::internal::CaptureStdout();
  // An explicit color setting keeps the totals free of escape sequences and independent of COLOR,
  // which this test does not set.
  auto test = testing::parse_words({"test", "--color", "never"});
  ASSERT_TRUE(test.command);
  auto tested = std::move(*test.command).run();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Totals: passed: 0, errors: 0, failures: 0\n");
  ASSERT_TRUE(tested);
  // A successful run carries the exit status of the process; with no files there is nothing to
  // fail, so it is 0.
  EXPECT_EQ(*tested, 0);
}

}  // namespace
}  // namespace quendle::cli
