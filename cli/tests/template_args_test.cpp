/*
 * Feeds word lists to the program's parser and checks the rendering options that come out, or the
 * usage error that comes back. template_of puts a subcommand in front of the words and takes the
 * options out of the parsed command; form_of flattens that result to one string, so a table of
 * cases compares good and bad command lines in the same way. The tests cover defaults, the field
 * an option lands in, accepted spellings, errors, and the options that may stand beside a
 * configuration file. They share no state, as a case parses its own words afresh.
 */
#include "template_args.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quendle::cli {
namespace {

using testing::outcome;
using Positive = svg::NonZero<std::uint64_t>;
using svg::LineNumberingScope;

// The rendering options of `exec` (or of `capture` with a command word), or the usage error.
std::expected<TemplateArgs, std::string> template_of(std::vector<std::string> words, bool capture = false) {
  // capture is given a command word, so an empty list of options still parses; exec needs no input
  // to parse. The words under test then follow the subcommand.
  const std::vector<std::string> head =
      capture ? std::vector<std::string>{"capture", "cmd"} : std::vector<std::string>{"exec"};
  words.insert(words.begin(), head.begin(), head.end());
  auto parsed = testing::parse_words(words);
  // outcome parses the same words a second time and cuts the rendered text down to the message:
  // the leading "error: " goes, and so does the usage section at the end.
  if (!parsed.command) return std::unexpected(outcome(words));
  // std::get throws if the variant holds another alternative, so words parsed as the wrong
  // subcommand end the test instead of yielding the wrong options.
  if (capture) return std::get<Capture>(parsed.command->value).template_args;
  return std::get<Exec>(parsed.command->value).template_args;
}

// Goes through exec, as the capture flag keeps its default. Where a case should parse but does
// not, the failed comparison shows the usage error in place of a debug form.
std::string form_of(const std::vector<std::string>& words) {
  auto args = template_of(words);
  return args ? debug_form(*args) : args.error();
}

// The defaults are pinned in three ways: the debug form of a parsed empty line, equality with a
// default-constructed TemplateArgs, and the texts registered with the parser. A changed default
// has to be changed in all three.
TEST(TemplateArgs, DefaultsComeFromTheRenderingOptions) {
  for (bool capture : {false, true}) {
    auto args = template_of({}, capture);
    ASSERT_TRUE(args) << args.error();
    // Options that depend on another still have their defaults here: scroll is None, yet
    // scroll_interval is 4s and scroll_len is 52 pixels.
    EXPECT_EQ(debug_form(*args),
              "TemplateArgs { config_path: None, palette: Vantrel, line_numbers: None, continued_mark: None, "
              "window_title: None, additional_styles: None, font_family: None, embed_font: [], line_height: None, "
              "advance_width: None, width: 720, scroll: None, scroll_interval: 4s, scroll_len: Pixels(52.0), "
              "scroll_elision_threshold: 0.25, dim_opacity: 0.7, blink_interval: 1s, blink_opacity: 0.7, hard_wrap: "
              "80, hard_wrap_mark: \"\u00bb\", no_wrap: false, pure_svg: false, no_inputs: false, template_path: None, "
              "out: None }");
    // The parser fills the fields from its default texts, a default-constructed value from its
    // member initializers. The two must agree, because the Values test below builds its
    // expectations from TemplateArgs{}.
    EXPECT_EQ(*args, TemplateArgs{});
  }
  // A bare command that has had nothing but augment_args applied, so the default texts can be read
  // before any parsing. Arguments are looked up by field name, with underscores, not by the
  // spelling of the option.
  cli_args::Command command{.name = "exec"};
  TemplateArgs::augment_args(command);
  const auto text = [&command](std::string_view id) { return command.find_arg(id)->default_text.value_or("none"); };
  EXPECT_EQ(text("width"), "720");
  EXPECT_EQ(text("dim_opacity"), "0.7");
  EXPECT_EQ(text("scroll_interval"), "4s");
  // The text needs its unit: --scroll-len turns down a bare 52, as UsageErrors shows, and 52px is
  // what parses to Pixels(52.0).
  EXPECT_EQ(text("scroll_len"), "52px");
  EXPECT_EQ(text("scroll_elision_threshold"), "0.25");
  EXPECT_EQ(text("blink_interval"), "1s");
  EXPECT_EQ(text("blink_opacity"), "0.7");
  EXPECT_EQ(text("hard_wrap"), "80");
  EXPECT_EQ(text("palette"), "vantrel");
  EXPECT_EQ(text("hard_wrap_mark"), "\u00bb");
}

// Three command lines are needed because some options exclude one another: --config-path and most
// rendering options, --font and --embed-font, --tpl and --pure-svg, --hard-wrap and --no-wrap.
// Comparing the whole debug form also shows that no other field moved.
TEST(TemplateArgs, EveryOptionReachesItsField) {
  // --embed-font gathers paths from both of its uses and splits the first at the colon, which
  // gives three entries in the order typed. The empty --hard-wrap-mark is a value in its own right
  // and replaces the default mark.
  EXPECT_EQ(form_of({"--config-path", "c.toml", "--embed-font", "a.ttf:b.ttf", "--embed-font=c.ttf", "--hard-wrap-mark",
                     "", "--pure-svg", "--no-inputs", "-o", "out.svg"}),
            "TemplateArgs { config_path: Some(\"c.toml\"), palette: Vantrel, line_numbers: None, continued_mark: None, "
            "window_title: None, additional_styles: None, font_family: None, embed_font: [\"a.ttf\", \"b.ttf\", "
            "\"c.ttf\"], line_height: None, advance_width: None, width: 720, scroll: None, scroll_interval: 4s, "
            "scroll_len: Pixels(52.0), scroll_elision_threshold: 0.25, dim_opacity: 0.7, blink_interval: 1s, "
            "blink_opacity: 0.7, hard_wrap: 80, hard_wrap_mark: \"\", no_wrap: false, pure_svg: true, no_inputs: true, "
            "template_path: None, out: Some(\"out.svg\") }");
  // Some options are here to satisfy others: -n for --continued-mark, --pure-svg for
  // --advance-width, --scroll for the three scroll settings. Options whose value may be left out
  // print as Some(Some(...)), the outer level saying that the option was given and the inner one
  // that it had a value. A bare 0.6 for --advance-width is read as ems.
  EXPECT_EQ(form_of({"-p",
                     "dracula",
                     "-n",
                     "each-output",
                     "--continued-mark",
                     "...",
                     "-w",
                     "Demo",
                     "--styles",
                     "@import x;",
                     "--font",
                     "Fira Code",
                     "--line-height",
                     "18px",
                     "--advance-width",
                     "0.6",
                     "--pure-svg",
                     "--width",
                     "900",
                     "--scroll",
                     "400",
                     "--scroll-interval",
                     "2.5s",
                     "--scroll-len",
                     "1.5em",
                     "--scroll-elision-threshold",
                     "0.1",
                     "--dim-opacity",
                     "0.5",
                     "--blink-interval",
                     "500ms",
                     "--blink-opacity",
                     "0",
                     "--hard-wrap",
                     "100",
                     "-o",
                     "-"}),
            "TemplateArgs { config_path: None, palette: Dracula, line_numbers: Some(Some(EachOutput)), continued_mark: "
            "Some(\"...\"), window_title: Some(Some(\"Demo\")), additional_styles: Some(\"@import x;\"), font_family: "
            "Some(\"Fira Code\"), embed_font: [], line_height: Some(Pixels(18.0)), advance_width: Some(Ems(0.6)), "
            "width: 900, scroll: Some(Some(400)), scroll_interval: 2.5s, scroll_len: Ems(1.5), "
            "scroll_elision_threshold: 0.1, dim_opacity: 0.5, blink_interval: 500ms, blink_opacity: 0.0, hard_wrap: "
            "100, hard_wrap_mark: \"\u00bb\", no_wrap: false, pure_svg: true, no_inputs: false, template_path: None, "
            "out: Some(\"-\") }");
  // These two could not join the line above, where --pure-svg rules out --tpl and --hard-wrap
  // rules out --no-wrap. A lone dash is kept as the template path, just as it was for -o.
  EXPECT_EQ(form_of({"--tpl", "-", "--no-wrap"}),
            "TemplateArgs { config_path: None, palette: Vantrel, line_numbers: None, continued_mark: None, "
            "window_title: None, additional_styles: None, font_family: None, embed_font: [], line_height: None, "
            "advance_width: None, width: 720, scroll: None, scroll_interval: 4s, scroll_len: Pixels(52.0), "
            "scroll_elision_threshold: 0.25, dim_opacity: 0.7, blink_interval: 1s, blink_opacity: 0.7, hard_wrap: "
            "80, hard_wrap_mark: \"\u00bb\", no_wrap: true, pure_svg: false, no_inputs: false, template_path: "
            "Some(\"-\"), out: None }");
}

// Accepted spellings, and the value that each one leads to.
TEST(TemplateArgs, Values) {
  // The words to parse and the edit that turns the default options into the expected ones. A case
  // names just the fields it means to change, so an option that disturbs another field fails too.
  struct Case {
    std::vector<std::string> words;
    std::function<void(TemplateArgs&)> change;
  };
  // For options with an optional value, emplace() fills the outer level and leaves the inner one
  // empty: "-w" asks for a window without a title, whereas "-w=" gives the title "". "+720" is the
  // default width with a sign, hence the empty edit. 18446744073709551615 is 2^64 - 1, the largest
  // 64-bit width; UsageErrors tries the number after it. A --line-height without a unit counts as
  // ems, and a space may stand before the unit. An opacity of 1.5 passes the parser, which sets no
  // upper limit at 1.
  for (const auto& c : std::vector<Case>{
           {{"-n"}, [](auto& a) { a.line_numbers.emplace(); }},
           {{"-n", "continuous-outputs"}, [](auto& a) { a.line_numbers = LineNumberingScope::ContinuousOutputs; }},
           {{"--line-numbers=continuous"}, [](auto& a) { a.line_numbers = LineNumberingScope::Continuous; }},
           {{"-n", "--no-wrap"}, [](auto& a) { a.line_numbers.emplace(), a.no_wrap = true; }},
           {{"-w"}, [](auto& a) { a.window_title.emplace(); }},
           {{"-w", "Demo"}, [](auto& a) { a.window_title = std::optional<std::string>("Demo"); }},
           {{"-w="}, [](auto& a) { a.window_title = std::optional<std::string>(""); }},
           {{"--scroll"}, [](auto& a) { a.scroll.emplace(); }},
           {{"--scroll=14"}, [](auto& a) { a.scroll = std::optional<Positive>(Positive(14)); }},
           {{"--tpl", "-"}, [](auto& a) { a.template_path = "-"; }},
           {{"--width", "+720"}, [](auto&) {}},
           {{"--width=18446744073709551615"}, [](auto& a) { a.width = *Positive::create(18446744073709551615u); }},
           {{"--embed-font", "a.ttf", "--embed-font", "b.ttf"},
            [](auto& a) {
              // A repeated --embed-font adds to the list, unlike --palette or --no-wrap, whose
              // repetition is an error.
              a.embed_font = {"a.ttf", "b.ttf"};
            }},
           {{"--embed-font", "a.ttf:b.ttf"},
            [](auto& a) {
              // One value with a colon gives the same list as two uses of the option.
              a.embed_font = {"a.ttf", "b.ttf"};
            }},
           {{"--embed-font=C:\\f.ttf"},
            [](auto& a) {
              // The colon separates paths even after a drive letter, so this value becomes two
              // entries.
              a.embed_font = {"C", "\\f.ttf"};
            }},
           {{"-n", "--continued-mark", ""}, [](auto& a) { a.line_numbers.emplace(), a.continued_mark = ""; }},
           {{"--continued-mark=", "-n"}, [](auto& a) { a.line_numbers.emplace(), a.continued_mark = ""; }},
           {{"--line-height", "1.2"}, [](auto& a) { a.line_height = CssLength::ems(1.2); }},
           {{"--line-height", "1.5 em"}, [](auto& a) { a.line_height = CssLength::ems(1.5); }},
           {{"--line-height=-3px"}, [](auto& a) { a.line_height = CssLength::pixels(-3); }},
           {{"--scroll", "--scroll-len", "18px"},
            [](auto& a) { a.scroll.emplace(), a.scroll_len = CssLength::pixels(18); }},
           {{"--dim-opacity", "1.5"}, [](auto& a) { a.dim_opacity = 1.5; }},
           {{"--blink-opacity=-0"}, [](auto& a) { a.blink_opacity = -0.0; }},
           {{"--blink-interval", "1min 30s"},
            [](auto& a) {
              // Parts with different units are added up: 60 + 30 = 90 seconds.
              a.blink_interval = {90, 0};
            }},
           {{"--blink-interval=0"},
            [](auto& a) {
              // Zero is accepted without a unit; any doubt about the unit matters for other
              // numbers, and "5" is an error.
              a.blink_interval = {0, 0};
            }},
           {{"--no-wrap"}, [](auto& a) { a.no_wrap = true; }},
           {{"-o", "\xff.svg"}, [](auto& a) { a.out = "\xff.svg"; }},
           {{"--styles", ""}, [](auto& a) { a.additional_styles = ""; }},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // Starts from the defaults, which the first test ties to what an empty command line gives.
    TemplateArgs expected;
    c.change(expected);
    // Both sides are text, so a line that is wrongly refused shows its usage error here.
    EXPECT_EQ(form_of(c.words), debug_form(expected));
  }
  // NaN is unequal to itself, so this value is checked with isnan and kept out of the table. It
  // passes the parser like any other float.
  auto nan = template_of({"--dim-opacity", "nan"});
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->dim_opacity));
}

