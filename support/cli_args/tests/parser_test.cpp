/*
 * Checks the command-line parser by feeding it lists of words and comparing one line of text and
 * an exit status. A helper builds a small command tree, parses the words and flattens the result,
 * so matches and errors are compared the same way. The order in which options are declared in that
 * tree fixes the order of words in the expected texts, so moving a declaration changes many rows.
 * The later tests on help, rendering and typed reading call the parser directly, because they look
 * at parts of the error or the matches that the flattened text leaves out.
 */
#include "cli_args/parser.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include "cli_args/help.hpp"

namespace cli_args {
namespace {

enum class Mode { Fast, Slow };

// prog [-h] [-V] <COMMAND>; run: the token rules; pick: positionals; env: an environment fallback.
Command definition(std::optional<std::string> mode_env = std::nullopt) {
  // No version is set here, which is why `run --version` and `run -V` are expected to fail as
  // unexpected arguments while the top command accepts both.
  Command run{.name = "run", .about = "Runs"};
  // Declaration order shows in the expected texts: verbose, quiet and out print before width,
  // everything else after it. The option quiet has no long name, so its errors must name it `-q`.
  // The conflict is declared on plain only, yet the tests expect it to hold whichever of the two
  // options is typed first.
  run.arg(Arg{.id = "verbose", .long_name = "verbose", .short_name = 'v', .arity = Arity::Flag, .help = "More"})
      .arg(Arg{.id = "quiet", .short_name = 'q', .arity = Arity::Flag, .help = "Less"})
      .arg(Arg{.id = "out", .long_name = "out", .short_name = 'o', .value_name = "OUT", .parser = path_value()})
      .arg(Arg{.id = "width",
               .long_name = "width",
               .value_name = "WIDTH",
               .default_text = "720",
               .parser = positive_u64_value()})
      .arg(Arg{.id = "mode",
               .long_name = "mode",
               .short_name = 'm',
               .value_name = "MODE",
               .arity = Arity::ZeroOrOne,
               .parser = choice_value<Mode>({{"fast", Mode::Fast}, {"slow", Mode::Slow}})})
      .arg(Arg{.id = "tag",
               .long_name = "tag",
               .value_name = "TAG",
               .arity = Arity::Repeated,
               .delimiter = ':',
               .parser = path_value()})
      .arg(Arg{.id = "name", .long_name = "name", .value_name = "NAME", .parser = text_value()})
      .arg(Arg{.id = "plain", .long_name = "plain", .arity = Arity::Flag, .conflicts = {"width", "mode"}})
      .arg(Arg{.id = "after", .long_name = "after", .value_name = "T", .parser = duration_value(), .needs = {"mode"}})
      .arg(Arg{.id = "rest", .value_name = "REST", .arity = Arity::Repeated, .parser = text_value()});
  Command pick{.name = "pick", .about = "Picks"};
  // One required and one optional positional, so errors show `<FIRST>` in angle and `[second]` in
  // square brackets. The lower-case value name shows that messages print it as declared.
  pick.arg(Arg{.id = "first", .value_name = "FIRST", .required = true, .parser = text_value()})
      .arg(Arg{.id = "second", .value_name = "second", .parser = path_value()});
  Command env{.name = "env"};
  // Takes exactly one value, unlike the option of the same id in `run`, so errors read `--mode
  // <MODE>` here and `--mode [<MODE>]` there. The fallback value is handed in by the caller, which
  // keeps the result independent of the real environment.
  env.arg(Arg{.id = "mode",
              .long_name = "mode",
              .short_name = 'm',
              .value_name = "MODE",
              .default_text = "slow",
              .env = EnvFallback{"MODE", std::move(mode_env)},
              .parser = choice_value<Mode>({{"fast", Mode::Fast}, {"slow", Mode::Slow}})});
  // With no words at all this command answers with its short help, but as a failure with status 2.
  Command prog{
      .name = "prog", .version = "1.2.3", .about = "A program", .subcommand_required = true, .help_when_empty = true};
  prog.subcommand(std::move(run)).subcommand(std::move(pick)).subcommand(std::move(env));
  return prog;
}

std::string source_mark(const ArgMatches& m, std::string_view id) {
  // The source is dereferenced without a check, so ask only for ids that the matches contain;
  // `describe` tests this first.
  switch (*m.source(id)) {
    case ValueSource::CommandLine: return "";
    case ValueSource::Env: return "(env)";
    case ValueSource::Default: return "(default)";
  }
  return "";
}

// The matches of a subcommand as "id=value" words, in the order of the table, values in order; an
// option present without a value as "id".
std::string describe(const Command& sub, const ArgMatches& m) {
  std::vector<std::string> out;
  // Walking the table, not the typed words, makes the text independent of the order of typing: `-m
  // --after=1.5s` prints mode before after because it is declared first.
  for (const Arg& a : sub.args) {
    if (!m.contains(a.id)) continue;
    std::vector<std::string> values;
    // Reading with the wrong type yields no value instead of failing, so the stored type can be
    // found by trying one type after another. Flags are the only bool values and are settled here.
    if (const auto* b = m.get_one<bool>(a.id)) {
      if (!*b) continue;  // flags not given: not shown
      out.push_back(a.id);
      continue;
    }
    // Quotes make an empty string visible: `--name=` prints `name=''`, which differs from an
    // option present without a value. A new value type in the table needs its own branch, or its
    // values would be missing from the text.
    if (auto v = m.get_many<std::string>(a.id)) {
      for (const auto& s : *v) values.push_back(fmt::format("'{}'", s));
    } else if (auto p = m.get_many<std::filesystem::path>(a.id)) {
      for (const auto& s : *p) values.push_back(fmt::format("'{}'", s.string()));
    } else if (auto n = m.get_many<std::uint64_t>(a.id)) {
      for (auto x : *n) values.push_back(std::to_string(x));
    } else if (auto mode = m.get_many<Mode>(a.id)) {
      for (auto x : *mode) values.push_back(x == Mode::Fast ? "fast" : "slow");
    } else if (auto d = m.get_many<Duration>(a.id)) {
      for (auto x : *d) values.push_back(debug_form(x));
    }
    // For an untyped width this joins `width`, `(default)` and `=720`. An option given without a
    // value leaves the list empty and prints no equals sign.
    out.push_back(a.id + source_mark(m, a.id) +
                  (values.empty() ? "" : "=" + fmt::format("{}", fmt::join(values, ","))));
  }
  return fmt::format("{}", fmt::join(out, " "));
}

struct Outcome {
  std::string text;  // the description of the matches, or the error's message
  int status = -1;   // -1: matches
};

Outcome run(const std::vector<std::string>& words, std::optional<std::string> mode_env = std::nullopt) {
  const Command prog = definition(std::move(mode_env));
  auto m = parse(prog, words);
  // Help and version requests take this path too, since the parser reports them as errors.
  if (!m) return {m.error().message(), m.error().exit_code()};
  const auto name = m->subcommand_name();
  if (!name) return {"no subcommand", -1};
  // The lookup is dereferenced directly because the name comes from parsing with this same command
  // tree.
  return {std::string(*name) + ": " + describe(*prog.find_subcommand(*name), *m->subcommand_matches()), -1};
}

struct Case {
  std::vector<std::string> words;
  std::string text;
  // Rows that expect matches leave this out; rows that expect a usage error give 2.
  int status = -1;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Names the words of the failing row, as the expectations below sit on the same lines for
    // every row. They don't stop the test, so the remaining rows still run.
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    const Outcome o = run(c.words);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.status, c.status);
  }
}

