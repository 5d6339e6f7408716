/*
 * Compares whole help texts character by character, so any change to spacing, wrapping or order
 * shows up here. One sample command is rendered in the short and the full form, a second covers
 * subcommands and version, and a table covers how display_arg writes single arguments.
 */
#include "cli_args/help.hpp"

#include <gtest/gtest.h>

namespace cli_args {
namespace {

// Gives choice_value a type of its own to map to. The tests render help without parsing, so the
// values themselves are not looked at.
enum class Level { Low, High };

// Each argument brings out a different part of the layout: described choices, an environment value
// with a default, a required positional, a separate long help, a text long enough to wrap, and a
// default alone. It is built anew on each call, so the tests share no state.
Command sample() {
  Command c{.name = "show", .about = "Shows things"};
  // Designated initializers have to follow the order in which Arg declares its members, so new
  // fields must be put in at the right place. The positional is declared between options on
  // purpose of order: help moves it to its own section, while options keep their declaration
  // order.
  c.arg(Arg{.id = "level",
            .long_name = "level",
            .short_name = 'l',
            .value_name = "LEVEL",
            .arity = Arity::ZeroOrOne,
            .parser = choice_value<Level>({{"low", Level::Low, "Only a little"}, {"high", Level::High, "A lot"}}),
            .help = "How much to show"})
      .arg(Arg{.id = "color",
               .long_name = "color",
               .short_name = 'c',
               .value_name = "COLOR",
               .default_text = "auto",
               .env = EnvFallback{"COLOR", "never"},
               .parser = choice_value<int>({{"auto", 0}, {"never", 1}}),
               .help = "Controls coloring"})
      .arg(Arg{.id = "file", .value_name = "file", .required = true, .parser = path_value(), .help = "File to show"})
      .arg(Arg{.id = "config",
               .long_name = "config",
               .value_name = "PATH",
               .parser = path_value(),
               .help = "Configuration file",
               .long_help = "Configuration file.\n\nSee the manual for its format."})
      .arg(Arg{.id = "long",
               .long_name = "a-rather-long-option-name",
               .arity = Arity::Flag,
               .help = "An option whose help text is long enough to be wrapped onto a second line of the short "
                       "help, aligned under the first"})
      .arg(Arg{.id = "wait",
               .long_name = "wait",
               .value_name = "TIME",
               .default_text = "1s",
               .parser = duration_value(),
               .help = "Time to wait"});
  return c;
}

TEST(Help, ShortForm) {
  // The longest left part, "      --a-rather-long-option-name", is 33 characters wide. Two spaces
  // follow, so every help text in both sections starts after 35 characters, and continuation lines
  // are indented by the same amount. The note with possible values moves to the next line as a
  // whole. Descriptions of the choices are left out, and no version option is listed because the
  // sample has no version.
  EXPECT_EQ(help_text(sample(), "prog show", false),
            "Shows things\n"
            "\n"
            "Usage: prog show [OPTIONS] <file>\n"
            "\n"
            "Arguments:\n"
            "  <file>                           File to show\n"
            "\n"
            "Options:\n"
            "  -l, --level [<LEVEL>]            How much to show [possible values: low, high]\n"
            "  -c, --color <COLOR>              Controls coloring [env: COLOR=never] [default: auto]\n"
            "                                   [possible values: auto, never]\n"
            "      --config <PATH>              Configuration file\n"
            "      --a-rather-long-option-name  An option whose help text is long enough to be wrapped onto a\n"
            "                                   second line of the short help, aligned under the first\n"
            "      --wait <TIME>                Time to wait [default: 1s]\n"
            "  -h, --help                       Print help (see more with '--help')\n");
}

TEST(Help, FullForm) {
  // Texts stand below their argument, indented by ten spaces, with blank lines between entries.
  // Choices with descriptions become a list, as for level, while those without stay in one
  // bracket, as for color. The config option shows its long help here instead of the short one.
  EXPECT_EQ(help_text(sample(), "prog show", true),
            "Shows things\n"
            "\n"
            "Usage: prog show [OPTIONS] <file>\n"
            "\n"
            "Arguments:\n"
            "  <file>\n"
            "          File to show\n"
            "\n"
            "Options:\n"
            "  -l, --level [<LEVEL>]\n"
            "          How much to show\n"
            "\n"
            "          Possible values:\n"
            "          - low: Only a little\n"
            "          - high: A lot\n"
            "\n"
            "  -c, --color <COLOR>\n"
            "          Controls coloring\n"
            "\n"
            "          [env: COLOR=never]\n"
            "          [default: auto]\n"
            "          [possible values: auto, never]\n"
            "\n"
            "      --config <PATH>\n"
            "          Configuration file.\n"
            "\n"
            "          See the manual for its format.\n"
            "\n"
            "      --a-rather-long-option-name\n"
            "          An option whose help text is long enough to be wrapped onto a second line of the short\n"
            "          help, aligned under the first\n"
            "\n"
            "      --wait <TIME>\n"
            "          Time to wait\n"
            "\n"
            "          [default: 1s]\n"
            "\n"
            "  -h, --help\n"
            "          Print help (see a summary with '-h')\n");
}

TEST(Help, CommandsAndUsage) {
  // Has a version, so the -V row appears, unlike in the sample.
  Command prog{.name = "prog", .version = "1.0", .about = "A program", .subcommand_required = true};
  prog.subcommand(Command{.name = "one", .about = "The first"})
      .subcommand(Command{.name = "second", .about = "The other"});
  // The help row is added after the declared subcommands without being declared. The name column
  // fits the longest name: "second" has 6 characters and two spaces follow. No hint about a longer
  // help stands beside -h this time.
  EXPECT_EQ(help_text(prog, "prog", false),
            "A program\n"
            "\n"
            "Usage: prog <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  one     The first\n"
            "  second  The other\n"
            "  help    Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -h, --help     Print help\n"
            "  -V, --version  Print version\n");
  struct Case {
    Arg arg;
    std::string shown;
  };
  // Angle brackets mark a required positional and square ones an optional one, with "..." added
  // when it repeats. An option is shown by its long name if it has one, otherwise by its short
  // name. A value that may be left out gets both kinds of brackets, as in "--at [<X>]". The
  // parser's error messages use the same forms.
  for (const auto& c : {
           Case{Arg{.id = "a", .value_name = "A", .required = true}, "<A>"},
           Case{Arg{.id = "a", .value_name = "A"}, "[A]"},
           Case{Arg{.id = "a", .value_name = "A", .arity = Arity::Repeated}, "[A]..."},
           Case{Arg{.id = "a", .value_name = "A", .arity = Arity::Repeated, .required = true}, "<A>..."},
           Case{Arg{.id = "a", .long_name = "all", .arity = Arity::Flag}, "--all"},
           Case{Arg{.id = "a", .short_name = 'a', .arity = Arity::Flag}, "-a"},
           Case{Arg{.id = "a", .long_name = "at", .short_name = 'a', .value_name = "X"}, "--at <X>"},
           Case{Arg{.id = "a", .long_name = "at", .value_name = "X", .arity = Arity::ZeroOrOne}, "--at [<X>]"},
       }) {
    EXPECT_EQ(display_arg(c.arg), c.shown);
  }
}

}  // namespace
}  // namespace cli_args
