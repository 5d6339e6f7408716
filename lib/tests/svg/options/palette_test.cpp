/*
 * Checks the built-in palettes against a table of expected colours and names. One test renders
 * each palette into template data, serializes it to JSON, parses that text and compares every
 * colour with its row; the other checks name lookup, the default palette and the short hex form.
 * Both walk ROWS, so a new palette needs a row there to be covered.
 */
#include "quendle/svg/options/palette.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/parse.hpp>

#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/hex_color.hpp"

namespace {

using quendle::svg::NamedPalette;
using quendle::svg::Palette;

struct Row {
  NamedPalette palette;
  const char* name;
  // Six digits without the hash, which is added before parsing. The position decides which colour
  // it is.
  std::vector<std::string> normal;
  std::vector<std::string> intense;
  // Must be true for exactly the row of the default palette, since the tests compare it with an
  // equality check for each row.
  bool is_default = false;
};

// Black, red, green, yellow, blue, magenta, cyan, white.
const std::vector<Row> ROWS = {
    {NamedPalette::Dracula,
     "dracula",
     {"282936", "ea51b2", "ebff87", "00f769", "62d6e8", "b45bcf", "a1efe4", "e9e9f4"},
     {"626483", "b45bcf", "3a3c4e", "4d4f68", "62d6e8", "f1f2f8", "00f769", "f7f7fb"}},
    {NamedPalette::Powershell,
     "powershell",
     {"0c0c0c", "c50f1f", "13a10e", "c19c00", "0037da", "881798", "3a96dd", "cccccc"},
     {"767676", "e74856", "16c60c", "f9f1a5", "3b78ff", "b4009e", "61d6d6", "f2f2f2"}},
    {NamedPalette::Xterm,
     "xterm",
     {"000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5"},
     {"7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"}},
    {NamedPalette::Ubuntu,
     "ubuntu",
     {"010101", "de382b", "38b54a", "ffc706", "006fb8", "762671", "2cb5e9", "cccccc"},
     {"808080", "ff0000", "00ff00", "ffff00", "0000ff", "ff00ff", "00ffff", "ffffff"}},
    {NamedPalette::Vantrel,
     "vantrel",
     {"1c1c1c", "ff005b", "cee318", "ffe755", "048ac7", "833c9f", "0ac1cd", "e5e5e5"},
     {"666666", "ff00a0", "ccff00", "ff9f00", "48c6ff", "be67e1", "63e7f0", "f3f3f3"},
     true},
};

// In the same order as the columns of ROWS, because one index selects both the name and the
// expected value.
const char* const COLOR_NAMES[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

// All 80 colours, through the JSON text of the template data and back through the colour reader.
TEST(Palette, EveryNamedColorSurvivesTheJsonForm) {
  const quendle::Transcript transcript;
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    quendle::svg::TemplateOptions options;
    options.palette = Palette::from_named(row.palette);
    const auto data = options.render_data(transcript);
    ASSERT_TRUE(data.has_value());
    std::string text;
    quendle::svg::append_json_text(text, *data);
    const auto value = json::parse(text);
    ASSERT_TRUE(value.has_value());
    // A missing key becomes a default value, which the size check below then reports instead of an
    // invalid access.
    const json::Value palette = value->find("palette").value_or(json::Value());
    ASSERT_EQ(palette.size(), 2u);
    for (const auto& [group, expected] :
         {std::pair{"colors", &row.normal}, std::pair{"intense_colors", &row.intense}}) {
      const json::Value colors = palette.find(group).value_or(json::Value());
      ASSERT_EQ(colors.size(), 8u);
      for (int i = 0; i < 8; ++i) {
        const std::string written(colors.find(COLOR_NAMES[i]).value_or(json::Value()).as_string());
        const auto read = styled_text::parse_hex_color(written);
        ASSERT_TRUE(read.has_value()) << written;
        // Both sides are compared as parsed colours, because the text may differ: "#000" is
        // written for the expected "000000".
        const auto want = styled_text::parse_hex_color("#" + (*expected)[static_cast<std::size_t>(i)]);
        EXPECT_EQ(*read, *want) << group << "." << COLOR_NAMES[i] << " = " << written;
      }
    }
  }
}

TEST(Palette, NamesDefaultAndShortHexForms) {
  for (const Row& row : ROWS) {
    EXPECT_EQ(quendle::svg::palette_name(row.palette), row.name);
    EXPECT_EQ(quendle::svg::named_palette_from_name(row.name), row.palette);
    // A value-initialized NamedPalette must equal the marked row and differ from the rest.
    EXPECT_EQ(NamedPalette{} == row.palette, row.is_default) << row.name;
    // Also shows that no other palette has the same colours as the default.
    EXPECT_EQ(Palette::from_named(NamedPalette{}) == Palette::from_named(row.palette), row.is_default) << row.name;
  }
  // Lookup is case-sensitive, so the capitalized name finds nothing.
  EXPECT_FALSE(quendle::svg::named_palette_from_name("Dracula"));
  EXPECT_EQ(quendle::svg::debug_form(NamedPalette::Powershell), "Powershell");
  EXPECT_EQ(Palette(), Palette::from_named(NamedPalette::Vantrel));
  const Palette xterm = Palette::from_named(NamedPalette::Xterm);
  EXPECT_EQ(styled_text::format_hex_color(xterm.colors.black), "#000");
  // The digits within each pair differ, so e5e5e5 has no short form, whereas 666666 shortens to
  // "#666".
  EXPECT_EQ(styled_text::format_hex_color(xterm.colors.white), "#e5e5e5");
  EXPECT_EQ(styled_text::format_hex_color(Palette().intense_colors.black), "#666");
}

}  // namespace