// Width is the one option of `run` with a default, so this word appears in every successful `run`
// row that doesn't type `--width`.
const std::string BASE = "width(default)=720";

// An attached value starts after the first equals sign, so `--out=a=b` gives `a=b`. In a cluster,
// the first option that takes a value claims the rest: `-vox` is `-v` plus `-o` with `x`. A lone
// dash is an ordinary word, while `--` is dropped and turns all later words into positionals.
TEST(Parse, ValueSpellings) {
  check({
      {{"run", "--out=x"}, "run: out='x' " + BASE},
      {{"run", "--out", "x"}, "run: out='x' " + BASE},
      {{"run", "-o", "x"}, "run: out='x' " + BASE},
      {{"run", "-ox"}, "run: out='x' " + BASE},
      {{"run", "-o=x"}, "run: out='x' " + BASE},
      {{"run", "--out=a=b"}, "run: out='a=b' " + BASE},
      {{"run", "--out", "-"}, "run: out='-' " + BASE},
      {{"run", "--name="}, "run: " + BASE + " name=''"},
      {{"run", "--name=-v"}, "run: " + BASE + " name='-v'"},
      {{"run", "-vq"}, "run: verbose quiet " + BASE},
      {{"run", "-vox"}, "run: verbose out='x' " + BASE},
      {{"run", "-vo", "x"}, "run: verbose out='x' " + BASE},
      {{"run", "--width", "+5"}, "run: width=5"},
      {{"run", "a", "-v", "b"}, "run: verbose " + BASE + " rest='a','b'"},
      {{"run", "--", "-v", "--out", "-"}, "run: " + BASE + " rest='-v','--out','-'"},
      {{"run", "-", "--"}, "run: " + BASE + " rest='-'"},
  });
}