// Messages are compared whole, in the shortened form that outcome makes: no "error: " in front and
// no usage section behind.
TEST(TemplateArgs, UsageErrors) {
  // The list of choices that ends the message for a bad scope. Matching is exact, so "Continuous"
  // with a capital letter is refused, and the empty value of "-n=" is too.
  const std::string scopes = "\n  [possible values: each-output, continuous-outputs, continuous]";
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // "--width=-5" hands -5 to the number parser, while in "--width", "-5" the second word is not
  // taken as the value and the option is left without one. 18446744073709551616 is 2^64, one more
  // than fits. A default does not count as given, so --scroll-interval still requires --scroll.
  // When two options clash, the later one is named first. A trailing colon leaves --embed-font
  // with an empty path, reported as a missing value. Text and numbers must be UTF-8, though Values
  // shows --out taking the byte 0xff.
  for (const auto& c : std::vector<Case>{
           {{"-n", "ls"}, "invalid value 'ls' for '--line-numbers [<SCOPE>]'" + scopes},
           {{"-n", "Continuous"}, "invalid value 'Continuous' for '--line-numbers [<SCOPE>]'" + scopes},
           {{"-n="}, "invalid value '' for '--line-numbers [<SCOPE>]'" + scopes},
           {{"-p", "Dracula"},
            "invalid value 'Dracula' for '--palette <PALETTE>'\n  [possible values: dracula, powershell, xterm, "
            "ubuntu, "
            "vantrel]"},
           {{"-p", "dr\xff"},
            "invalid value 'dr\xef\xbf\xbd' for '--palette <PALETTE>'\n  [possible values: dracula, powershell, xterm, "
            "ubuntu, vantrel]"},
           {{"--scroll", "0"}, "invalid value '0' for '--scroll [<HEIGHT>]': number would be zero for non-zero type"},
           {{"--width=-5"}, "invalid value '-5' for '--width <WIDTH>': invalid digit found in string"},
           {{"--width", "-5"}, "a value is required for '--width <WIDTH>' but none was supplied"},
           {{"--width", "0"}, "invalid value '0' for '--width <WIDTH>': number would be zero for non-zero type"},
           {{"--width", "18446744073709551616"},
            "invalid value '18446744073709551616' for '--width <WIDTH>': number too large to fit in target type"},
           {{"--hard-wrap="}, "invalid value '' for '--hard-wrap <CHARS>': cannot parse integer from empty string"},
           {{"-p", "dracula", "-p", "xterm"}, "the argument '--palette <PALETTE>' cannot be used multiple times"},
           {{"--no-wrap", "--no-wrap"}, "the argument '--no-wrap' cannot be used multiple times"},
           {{"-w", "-w"}, "the argument '--window [<TITLE>]' cannot be used multiple times"},
           {{"--embed-font", "a.ttf:"}, "a value is required for '--embed-font <PATH>' but none was supplied"},
           {{"--out", ""}, "a value is required for '--out <OUT>' but none was supplied"},
           {{"--tpl="}, "a value is required for '--tpl <TEMPLATE_PATH>' but none was supplied"},
           {{"--continued-mark", "x"}, "the argument '--continued-mark <MARK>' requires '--line-numbers [<SCOPE>]'"},
           {{"--advance-width", "8px"}, "the argument '--advance-width <CSS_LEN>' requires '--pure-svg'"},
           {{"--scroll-interval", "1s"}, "the argument '--scroll-interval <TIME>' requires '--scroll [<HEIGHT>]'"},
           {{"--scroll-len", "1em"}, "the argument '--scroll-len <CSS_LEN>' requires '--scroll [<HEIGHT>]'"},
           {{"--scroll-elision-threshold", "0"},
            "the argument '--scroll-elision-threshold <RATIO>' requires '--scroll [<HEIGHT>]'"},
           {{"--no-wrap", "--hard-wrap", "80"}, "the argument '--hard-wrap <CHARS>' cannot be used with '--no-wrap'"},
           {{"--hard-wrap-mark", "~", "--no-wrap"},
            "the argument '--no-wrap' cannot be used with '--hard-wrap-mark <MARK>'"},
           {{"--pure-svg", "--tpl", "t.hbs"}, "the argument '--tpl <TEMPLATE_PATH>' cannot be used with '--pure-svg'"},
           {{"--font", "x", "--embed-font", "a.ttf"},
            "the argument '--embed-font <PATH>' cannot be used with '--font <FONT>'"},
           {{"--scroll", "--scroll-len", "52"},
            "invalid value '52' for '--scroll-len <CSS_LEN>': expected value with 'px' or 'em' suffix"},
           {{"--line-height", "tall"},
            "invalid value 'tall' for '--line-height <CSS_LEN>': expected value with 'px' or 'em' suffix"},
           {{"--dim-opacity", "1,5"}, "invalid value '1,5' for '--dim-opacity <RATIO>': invalid float literal"},
           {{"--blink-opacity="},
            "invalid value '' for '--blink-opacity <RATIO>': cannot parse float from empty string"},
           {{"--blink-interval", "5"},
            "invalid value '5' for '--blink-interval <TIME>': time unit needed, for example 5sec or 5ms"},
           {{"--styles", "\xff"}, "invalid UTF-8 was detected in the value of '--styles <ADDITIONAL_STYLES>'"},
           {{"--hard-wrap-mark", "\xc3"}, "invalid UTF-8 was detected in the value of '--hard-wrap-mark <MARK>'"},
           {{"--width", "1\xff"}, "invalid UTF-8 was detected in the value of '--width <WIDTH>'"},
           {{"--bogus"}, "unexpected argument '--bogus' found"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(form_of(c.words), c.error);
  }
}

// A configuration file replaces most rendering options, so naming both is an error; the second
// half lists options that may still accompany it.
TEST(TemplateArgs, ConfigPathExcludesTheRenderingOptions) {
  // Option and placeholder together, as messages show them.
  const std::string config = "--config-path <CONFIG_PATH>";
  struct Option {
    std::vector<std::string> words;
    std::string shown;
  };
  // --advance-width stands here without the --pure-svg it requires, and the expected message is
  // still the clash with --config-path: the conflict is reported ahead of the missing requirement.
  for (const auto& o : std::vector<Option>{
           {{"--palette", "xterm"}, "--palette <PALETTE>"},
           {{"-n"}, "--line-numbers [<SCOPE>]"},
           {{"-w"}, "--window [<TITLE>]"},
           {{"--styles", "x"}, "--styles <ADDITIONAL_STYLES>"},
           {{"--font", "x"}, "--font <FONT>"},
           {{"--width", "10"}, "--width <WIDTH>"},
           {{"--scroll"}, "--scroll [<HEIGHT>]"},
           {{"--hard-wrap", "10"}, "--hard-wrap <CHARS>"},
           {{"--no-wrap"}, "--no-wrap"},
           {{"--line-height", "1.2"}, "--line-height <CSS_LEN>"},
           {{"--advance-width", "8px"}, "--advance-width <CSS_LEN>"},
           {{"--dim-opacity", "0.5"}, "--dim-opacity <RATIO>"},
           {{"--blink-interval", "1s"}, "--blink-interval <TIME>"},
           {{"--blink-opacity", "0.5"}, "--blink-opacity <RATIO>"},
       }) {
    SCOPED_TRACE(o.shown);
    // Both orders are tried because the message changes with them: the option typed later comes
    // first in it. With --config-path c.toml -n, the text begins with --line-numbers; with the
    // order turned round, it begins with --config-path.
    std::vector<std::string> after = {"--config-path", "c.toml"};
    after.insert(after.end(), o.words.begin(), o.words.end());
    EXPECT_EQ(form_of(after), "the argument '" + o.shown + "' cannot be used with '" + config + "'");
    std::vector<std::string> before = o.words;
    before.insert(before.end(), {"--config-path", "c.toml"});
    EXPECT_EQ(form_of(before), "the argument '" + config + "' cannot be used with '" + o.shown + "'");
  }
  // The last entry combines the others except --tpl, which cannot be used together with
  // --pure-svg.
  for (const auto& allowed : std::vector<std::vector<std::string>>{
           {"--embed-font", "a.ttf"},
           {"--hard-wrap-mark", "x"},
           {"--pure-svg"},
           {"--no-inputs"},
           {"--tpl", "t.hbs"},
           {"--out", "o.svg"},
           {"--embed-font", "a.ttf", "--hard-wrap-mark", "x", "--pure-svg", "--no-inputs", "--out", "o.svg"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(allowed));
    std::vector<std::string> words = {"--config-path", "c.toml"};
    words.insert(words.end(), allowed.begin(), allowed.end());
    auto args = template_of(words);
    ASSERT_TRUE(args) << args.error();
    // Shows that the path survives next to the allowed option; the fields of the allowed options
    // are checked by the tests above.
    EXPECT_EQ(args->config_path, std::filesystem::path("c.toml"));
  }
}

}  // namespace
}  // namespace quendle::cli
