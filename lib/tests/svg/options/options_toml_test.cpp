/*
 * Checks how a TOML document becomes a TemplateOptions, and which message and position come back
 * when it cannot. One table of cases drives two of the tests: the first deserializes each document
 * and compares the outcome, the second writes the same documents to disk and lets Python's tomllib
 * judge whether they are TOML. Both call cases() afresh, so they share no state, and the fixture
 * numbers follow the order of the table. The other tests send the named palettes out as TOML text
 * and back, and check the UTF-8 validation of raw text.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <test_kit/run_command.hpp>

#include "quendle/svg/options/options.hpp"
#include "quendle/svg/options/toml_text.hpp"
#include "styled_text/hex_color.hpp"

namespace {

using quendle::svg::ContinuedLineNumbers;
using quendle::svg::HardBreakAt;
using quendle::svg::LineNumberingOptions;
using quendle::svg::LineNumberingScope;
using quendle::svg::NonZero;
using quendle::svg::Palette;
using quendle::svg::ScrollOptions;
using quendle::svg::TemplateOptions;
using quendle::svg::WindowOptions;
using styled_text::Rgb;

// NaN is unequal even to itself, so a case that expects it can pass only because the options are
// compared through debug_form and not as doubles.
constexpr double QUIET_NAN = std::numeric_limits<double>::quiet_NaN();
// Used with both signs, since reading puts no bounds on floats: `-inf` and `inf` both arrive in
// the options as they stand.
constexpr double INF = std::numeric_limits<double>::infinity();

// Shorthand for the expected values. The result of create is dereferenced without a check, so n
// must not be 0.
NonZero<std::size_t> nz(std::size_t n) { return *NonZero<std::size_t>::create(n); }

// The document reads as the default options with `change` applied.
struct Reads {
  // Receives a freshly default-constructed TemplateOptions and sets just the fields the document
  // should alter. An empty body therefore states that the document reads as the plain defaults, as
  // for "blink = {}".
  std::function<void(TemplateOptions&)> change;
};

// The document fails with `message`, located at `line` and `column` (characters, 1-based).
struct Fails {
  std::string message;
  std::size_t line;
  // For a bad value this is where the value starts, not its key: in "width = 0" the 0 is character
  // 9. In the case with 日本語 the 0 of max_height is character 36, though it is byte 42, because
  // each of the three characters takes three bytes.
  std::size_t column;
  /// The document is not TOML at all (a syntax error, not a number beyond the reader's range).
  bool not_toml = false;
};

// One row of the table. Both table-driven tests read it, so a new row is checked by the options
// reader and by Python alike.
struct Case {
  // Labels failures in both tests. It may contain spaces because the fixture list puts it last on
  // its line.
  const char* name;
  // Passed to the reader and written to disk byte for byte, so a byte order mark or a CR LF in it
  // is part of the case. It has to be valid UTF-8, or the Python script would stop with an
  // uncaught decoding error.
  std::string document;
  // Exactly one outcome is expected, either the changed options or a located fault, and the
  // alternative held here decides which branch of the test runs.
  std::variant<Reads, Fails> expected;
};

// The eight lines of a colour table, every colour `value`.
std::string color_lines(const std::string& value) {
  std::string out;
  for (const char* name : {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"}) {
    // For "#000" the first line reads `black = "#000"`. The value is not escaped, so it must not
    // contain quotes or backslashes.
    out += fmt::format("{} = \"{}\"\n", name, value);
  }
  return out;
}

// Expected line numbering where the scope matters and the document either leaves `continued` out
// or sets it to inherit.
LineNumberingOptions numbering(LineNumberingScope scope) { return {scope, ContinuedLineNumbers::inherit()}; }

// Expected scrolling where a document gives max_height alone: the other fields keep the defaults
// of ScrollOptions.
ScrollOptions scroll_up_to(std::size_t max_height) {
  ScrollOptions scroll;
  // Goes through nz, so max_height must not be 0 here either.
  scroll.max_height = nz(max_height);
  return scroll;
}

// Equal channels, so grey(0) is the `#000` and grey(255) the `#fff` of the unknown-keys document.
Rgb grey(std::uint8_t v) { return {v, v, v}; }
// Repeats one colour over all eight entries, the counterpart of color_lines on the expected side.
quendle::svg::TermColors all(Rgb c) { return {c, c, c, c, c, c, c, c}; }

// The common tail of the messages for non-zero integers. It follows "invalid value" when an
// integer is 0 or negative, and "invalid type" when the value is of another kind, even a whole
// float such as `80.0`.
const std::string NONZERO = "expected a nonzero usize";

// Builds the whole table anew for each caller. Rows may be added anywhere, but fixture files are
// numbered by position, so an insertion shifts the numbers after it.
std::vector<Case> cases() {
  // Several rows hold two faults to pin which one wins. In "width = 0\nblink = 5" blink is
  // reported, as keys are taken in byte order and not file order. In hard_break_at, unlike the
  // other tables, unexpected keys are a fault, and they are found before `chars = 0` is looked at.
  // The colour "#ééé" has four characters but 1 + 3 * 2 = 7 bytes, so it passes the length check
  // and fails on its digits.
  return {
      // What a document gives.
      {"empty document", "", Reads{[](TemplateOptions&) {}}},
      {"every key",
       R"(width = 900
line_height = 1.5
advance_width = 0.6
dim_opacity = 0.5
additional_styles = ".x { fill: red; }"
font_family = "Fira Code"

[palette.colors]
black = "#101010"
red = "#FED"
green = "#a757ff"
yellow = "#000"
blue = "#111"
magenta = "#222"
cyan = "#333"
white = "#fff"

[palette.intense_colors]
black = "#000"
red = "#100"
green = "#200"
yellow = "#300"
blue = "#400"
magenta = "#500"
cyan = "#600"
white = "#700"

[blink]
interval = 2.5
opacity = 0

[window]
title = "Build «done»"

[scroll]
max_height = 400
min_scrollbar_height = 20
pixels_per_scroll = 30
interval = 3
elision_threshold = 0.5

[wrap.hard_break_at]
chars = 100
mark = "…"

[line_numbers]
scope = "each_output"
continued = { mark = "+" }
)",
       Reads{[](TemplateOptions& o) {
         // Each field in this case gets a value from the document, so a key that is silently
         // ignored shows up as a difference.
         o.width = 900;
         o.line_height = 1.5;
         o.advance_width = 0.6;
         o.dim_opacity = 0.5;
         o.additional_styles = ".x { fill: red; }";
         o.font_family = "Fira Code";
         // A three-digit colour doubles each digit, and capitals are accepted: `#FED` becomes ff,
         // ee, dd. The order is black, red, green, yellow, blue, magenta, cyan, white.
         o.palette.colors = {{0x10, 0x10, 0x10}, {0xff, 0xee, 0xdd}, {0xa7, 0x57, 0xff}, {0, 0, 0},
                             {0x11, 0x11, 0x11}, {0x22, 0x22, 0x22}, {0x33, 0x33, 0x33}, {0xff, 0xff, 0xff}};
         // The same doubling gives 0x11 for the 1 in `#100`, not 0x10 or 0x01.
         o.palette.intense_colors = {{0, 0, 0},    {0x11, 0, 0}, {0x22, 0, 0}, {0x33, 0, 0},
                                     {0x44, 0, 0}, {0x55, 0, 0}, {0x66, 0, 0}, {0x77, 0, 0}};
         // The document writes the opacity as the integer 0, which is read as the double 0.0.
         o.blink = {2.5, 0.0};
         o.window = WindowOptions{"Build «done»"};
         // In the order max_height, min_scrollbar_height, pixels_per_scroll, interval,
         // elision_threshold. The interval is again an integer in the document.
         o.scroll = ScrollOptions{400, 20, 30, 3.0, 0.5};
         o.wrap = HardBreakAt{100, "…"};
         // The inline table `{ mark = "+" }` selects the variant by its key and carries the mark
         // as its value.
         o.line_numbers = LineNumberingOptions{LineNumberingScope::EachOutput, ContinuedLineNumbers::with_mark("+")};
       }}},
      {"unknown keys are skipped at every level",
       R"(font_embedder = "fonts/mono.ttf"
Width = 5
nested = { a = [[1, 2], [{ b = "c" }]], when = 1979-05-27 }

[blink]
colour = 1

[scroll]
colour = "red"

[palette.colors]
orange = 5
)" + color_lines("#000") +
           "[palette.intense_colors]\n" + color_lines("#fff"),
       Reads{[](TemplateOptions& o) {
         // The [scroll] section holds nothing but an unknown key, yet its presence is enough to
         // switch scrolling on. `Width` with a capital is an unknown key as well, so the width
         // keeps its default.
         o.scroll = ScrollOptions{};
         // `orange = 5` is skipped without a look at its kind, although an integer would be
         // refused for a real colour.
         o.palette = Palette(all(grey(0)), all(grey(255)));
       }}},
      {"empty scroll section switches scrolling on", "[scroll]\n",
       Reads{[](TemplateOptions& o) { o.scroll = ScrollOptions{}; }}},
      {"empty scroll inline table", "scroll = {}", Reads{[](TemplateOptions& o) { o.scroll = ScrollOptions{}; }}},
      {"empty line_numbers table", "[line_numbers]",
       Reads{[](TemplateOptions& o) { o.line_numbers = LineNumberingOptions{}; }}},
      {"empty blink table", "blink = {}", Reads{[](TemplateOptions&) {}}},
      {"empty window title", "[window]\ntitle = \"\"", Reads{[](TemplateOptions& o) { o.window = WindowOptions{""}; }}},
      {"hard_break_at table with one key", "wrap = { hard_break_at = { chars = 120 } }", Reads{[](TemplateOptions& o) {
         // A table that gives only chars takes the mark "»" by default.
         o.wrap = HardBreakAt{120, "»"};
       }}},
      {"empty hard_break_at section", "[wrap.hard_break_at]", Reads{[](TemplateOptions&) {}}},
      {"scope and continued by name", "line_numbers = { scope = \"continuous_outputs\", continued = \"inherit\" }",
       Reads{[](TemplateOptions& o) { o.line_numbers = numbering(LineNumberingScope::ContinuousOutputs); }}},
      {"unit variants over an empty table and an empty array",
       "line_numbers = { scope = { each_output = {} }, continued = { inherit = [] } }",
       Reads{[](TemplateOptions& o) { o.line_numbers = numbering(LineNumberingScope::EachOutput); }}},
      {"scope continuous over an empty array", "line_numbers = { scope = { continuous = [] } }",
       Reads{[](TemplateOptions& o) { o.line_numbers = LineNumberingOptions{}; }}},
      {"empty mark", "line_numbers = { continued = { mark = \"\" } }", Reads{[](TemplateOptions& o) {
         // An empty mark is kept as a mark of no characters and is not turned into inherit. The
         // scope is not given and stays Continuous.
         o.line_numbers = LineNumberingOptions{LineNumberingScope::Continuous, ContinuedLineNumbers::with_mark("")};
       }}},
      {"positional forms",
       "blink = [0.5]\nscroll = [500]\nwindow = [\"T\", 1, true]\nline_numbers = [\"each_output\"]\n"
       "wrap = { hard_break_at = [120] }",
       Reads{[](TemplateOptions& o) {
         // Array elements fill the fields in order, so the single 0.5 is the interval, and the
         // opacity falls back to 0.7.
         o.blink = {0.5, 0.7};
         // The first position of a scroll array is max_height.
         o.scroll = scroll_up_to(500);
         // The title takes the first element, and the surplus `1` and `true` cause no fault even
         // though they are not strings.
         o.window = WindowOptions{"T"};
         o.line_numbers = numbering(LineNumberingScope::EachOutput);
         // The first position is chars, with the same default mark as in the table form.
         o.wrap = HardBreakAt{120, "»"};
       }}},
      {"positional elements beyond the fields are not read", "blink = [0.5, 0.25, \"x\", { a = 1 }, []]",
       Reads{[](TemplateOptions& o) {
         // The second position is the opacity. The string, table and array after it have no field
         // to go to and are passed over.
         o.blink = {0.5, 0.25};
       }}},
      {"empty positional records take their defaults", "blink = []\nscroll = []",
       Reads{[](TemplateOptions& o) { o.scroll = ScrollOptions{}; }}},
      {"positional palette",
       "palette = [[\"#000\", \"#100\", \"#200\", \"#300\", \"#400\", \"#500\", \"#600\", \"#700\"],"
       " [\"#800\", \"#900\", \"#a00\", \"#b00\", \"#c00\", \"#d00\", \"#e00\", \"#f00\", 5]]",
       Reads{[](TemplateOptions& o) {
         // The second array has a ninth element, the integer 5, which is ignored like other
         // surplus elements. `#800` doubles to 0x88.
         o.palette = Palette({{0, 0, 0},
                              {0x11, 0, 0},
                              {0x22, 0, 0},
                              {0x33, 0, 0},
                              {0x44, 0, 0},
                              {0x55, 0, 0},
                              {0x66, 0, 0},
                              {0x77, 0, 0}},
                             {{0x88, 0, 0},
                              {0x99, 0, 0},
                              {0xaa, 0, 0},
                              {0xbb, 0, 0},
                              {0xcc, 0, 0},
                              {0xdd, 0, 0},
                              {0xee, 0, 0},
                              {0xff, 0, 0}});
       }}},
      {"date-times read as tables without keys",
       "blink = 1979-05-27\nscroll = 07:32:00\nwrap = { hard_break_at = 1979-05-27T07:32:00Z }\n"
       "line_numbers = 1979-05-27T07:32:00",
       Reads{[](TemplateOptions& o) {
         // A date or time counts as a table that is present but has no keys, so it switches
         // scrolling on with default settings. The same value for blink and hard_break_at leaves
         // the defaults as they were.
         o.scroll = ScrollOptions{};
         // Line numbering is switched on in the same way, with its default scope.
         o.line_numbers = LineNumberingOptions{};
       }}},
      {"integers read as numbers", "dim_opacity = 1\nline_height = 2\nadvance_width = -3\nblink = { interval = 0 }",
       Reads{[](TemplateOptions& o) {
         // An integer is accepted wherever a float is expected. The reverse does not hold: `width
         // = 80.0` is a fault.
         o.dim_opacity = 1.0;
         o.line_height = 2.0;
         // A negative advance width is read without complaint, since reading checks kinds and
         // leaves ranges of floats alone.
         o.advance_width = -3.0;
         o.blink.interval = 0.0;
       }}},
      {"every float is taken, validation judges it",
       "dim_opacity = -inf\nline_height = inf\nblink = { interval = nan }", Reads{[](TemplateOptions& o) {
         // Infinity and NaN are valid TOML floats, so deserialize hands them on and does not
         // report a fault.
         o.dim_opacity = -INF;
         o.line_height = INF;
         o.blink.interval = QUIET_NAN;
       }}},
      {"out of range values are read unchanged", "dim_opacity = 5\n[scroll]\nmax_height = 10",
       Reads{[](TemplateOptions& o) {
         // An opacity of 5 arrives as 5.0 and is neither clamped nor refused at this stage.
         o.dim_opacity = 5.0;
         o.scroll = scroll_up_to(10);
       }}},
      {"largest integer", "width = 9223372036854775807",
       Reads{[](TemplateOptions& o) { o.width = nz(9223372036854775807u); }}},
      {"font family as written", "font_family = \"Iosevka\"",
       Reads{[](TemplateOptions& o) { o.font_family = "Iosevka"; }}},

      // Non-zero integers.
      {"width 0", "width = 0", Fails{"invalid value: integer `0`, " + NONZERO, 1, 9}},
      {"width -1", "width = -1", Fails{"invalid value: integer `-1`, " + NONZERO, 1, 9}},
      {"whole float for an integer", "width = 80.0", Fails{"invalid type: floating point `80.0`, " + NONZERO, 1, 9}},
      {"large float is written out in full", "width = 1e20",
       Fails{"invalid type: floating point `100000000000000000000.0`, " + NONZERO, 1, 9}},
      {"small float", "width = 2.5e-7", Fails{"invalid type: floating point `0.00000025`, " + NONZERO, 1, 9}},
      {"non-finite floats", "width = -inf", Fails{"invalid type: floating point `-inf`, " + NONZERO, 1, 9}},
      {"nan", "width = nan", Fails{"invalid type: floating point `NaN`, " + NONZERO, 1, 9}},
      {"string with escapes", R"(width = "a\"b\\c	d\u0001é")",
       Fails{R"(invalid type: string "a\"b\\c\td\u{1}é", )" + NONZERO, 1, 9}},
      {"boolean", "width = true", Fails{"invalid type: boolean `true`, " + NONZERO, 1, 9}},
      {"array", "width = [1]", Fails{"invalid type: sequence, " + NONZERO, 1, 9}},
      {"table", "width = { a = 1 }", Fails{"invalid type: map, " + NONZERO, 1, 9}},
      {"date-time for an integer", "width = 1979-05-27", Fails{"invalid type: map, " + NONZERO, 1, 9}},
      {"nested non-zero integer", "[scroll]\ninterval = 1\nmax_height = 0",
       Fails{"invalid value: integer `0`, " + NONZERO, 3, 14}},
      {"hard_break_at chars 0", "[wrap.hard_break_at]\nchars = 0",
       Fails{"invalid value: integer `0`, " + NONZERO, 2, 9}},

      // Numbers and strings.
      {"string for a number", "line_height = \"2\"", Fails{"invalid type: string \"2\", expected f64", 1, 15}},
      {"date-time for a number", "blink = { opacity = 07:32:00 }", Fails{"invalid type: map, expected f64", 1, 21}},
      {"number for a string", "font_family = 12", Fails{"invalid type: integer `12`, expected a string", 1, 15}},
      {"boolean for a title", "window = { title = false }",
       Fails{"invalid type: boolean `false`, expected a string", 1, 20}},

      // Records.
      {"the first failing key in byte order is reported", "width = 0\nblink = 5",
       Fails{"invalid type: integer `5`, expected struct BlinkOptions", 2, 9}},
      {"file order does not matter", "[scroll]\nmin_scrollbar_height = 0\nmax_height = -5",
       Fails{"invalid value: integer `-5`, " + NONZERO, 3, 14}},
      {"string for a record", "scroll = \"on\"",
       Fails{"invalid type: string \"on\", expected struct ScrollOptions", 1, 10}},
      {"float for a record", "line_numbers = 1.5",
       Fails{"invalid type: floating point `1.5`, expected struct LineNumberingOptions", 1, 16}},
      {"empty window table", "window = {}", Fails{"missing field `title`", 1, 10}},
      {"empty window section", "width = 10\n[window]\n", Fails{"missing field `title`", 2, 1}},
      {"date-time for a window", "window = 1979-05-27", Fails{"missing field `title`", 1, 10}},
      {"empty window array", "window = []",
       Fails{"invalid length 0, expected struct WindowOptions with 1 element", 1, 10}},
      {"positional element of the wrong kind", "window = [1]",
       Fails{"invalid type: integer `1`, expected a string", 1, 11}},
      {"hard_break_at of another kind", "wrap = { hard_break_at = \"x\" }",
       Fails{"invalid type: string \"x\", expected struct variant WrapOptions::HardBreakAt", 1, 26}},

      // Enumerations.
      {"empty wrap table", "wrap = {}", Fails{"wanted exactly 1 element, found 0 elements", 1, 8}},
      {"wrap table with two entries", "wrap = { hard_break_at = {}, other = 1 }",
       Fails{"wanted exactly 1 element, more than 1 element", 1, 8}},
      {"struct variant by name", "wrap = \"hard_break_at\"",
       Fails{"invalid type: unit variant, expected struct variant", 1, 8}},
      {"boolean for wrap", "wrap = false", Fails{"wanted string or table", 1, 8}},
      {"array for wrap", "wrap = [\"hard_break_at\"]", Fails{"wanted string or table", 1, 8}},
      {"date-time for wrap", "wrap = 1979-05-27", Fails{"wanted string or table", 1, 8}},
      {"unknown wrap name", "wrap = \"none\"", Fails{"unknown variant `none`, expected `hard_break_at`", 1, 8}},
      {"unknown wrap key", "wrap = { none = {} }", Fails{"unknown variant `none`, expected `hard_break_at`", 1, 10}},
      {"unexpected key in hard_break_at", "[wrap.hard_break_at]\nchars = 100\ncolor = \"red\"",
       Fails{"unexpected keys in table: color, available keys: chars, mark", 3, 1}},
      {"unexpected keys listed in byte order, reported at the first",
       "[wrap.hard_break_at]\n\"é\" = 1\nz = 2\nchars = 0\nB = 3",
       Fails{"unexpected keys in table: B, z, é, available keys: chars, mark", 5, 1}},
      {"command-line scope name", "line_numbers = { scope = \"each-output\" }",
       Fails{"unknown variant `each-output`, expected one of `each_output`, `continuous_outputs`, `continuous`", 1,
             26}},
      {"integer for a scope", "line_numbers = { scope = 1 }", Fails{"wanted string or table", 1, 26}},
      {"unit variant over an integer", "line_numbers = { scope = { continuous = 1 } }",
       Fails{"expected table, found integer", 1, 41}},
      {"unit variant over a string", "[line_numbers.scope]\neach_output = \"x\"",
       Fails{"expected table, found string", 2, 15}},
      {"unit variant over a float", "[line_numbers.scope]\neach_output = 0.5",
       Fails{"expected table, found float", 2, 15}},
      {"unit variant over a boolean", "[line_numbers.continued]\ninherit = true",
       Fails{"expected table, found boolean", 2, 11}},
      {"unit variant over a date-time", "[line_numbers.continued]\ninherit = 1979-05-27",
       Fails{"expected table, found datetime", 2, 11}},
      {"unit variant over a table with entries", "line_numbers = { scope = { continuous = { a = 1 } } }",
       Fails{"expected empty table", 1, 41}},
      {"unit variant over an array with elements", "line_numbers = { continued = { inherit = [0] } }",
       Fails{"expected empty array", 1, 42}},
      {"newtype variant by name", "line_numbers = { continued = \"mark\" }",
       Fails{"invalid type: unit variant, expected newtype variant", 1, 30}},
      {"mark of the wrong kind", "line_numbers = { continued = { mark = 1 } }",
       Fails{"invalid type: integer `1`, expected a string", 1, 39}},
      {"variant names are matched exactly", "line_numbers = { continued = \"Mark\" }",
       Fails{"unknown variant `Mark`, expected `inherit` or `mark`", 1, 30}},

      // Palettes and colours.
      {"palette by name", "palette = \"dracula\"",
       Fails{"invalid type: string \"dracula\", expected struct Palette", 1, 11}},
      {"palette without intense colours", "[palette.colors]\n" + color_lines("#000"),
       Fails{"missing field `intense_colors`", 1, 1}},
      {"a given table is read before missing fields are named", "palette = { intense_colors = 1 }",
       Fails{"invalid type: integer `1`, expected struct TermColors", 1, 30}},
      {"empty palette names colors", "palette = {}", Fails{"missing field `colors`", 1, 11}},
      {"date-time palette", "palette = 1979-05-27", Fails{"missing field `colors`", 1, 11}},
      {"seven colours",
       "palette = { colors = { black = \"#000\", red = \"#000\", green = \"#000\", yellow = \"#000\", blue = \"#000\", "
       "magenta = \"#000\", cyan = \"#000\" } }",
       Fails{"missing field `white`", 1, 22}},
      {"first missing colour in declaration order", "palette = { colors = { red = \"#000\" } }",
       Fails{"missing field `black`", 1, 22}},
      {"colour without hash", "palette = { colors = { black = \"fed\" } }",
       Fails{"color string doesn't start with a hash `#`", 1, 32}},
      {"empty colour", "palette = { colors = { black = \"\" } }",
       Fails{"color string doesn't start with a hash `#`", 1, 32}},
      {"colour of four characters", "palette = { colors = { black = \"#fedc\" } }",
       Fails{"color string has unexpected length (not 4 or 7)", 1, 32}},
      {"colour length counts bytes", "palette = { colors = { black = \"#ééé\" } }",
       Fails{"color string contains an invalid hex digit", 1, 32}},
      {"bad hex digit", "palette = { colors = { black = \"#ggg\" } }",
       Fails{"color string contains an invalid hex digit", 1, 32}},
      {"colour of the wrong kind", "palette = { colors = { black = 0xffffff } }",
       Fails{"invalid type: integer `16777215`, expected hex color, such as #fed or #a757ff", 1, 32}},
      {"blue sorts before red", "[palette.colors]\nred = \"#12\"\nblue = \"x\"",
       Fails{"color string doesn't start with a hash `#`", 3, 8}},
      {"short palette array", "palette = []",
       Fails{"invalid length 0, expected struct Palette with 2 elements", 1, 11}},
      {"short colour array", "palette = [[\"#000\"]]",
       Fails{"invalid length 1, expected struct TermColors with 8 elements", 1, 12}},

      // Positions count characters, not bytes.
      {"column after wide characters", "scroll = { a = \"日本語\", max_height = 0 }",
       Fails{"invalid value: integer `0`, " + NONZERO, 1, 36}},
      {"column after a byte order mark", "\xef\xbb\xbfwidth = 0",
       Fails{"invalid value: integer `0`, " + NONZERO, 1, 9}},
      {"lines end at line feeds, CR LF included", "a = 1\r\n\r\nwidth = 0\r\n",
       Fails{"invalid value: integer `0`, " + NONZERO, 3, 9}},

      // Syntax errors of the document, in the reader's own words.
      {"unclosed table header", "width = 10\n[scroll\n",
       Fails{"Error while parsing table header: expected ']', saw '\\n'", 2, 8, true}},
      {"repeated key", "width = 10\nwidth = 20",
       Fails{"Error while parsing key-value pair: cannot redefine existing integer 'width'", 2, 9, true}},
      {"unterminated string", "title = \"日本",
       Fails{"Error while parsing string: encountered end-of-file", 1, 12, true}},
      // Numbers that are TOML but beyond what a 64-bit reader holds.
      {"integer beyond 64 bits", "width = 18446744073709551616",
       Fails{"Error while parsing decimal integer: '18446744073709551616' is not representable in 64 bits", 1, 29}},
      {"float beyond a double", "line_height = 1e400",
       Fails{"Error while parsing floating-point: '1e400' could not be interpreted as a value", 1, 20}},
  };
}

// Runs each document through deserialize and checks either the resulting options or the fault with
// its position. A failed ASSERT leaves the whole test, so the rows after it are not run, while a
// failed EXPECT lets the loop go on.
TEST(TemplateOptionsDeserialize, DocumentsAndFaults) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto read = TemplateOptions::deserialize(c.document);
    if (const auto* reads = std::get_if<Reads>(&c.expected)) {
      // The streamed text is evaluated only when the assertion fails, so error() is not asked for
      // on a successful read.
      ASSERT_TRUE(read.has_value()) << read.error().display();
      TemplateOptions expected;
      // Starting from the defaults means that a field the document should not have touched is
      // compared too.
      reads->change(expected);
      // Comparing through debug_form shows both sides readably on failure and lets an expected NaN
      // match a NaN that was read.
      EXPECT_EQ(debug_form(*read), debug_form(expected));
      // Checked on its own for each successful read: the unknown-keys document contains a
      // `font_embedder` string, and even that must leave the pointer null.
      EXPECT_EQ(read->font_embedder, nullptr);
      continue;
    }
    // Reads was handled above and ended with continue, so the variant can only hold Fails here and
    // std::get does not throw.
    const auto& fails = std::get<Fails>(c.expected);
    ASSERT_FALSE(read.has_value()) << debug_form(*read);
    EXPECT_EQ(read.error().message(), fails.message);
    // Must come before the next two checks, which dereference the location.
    ASSERT_TRUE(read.error().location().has_value());
    EXPECT_EQ(read.error().location()->line, fails.line);
    EXPECT_EQ(read.error().location()->column, fails.column);
    // The error carries the full input unchanged, including a byte order mark or CR LF line ends.
    EXPECT_EQ(read.error().document(), c.document);
  }
}

// Every fixture meant to be TOML is TOML for an independent reader, and every fixture meant not to
// be is refused by it, so that the table tests the options and not one parser's leniency.
TEST(TemplateOptionsDeserialize, FixturesAgreeWithAnIndependentReader) {
  const auto dir = std::filesystem::path(QUENDLE_BINARY_DIR) / "toml_fixtures";
  // Fixtures left by an earlier run with a longer table would otherwise be matched by the script's
  // `*.toml` pattern and appear as extra lines.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string expected;
  int n = 0;
  for (const Case& c : cases()) {
    const auto* fails = std::get_if<Fails>(&c.expected);
    // Most failing documents are still proper TOML that merely does not fit the options. Numbers
    // too large for 64 bits count as valid as well, because tomllib reads `18446744073709551616`
    // and `1e400` without an error.
    const bool valid = fails == nullptr || !fails->not_toml;
    // Padding to three digits makes the sorted file names follow the table order: 002.toml comes
    // before 010.toml. This holds for up to 1000 rows.
    const std::string file = fmt::format("{:03}.toml", n++);
    // Binary mode keeps "\r\n" and "\n" as written on any platform. The temporary stream is closed
    // at the end of the statement, so the file is complete before Python opens it.
    std::ofstream(dir / file, std::ios::binary) << c.document;
    expected += fmt::format("{} {} {}\n", file, valid ? "valid" : "invalid", c.name);
  }
  // Prints one "name verdict" line per file. Decoding as utf-8-sig drops a leading byte order
  // mark, which tomllib would refuse. Only TOMLDecodeError counts as "invalid"; another exception
  // ends the script with a non-zero exit code.
  const std::string script =
      "import sys, tomllib, pathlib\n"
      "for p in sorted(pathlib.Path(sys.argv[1]).glob('*.toml')):\n"
      "    try:\n"
      "        tomllib.loads(p.read_bytes().decode('utf-8-sig'))\n"
      "        ok = 'valid'\n"
      "    except tomllib.TOMLDecodeError:\n"
      "        ok = 'invalid'\n"
      "    print(p.name, ok)\n";
  // Stored beside the fixtures, but its .py ending keeps it out of the pattern the script searches
  // for.
  std::ofstream(dir / "check.py") << script;
  // The quotes keep each path a single shell argument when the build directory contains spaces.
  const std::string command = fmt::format("python3 '{}' '{}'", (dir / "check.py").string(), dir.string());
  const auto [got, exit_code] = test_kit::run_command(command);
  // Without this check a missing interpreter or a crashed script would show up as a disagreement
  // on many fixtures.
  ASSERT_EQ(exit_code, 0);
  // Compare without the names, then report the names of the fixtures that disagree.
  std::string expected_plain;
  // Each entry ends with a line feed, so find succeeds for every one and the loop stops once `at`
  // reaches the end.
  for (std::size_t at = 0; at < expected.size();) {
    const std::size_t end = expected.find('\n', at);
    const std::string line = expected.substr(at, end - at);
    // In "000.toml valid empty document" the first space is at 8 and the second at 14, so the
    // first 14 characters, "000.toml valid", are the part Python prints too.
    const std::size_t second_space = line.find(' ', line.find(' ') + 1);
    expected_plain += line.substr(0, second_space) + "\n";
    // File names are unique, so a line that is not found means a different verdict for that very
    // fixture.
    if (got.find(line.substr(0, second_space) + "\n") == std::string::npos) ADD_FAILURE() << line;
    at = end + 1;
  }
  // Also catches what the search cannot, such as extra lines or another order in the output.
  EXPECT_EQ(got, expected_plain);
}

// The colours of every named palette, written as the template data writes them, read back through
// the configuration form to the same palette.
TEST(TemplateOptionsDeserialize, NamedPalettesSurviveTheirWrittenForm) {
  for (const auto named : quendle::svg::ALL_NAMED_PALETTES) {
    SCOPED_TRACE(quendle::svg::palette_name(named));
    const Palette palette = Palette::from_named(named);
    std::string document;
    // Pointers avoid copying the colours, and they stay valid because `palette` lives through the
    // loop.
    for (const auto& [table, colors] :
         {std::pair{"colors", &palette.colors}, {"intense_colors", &palette.intense_colors}}) {
      // Both tables are needed, since a palette without intense_colors is a fault.
      document += fmt::format("[palette.{}]\n", table);
      for (const auto& [name, color] : colors->named()) {
        // The formatter shortens colours where it can, so black may be written as "#000" and the
        // reader meets both the short and the long form.
        document += fmt::format("{} = \"{}\"\n", name, styled_text::format_hex_color(color));
      }
    }
    const auto read = TemplateOptions::deserialize(document);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    // Compares the palette alone; the other options do not appear in the document.
    EXPECT_EQ(read->palette, palette);
  }
}

// Validation works on the raw bytes before parsing and reports how far the text is sound.
TEST(TemplateOptionsDeserialize, TextMustBeUtf8BeforeItIsRead) {
  EXPECT_TRUE(quendle::svg::validate_toml_text("title = \"日本\"\n").has_value());
  const auto bad = quendle::svg::validate_toml_text("width = 1\ntitle = \"\xff\"\n");
  ASSERT_FALSE(bad.has_value());
  // An offset in bytes: "width = 1\n" takes 10 and `title = "` another 9, so the bad byte stands
  // at offset 19.
  EXPECT_EQ(bad.error().valid_up_to, 19u);
  // Read anyway, such a text is refused by the parser as a fault of the document.
  EXPECT_FALSE(TemplateOptions::deserialize("width = 1\ntitle = \"\xff\"\n").has_value());
}

}  // namespace