// A separate word that starts with a dash, other than `-` itself, isn't consumed as a value, so
// `--width -5` lacks one. Attached with an equals sign, the same `-5` reaches the value parser and
// fails there with a different message. An empty path counts as no value at all, whereas the text
// option accepts an empty one.
TEST(Parse, DashWordsAreNeverValues) {
  check({
      {{"run", "--width", "-5"}, "a value is required for '--width <WIDTH>' but none was supplied", 2},
      {{"run", "--width=-5"}, "invalid value '-5' for '--width <WIDTH>': invalid digit found in string", 2},
      {{"run", "--out", "--"}, "a value is required for '--out <OUT>' but none was supplied", 2},
      {{"run", "-o"}, "a value is required for '--out <OUT>' but none was supplied", 2},
      {{"run", "--out"}, "a value is required for '--out <OUT>' but none was supplied", 2},
      {{"run", "--out="}, "a value is required for '--out <OUT>' but none was supplied", 2},
      {{"run", "-o="}, "a value is required for '--out <OUT>' but none was supplied", 2},
  });
}

// An option with an optional value takes the next word unless that starts an option, even if the
// word would suit a positional: `-m input` fails as a bad mode, while `input -m` works. A lone
// dash is taken as a value too. Choices are matched with regard to case.
TEST(Parse, OptionalValues) {
  check({
      {{"run", "--mode"}, "run: " + BASE + " mode"},
      {{"run", "-m"}, "run: " + BASE + " mode"},
      {{"run", "--mode", "fast"}, "run: " + BASE + " mode=fast"},
      {{"run", "-mslow"}, "run: " + BASE + " mode=slow"},
      {{"run", "--mode", "-v"}, "run: verbose " + BASE + " mode"},
      {{"run", "--mode", "-"}, "invalid value '-' for '--mode [<MODE>]'\n  [possible values: fast, slow]", 2},
      {{"run", "-m", "input"}, "invalid value 'input' for '--mode [<MODE>]'\n  [possible values: fast, slow]", 2},
      {{"run", "input", "-m"}, "run: " + BASE + " mode rest='input'"},
      {{"run", "--mode="}, "invalid value '' for '--mode [<MODE>]'\n  [possible values: fast, slow]", 2},
      {{"run", "--mode", "Fast"}, "invalid value 'Fast' for '--mode [<MODE>]'\n  [possible values: fast, slow]", 2},
  });
}

// Values from all occurrences join one list in typing order. The delimiter is applied before the
// value parser, so `a:` becomes `a` and an empty piece, and that empty path is refused as missing.
TEST(Parse, RepeatedAndSplitValues) {
  check({
      {{"run", "--tag", "a:b", "--tag=c", "--tag", "d"}, "run: " + BASE + " tag='a','b','c','d'"},
      {{"run", "--tag", "a:"}, "a value is required for '--tag <TAG>' but none was supplied", 2},
      {{"run", "--tag", "::"}, "a value is required for '--tag <TAG>' but none was supplied", 2},
      {{"run", "--tag="}, "a value is required for '--tag <TAG>' but none was supplied", 2},
  });
}

