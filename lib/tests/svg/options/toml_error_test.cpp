/*
 * Feeds faulty TOML text to the template options reader and checks where the resulting error says
 * the fault lies. Most inputs go through a helper that returns the error of a read that must fail;
 * its byte span and its display are then compared with literal values. A second path reads an
 * already parsed table, which gives an error without a span until the document's text is handed to
 * it. The last test wraps a read error in a context and looks at it as a cause.
 */
#include "quendle/svg/options/toml_error.hpp"

#include <string>
#include <vector>

#include <error_chain/error.hpp>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "quendle/svg/options/options.hpp"

namespace {

using quendle::svg::ByteRange;
using quendle::svg::TemplateOptions;
using quendle::svg::TomlError;

// Gives back the error of a read that must fail. An ASSERT cannot be used in a function that
// returns a value, so an unexpected success is recorded with EXPECT and a substitute error
// returned; calling error() on a result that holds a value would be undefined.
TomlError fault(const std::string& document) {
  auto read = TemplateOptions::deserialize(document);
  EXPECT_FALSE(read.has_value()) << document;
  if (read) return TomlError("read without error");
  return read.error();
}

// One row of the table: the document, and the place and text its error must show.
struct Shown {
  const char* name;
  std::string document;
  // Byte offsets with the end left out, counted from the start of the document, while the display
  // counts columns in characters. In the second row the first line takes 9 bytes (é is two) and
  // `width = ` 8 more, so the value starts at 17; its two quotes and two three-byte characters end
  // it at 25, yet it stands at column 9.
  ByteRange span;
  std::string display;
};

// The place of a fault: the byte range of the failing value, and the display that quotes its line
// with a marker under it (blanks and tabs up to the value, one caret per column of the value).
TEST(TomlError, DisplayQuotesTheLineWithAMarker) {
  const std::vector<Shown> cases = {
      {"nested value",
       "[scroll]\nmax_height = 0\n",
       {22, 23},
       "TOML parse error at line 2, column 14\n"
       "  |\n"
       "2 | max_height = 0\n"
       "  |              ^\n"
       "invalid value: integer `0`, expected a nonzero usize"},
      {"marker as wide as the value",
       "\"é\" = 1\nwidth = \"日本\"",
       {17, 25},
       "TOML parse error at line 2, column 9\n"
       "  |\n"
       "2 | width = \"日本\"\n"
       "  |         ^^^^^^\n"
       "invalid type: string \"日本\", expected a nonzero usize"},
      {"tabs kept and wide characters counted twice before the value",
       "scroll = {\ta = \"日本\", max_height = 0 }",
       {38, 39},
       "TOML parse error at line 1, column 35\n"
       "  |\n"
       "1 | scroll = {\ta = \"日本\", max_height = 0 }\n"
       "  | " +
           std::string(10, ' ') + "\t" + std::string(25, ' ') + "^\n" +
           "invalid value: integer `0`, expected a nonzero usize"},
      {"table missing a key",
       "window = { }",
       {9, 12},
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | window = { }\n"
       "  |          ^^^\n"
       "missing field `title`"},
      {"a value over several lines is marked on its first",
       "a = 1\n\n\n\n\n\n\n\n\nwindow = [\n]\n",
       {23, 26},
       "TOML parse error at line 10, column 10\n"
       "   |\n"
       "10 | window = [\n"
       "   |          ^\n"
       "invalid length 0, expected struct WindowOptions with 1 element"},
      {"byte order mark and CR LF left out of the quoted line",
       "\xef\xbb\xbfwidth = 0\r\n",
       {11, 12},
       "TOML parse error at line 1, column 9\n"
       "  |\n"
       "1 | width = 0\n"
       "  |         ^\n"
       "invalid value: integer `0`, expected a nonzero usize"},
      {"syntax error past the end of its line",
       "title = \"abc",
       {12, 12},
       "TOML parse error at line 1, column 13\n"
       "  |\n"
       "1 | title = \"abc\n"
       "  |             ^\n"
       "Error while parsing string: encountered end-of-file"},
      {"the reader's numbers for a position past a line break, the marker at the line's end",
       "a = [\n",
       {5, 5},
       "TOML parse error at line 1, column 7\n"
       "  |\n"
       "1 | a = [\n"
       "  |      ^\n"
       "Error while parsing array: encountered end-of-file"},
      // toml++ asks of every non-ASCII character outside a string whether it is whitespace; these
      // lie in the ranges where its table leaves the answer to the code that follows.
      {"a non-ASCII character in a key",
       "sc\u034Ell = 1\n",
       {2, 2},
       "TOML parse error at line 1, column 3\n"
       "  |\n"
       "1 | sc\u034Ell = 1\n"
       "  |   ^\n"
       "Error while parsing key-value pair: expected '=', saw '\u034E'"},
      {"a non-ASCII character before the equals sign",
       "width\u3001= 0\n",
       {5, 5},
       "TOML parse error at line 1, column 6\n"
       "  |\n"
       "1 | width\u3001= 0\n"
       "  |      ^\n"
       "Error while parsing key-value pair: expected '=', saw '\u3001'"},
      {"a non-ASCII character after a value",
       "width = 0\uFC90\n",
       {9, 9},
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | width = 0\uFC90\n"
       "  |          ^\n"
       "Error while parsing decimal integer: expected digit, saw '\uFC90'"},
      {"syntax error on the empty last line",
       "a = [\n\n",
       {6, 6},
       "TOML parse error at line 2, column 2\n"
       "  |\n"
       "2 | \n"
       "  | ^\n"
       "Error while parsing array: encountered end-of-file"},
  };
  // The span is asserted before it is dereferenced; a row without one ends the test, and the rows
  // after it are not run.
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    const TomlError error = fault(c.document);
    ASSERT_TRUE(error.span().has_value());
    EXPECT_EQ(*error.span(), c.span);
    EXPECT_EQ(error.display(), c.display);
  }
}