// Short and long spellings count as the same option, also inside one cluster, and the message
// prefers the long name. An occurrence without a value counts as well, as `-m -m` shows.
TEST(Parse, EachOptionAtMostOnce) {
  check({
      {{"run", "-v", "-v"}, "the argument '--verbose' cannot be used multiple times", 2},
      {{"run", "-vv"}, "the argument '--verbose' cannot be used multiple times", 2},
      {{"run", "--verbose", "-v"}, "the argument '--verbose' cannot be used multiple times", 2},
      {{"run", "-q", "-q"}, "the argument '-q' cannot be used multiple times", 2},
      {{"run", "--width", "1", "--width=2"}, "the argument '--width <WIDTH>' cannot be used multiple times", 2},
      {{"run", "-m", "-m"}, "the argument '--mode [<MODE>]' cannot be used multiple times", 2},
  });
}

// For a cluster the message names just the unknown letter, `-x` for `-vx`, and a letter of several
// UTF-8 bytes stays whole. A byte that isn't valid UTF-8 is shown as U+FFFD, the bytes EF BF BD.
// For a flag, even an empty attached value is one too many. After `--` a word no longer selects a
// subcommand.
TEST(Parse, UnknownAndUnexpected) {
  check({
      {{"run", "--bogus"}, "unexpected argument '--bogus' found", 2},
      {{"run", "--bogus=1"}, "unexpected argument '--bogus' found", 2},
      {{"run", "-x"}, "unexpected argument '-x' found", 2},
      {{"run", "-vx"}, "unexpected argument '-x' found", 2},
      {{"run", "-5"}, "unexpected argument '-5' found", 2},
      {{"run", "-\xc3\xa9"}, "unexpected argument '-\xc3\xa9' found", 2},
      {{"run", "--w\xffx"}, "unexpected argument '--w\xef\xbf\xbdx' found", 2},
      {{"run", "--version"}, "unexpected argument '--version' found", 2},
      {{"run", "-V"}, "unexpected argument '-V' found", 2},
      {{"run", "--verbose=1"}, "unexpected value '1' for '--verbose' found; no more were expected", 2},
      {{"run", "--verbose="}, "unexpected value '' for '--verbose' found; no more were expected", 2},
      {{"run", "-v=1"}, "unexpected value '1' for '--verbose' found; no more were expected", 2},
      {{"pick", "a", "b", "c"}, "unexpected argument 'c' found", 2},
      {{"bogus"}, "unrecognized subcommand 'bogus'", 2},
      {{"--bogus"}, "unexpected argument '--bogus' found", 2},
      {{"--", "run"}, "unexpected argument 'run' found", 2},
      {{"--help=x"}, "unexpected value 'x' for '--help' found; no more were expected", 2},
  });
}

// The default width doesn't clash with `--plain`, but a typed one does, and the message names the
// later of the two options first. A bare `-m` satisfies the need for a mode, before or after
// `--after`. In the last row the mode is missing as well, yet the bad duration is what gets
// reported, so values are checked before relations.
TEST(Parse, RelationsCountOnlyWhatTheUserTyped) {
  check({
      {{"run", "--plain"}, "run: " + BASE + " plain"},
      {{"run", "--plain", "--width", "3"}, "the argument '--width <WIDTH>' cannot be used with '--plain'", 2},
      {{"run", "--width", "3", "--plain"}, "the argument '--plain' cannot be used with '--width <WIDTH>'", 2},
      {{"run", "--mode", "--plain"}, "the argument '--plain' cannot be used with '--mode [<MODE>]'", 2},
      {{"run", "--after", "1s"}, "the argument '--after <T>' requires '--mode [<MODE>]'", 2},
      {{"run", "--after", "1s", "-m"}, "run: " + BASE + " mode after=1s"},
      {{"run", "-m", "--after=1.5s"}, "run: " + BASE + " mode after=1.5s"},
      {{"run", "--after", "5"}, "invalid value '5' for '--after <T>': time unit needed, for example 5sec or 5ms", 2},
  });
}

// An empty word still fills a position, so `pick a` with an empty second word fails on its value
// instead of being ignored. Text must be valid UTF-8: FF can't occur in it, and C3 needs a
// continuation byte, which 28 isn't.
TEST(Parse, Positionals) {
  check({
      {{"pick", "a"}, "pick: first='a'"},
      {{"pick", "a", "b"}, "pick: first='a' second='b'"},
      {{"pick", "-"}, "pick: first='-'"},
      {{"pick", "--", "-a"}, "pick: first='-a'"},
      {{"pick"}, "the following required arguments were not provided:\n  <FIRST>", 2},
      {{"pick", "a", ""}, "a value is required for '[second]' but none was supplied", 2},
      {{"pick", "\xff"}, "invalid UTF-8 was detected in the value of '<FIRST>'", 2},
      {{"run", "--name", "\xc3\x28"}, "invalid UTF-8 was detected in the value of '--name <NAME>'", 2},
  });
}

// A typed value wins over the environment, which wins over the default. A losing environment value
// isn't even checked: `FAST` is refused alone but does no harm next to `--mode=fast`. Set but
// empty is not the same as unset, as the empty text goes to the value parser and fails.
TEST(Parse, EnvironmentFallback) {
  struct EnvCase {
    std::vector<std::string> words;
    std::optional<std::string> env;
    std::string text;
    int status = -1;
  };
  // Each row names its type because the element type of a braced list in a range-based for can't
  // be deduced from bare braces.
  for (const auto& c : {
           EnvCase{{"env"}, std::nullopt, "env: mode(default)=slow"},
           EnvCase{{"env"}, "fast", "env: mode(env)=fast"},
           EnvCase{{"env", "-m", "slow"}, "fast", "env: mode=slow"},
           EnvCase{{"env"}, "FAST", "invalid value 'FAST' for '--mode <MODE>'\n  [possible values: fast, slow]", 2},
           EnvCase{{"env", "--mode=fast"}, "FAST", "env: mode=fast"},
           EnvCase{{"env"}, "", "invalid value '' for '--mode <MODE>'\n  [possible values: fast, slow]", 2},
       }) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    const Outcome o = run(c.words, c.env);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.status, c.status);
  }
  ::setenv("CLI_ARGS_TEST_VAR", "x", 1);
  // This part reads the real process environment, and the variable is removed again so that it
  // doesn't leak into other tests in this process.
  EXPECT_EQ(EnvFallback::read("CLI_ARGS_TEST_VAR").value, "x");
  ::setenv("CLI_ARGS_TEST_VAR", "", 1);
  // An empty variable must come back as an empty string; only an unset one gives no value.
  EXPECT_EQ(EnvFallback::read("CLI_ARGS_TEST_VAR").value, "");
  ::unsetenv("CLI_ARGS_TEST_VAR");
  EXPECT_EQ(EnvFallback::read("CLI_ARGS_TEST_VAR").value, std::nullopt);
}