// An error knows its key path and region as soon as it is made; its span and the located display
// need the document's text.
TEST(TomlError, WithoutTheDocumentTheKeyPathStandsForThePlace) {
  // The first line is 21 bytes with its line break and `chars = ` is 8, which puts the zero at
  // bytes 29 to 30.
  const std::string document = "[wrap.hard_break_at]\nchars = 0\n";
  // Parsed here so that deserialize gets a table and never sees the text.
  const toml::table root = toml::parse(document);
  auto read = TemplateOptions::deserialize(root);
  ASSERT_FALSE(read.has_value());
  // A copy that is not const, since set_document changes the error.
  TomlError error = read.error();
  EXPECT_EQ(error.key_path(), (std::vector<std::string>{"wrap", "hard_break_at", "chars"}));
  EXPECT_FALSE(error.span().has_value());
  EXPECT_EQ(error.display(), "invalid value: integer `0`, expected a nonzero usize for key `wrap.hard_break_at.chars`");

  // With the text in hand the same error can turn its region into a span, and the display changes
  // from naming the key to quoting the line.
  error.set_document(document);
  EXPECT_EQ(error.span(), (ByteRange{29, 30}));
  EXPECT_EQ(error.location(), (quendle::svg::LineColumn{2, 9}));
  EXPECT_TRUE(error.display().starts_with("TOML parse error at line 2, column 9\n"));

  // A table built in code has no positions at all.
  const toml::table built{{"window", toml::table{}}};
  // The text given below does contain a `window` value, but the error has no region to look up in
  // it, so the key path stays in the display.
  const auto unplaced = TemplateOptions::deserialize(built);
  ASSERT_FALSE(unplaced.has_value());
  TomlError copy = unplaced.error();
  copy.set_document("window = {}");
  EXPECT_FALSE(copy.span().has_value());
  EXPECT_EQ(copy.display(), "missing field `title` for key `window`");

  // With neither key path nor region the display is the bare message.
  EXPECT_EQ(TomlError("message").display(), "message");
}

TEST(TomlError, CausesShowTheDisplay) {
  // Reading from text gives an error that already has its document, so no set_document call is
  // needed before it is wrapped.
  std::expected<TemplateOptions, TomlError> read = TemplateOptions::deserialize("width = 0");
  const auto wrapped = error_chain::context(std::move(read), "failed deserializing TOML config from `a.toml`");
  ASSERT_FALSE(wrapped.has_value());
  EXPECT_EQ(wrapped.error().message(), "failed deserializing TOML config from `a.toml`");
  ASSERT_NE(wrapped.error().cause(), nullptr);
  // The cause's message is the full located display, so a printed chain of causes shows the quoted
  // line too.
  EXPECT_EQ(wrapped.error().cause()->message(),
            "TOML parse error at line 1, column 9\n"
            "  |\n"
            "1 | width = 0\n"
            "  |         ^\n"
            "invalid value: integer `0`, expected a nonzero usize");
}

}  // namespace