TEST(Parse, HelpAndVersion) {
  const Command prog = definition();
  struct HelpCase {
    std::vector<std::string> words;
    Error::Kind kind;
    std::string text;
  };
  // The expected help comes from the same function the parser should use, so the rows check which
  // command and which length is shown, not the wording.
  const std::string run_short = help_text(*prog.find_subcommand("run"), "prog run", false);
  const std::string run_full = help_text(*prog.find_subcommand("run"), "prog run", true);
  const std::string top_short = help_text(prog, "prog", false);
  const std::string top_full = help_text(prog, "prog", true);
  using K = Error::Kind;
  // Words are handled from left to right and the first decisive one wins: `--bogus --help` is an
  // error, `--help --bogus` shows help. `-h` gives the short form, `--help` and the `help` command
  // the full one.
  for (const auto& c : {
           HelpCase{{}, K::DisplayHelpOnEmpty, top_short},
           HelpCase{{"-h"}, K::DisplayHelp, top_short},
           HelpCase{{"--help"}, K::DisplayHelp, top_full},
           HelpCase{{"help"}, K::DisplayHelp, top_full},
           HelpCase{{"-V"}, K::DisplayVersion, "prog 1.2.3\n"},
           HelpCase{{"--version"}, K::DisplayVersion, "prog 1.2.3\n"},
           HelpCase{{"run", "-h"}, K::DisplayHelp, run_short},
           HelpCase{{"run", "-vh"}, K::DisplayHelp, run_short},
           HelpCase{{"run", "--help"}, K::DisplayHelp, run_full},
           HelpCase{{"run", "--bogus", "--help"}, K::UnknownArgument, "unexpected argument '--bogus' found"},
           HelpCase{{"run", "--help", "--bogus"}, K::DisplayHelp, run_full},
           HelpCase{{"help", "run"}, K::DisplayHelp, run_full},
           HelpCase{{"help", "bogus"}, K::InvalidSubcommand, "unrecognized subcommand 'bogus'"},
           HelpCase{{"help", "run", "x"}, K::InvalidSubcommand, "unrecognized subcommand 'x'"},
           HelpCase{{"help", "help"},
                    K::DisplayHelp,
                    "Print this message or the help of the given subcommand(s)\n\nUsage: prog help [COMMAND]...\n\n"
                    "Arguments:\n  [COMMAND]...\n\nOptions:\n  -h, --help\n          Print help\n"},
       }) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.words, " ")));
    auto m = parse(prog, c.words);
    // Stops the test here, because reading the error of a successful result would be undefined
    // behaviour.
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().kind(), c.kind);
    EXPECT_EQ(m.error().message(), c.text);
    // Help that was asked for succeeds on standard output. The help shown for an empty command
    // line is left out on purpose: it expects status 2 and standard error.
    const bool shown = c.kind == K::DisplayHelp || c.kind == K::DisplayVersion;
    EXPECT_EQ(m.error().exit_code(), shown ? 0 : 2);
    EXPECT_EQ(m.error().use_stderr(), !shown);
  }
}

TEST(Error, RenderedWithTheUsageOfTheCommandAtFault) {
  const Command prog = definition();
  auto m = parse(prog, std::vector<std::string>{"pick"});
  ASSERT_FALSE(m);
  // Rendering adds the prefix, the usage line of the subcommand that failed and the hint around
  // the bare message.
  EXPECT_EQ(m.error().render(),
            "error: the following required arguments were not provided:\n  <FIRST>\n\n"
            "Usage: prog pick <FIRST> [second]\n\nFor more information, try '--help'.\n");
  auto ok = parse(prog, std::vector<std::string>{"run"});
  ASSERT_TRUE(ok);
  // Matches can also produce an error after a successful parse, for a check the caller makes
  // itself, and it renders with the usage of `run`.
  EXPECT_EQ(ok->subcommand_matches()->error(Error::Kind::MissingRequiredArgument, "guard").render(),
            "error: guard\n\nUsage: prog run [OPTIONS] [REST]...\n\nFor more information, try '--help'.\n");
  // Text that was requested renders unchanged, without prefix, usage or hint.
  const Error shown(Error::Kind::DisplayVersion, "prog 1.2.3\n");
  EXPECT_EQ(shown.render(), "prog 1.2.3\n");
}

TEST(ArgMatches, WrongTypeReadsAsNoValue) {
  const Command prog = definition();
  auto m = parse(prog, std::vector<std::string>{"run", "--width", "3"});
  ASSERT_TRUE(m);
  // Refers into `m`, which has to stay alive while this is used.
  const ArgMatches& run = *m->subcommand_matches();
  // Width is stored as an unsigned 64-bit number, so asking for text finds nothing although a
  // value is there. `describe` depends on this when it tries types in turn.
  EXPECT_EQ(run.get_one<std::string>("width"), nullptr);
  EXPECT_EQ(run.get_many<std::string>("width"), std::nullopt);
  ASSERT_NE(run.get_one<std::uint64_t>("width"), nullptr);
  EXPECT_EQ(run.value_count("width"), 1u);
  EXPECT_FALSE(run.contains("out"));
  // An option that wasn't given answers just like a wrong type, so only `contains` tells the two
  // apart.
  EXPECT_EQ(run.get_many<std::string>("out"), std::nullopt);
}

}  // namespace
}  // namespace cli_args
