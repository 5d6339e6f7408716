/*
 * Checks json::parse and json::parse_document, mostly through tables of input and expected result.
 * Accepted text is checked by the kind or content of the value and by writing it out again with
 * to_json_text. Rejected text is checked by its exact message and by its position in the input.
 * The nesting limit is tried from both sides, for arrays and for objects.
 */
#include "json/parse.hpp"

#include <string>

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace {

using json::Kind;

// Gives depth arrays inside each other, the innermost empty: nested(2) is [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The kind follows from the spelling and the range. Whole numbers stay integers up to the ends of
// the 64-bit ranges, and one step beyond them they become doubles. A fraction or an exponent makes
// a double even of a whole value, as in 1e2. The integer -0 loses its sign and -0.0 keeps it. A
// number too small for a double becomes a zero of its sign, while one too large is an error, as
// the table of errors shows.
TEST(Parse, NumberKinds) {
  const struct {
    const char* text;
    Kind kind;
    const char* written;
  } cases[] = {
      {"0", Kind::Unsigned, "0"},
      {"-0", Kind::Unsigned, "0"},
      {"-0.0", Kind::Double, "-0.0"},
      {"18446744073709551615", Kind::Unsigned, "18446744073709551615"},
      {"18446744073709551616", Kind::Double, "1.8446744073709552e19"},
      {"-9223372036854775808", Kind::Negative, "-9223372036854775808"},
      {"-9223372036854775809", Kind::Double, "-9.223372036854776e18"},
      {"1.5", Kind::Double, "1.5"},
      {"1e2", Kind::Double, "100.0"},
      {"1E+2", Kind::Double, "100.0"},
      {"0.1e-1", Kind::Double, "0.01"},
      {"1e-400", Kind::Double, "0.0"},
      {"-1e-400", Kind::Double, "-0.0"},
      {"1.7976931348623157e308", Kind::Double, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    const auto v = json::parse(c.text);
    // The text after << is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message();
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(json::to_json_text(*v), c.written) << c.text;
  }
}

// Escapes become UTF-8. The pair d83d, de00 joins to 0x10000 + (0x3d << 10) + 0x200 = 0x1F600,
// four bytes long.
TEST(Parse, StringsAndEscapes) {
  const struct {
    const char* text;
    // A std::string rather than a C string, since one expected value is a single zero byte.
    std::string value;
  } cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u65E5")", "A\xc3\xa9\xe6\x97\xa5"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"\xc2\xbb \xf0\x9f\x98\x80 \x7f\"", "\xc2\xbb \xf0\x9f\x98\x80 \x7f"},
      {R"("a longer text with one escape at its end\n")", "a longer text with one escape at its end\n"},
  };
  for (const auto& c : cases) {
    const auto v = json::parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message();
    EXPECT_EQ(v->as_string(), c.value) << c.text;
  }
}

// Objects are written with their keys in ascending order, whatever order the input had, and the
// last of repeated keys wins.
TEST(Parse, ContainersAndRoundTrip) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {R"( {"b":[1,-2,1.5,"s",true,false,null],"a":{"x":{}}} )",
       R"({"a":{"x":{}},"b":[1,-2,1.5,"s",true,false,null]})"},
      {" [ ] ", "[]"},
      {"{ }", "{}"},
      {R"({"k":1,"k":2})", R"({"k":2})"},
      {R"([{"a":1,"b":true},{"b":false,"a":[2]},{"a":null}])", R"([{"a":1,"b":true},{"a":[2],"b":false},{"a":null}])"},
      {"\t\r\n[1,\n2]\n", "[1,2]"},
  };
  for (const auto& c : cases) {
    const auto v = json::parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message();
    EXPECT_EQ(json::to_json_text(*v), c.written);
    // The written text must read back to an equal value, so nothing is lost by the reordering.
    EXPECT_EQ(*json::parse(json::to_json_text(*v)), *v);
  }
}

// A position is a byte offset from 0, while lines and columns start at 1 and a column counts
// characters. In the last case the two-byte character makes both come out as 5: the x is the fifth
// character but the sixth byte. A bad escape is reported at its backslash and a number out of
// range at its first character, but a number cut short at the end of the input. The invalid UTF-8
// cases are a stray byte, an overlong form, an encoded surrogate, a code point above 10FFFF and a
// sequence cut short.
TEST(Parse, ReportsErrorsWithTheirPlace) {
  const struct {
    std::string text;
    const char* message;
    std::size_t position;
  } cases[] = {
      {"", "unexpected end of input at line 1, column 1", 0},
      {"   ", "unexpected end of input at line 1, column 4", 3},
      {"{", "unexpected end of input at line 1, column 2", 1},
      {"[1", "unexpected end of input at line 1, column 3", 2},
      {"[1,]", "expected a value at line 1, column 4", 3},
      {"[1,\n ]", "expected a value at line 2, column 2", 5},
      {"[1 2]", "expected ',' or ']' at line 1, column 4", 3},
      {R"({"a" 1})", "expected ':' at line 1, column 6", 5},
      {R"({"a":1,})", "expected a string key at line 1, column 8", 7},
      {R"({"a":1 "b":2})", "expected ',' or '}' at line 1, column 8", 7},
      {"{1:2}", "expected a string key at line 1, column 2", 1},
      {"1 2", "unexpected text after the value at line 1, column 3", 2},
      {"nul", "expected a value at line 1, column 1", 0},
      {"tru e", "expected a value at line 1, column 1", 0},
      {"01", "unexpected text after the value at line 1, column 2", 1},
      {"1.", "unexpected end of input at line 1, column 3", 2},
      {"-x", "invalid number at line 1, column 2", 1},
      {"1e+", "unexpected end of input at line 1, column 4", 3},
      {"+1", "expected a value at line 1, column 1", 0},
      {"1e400", "number out of range at line 1, column 1", 0},
      {"[-1e999]", "number out of range at line 1, column 2", 1},
      {"\"\x01\"", "control character in string at line 1, column 2", 1},
      {"\"abc", "unexpected end of input at line 1, column 5", 4},
      {R"(["\x"])", "invalid escape at line 1, column 3", 2},
      {R"("\u12G4")", "invalid \\u escape at line 1, column 2", 1},
      {R"("\ud800")", "lone surrogate in \\u escape at line 1, column 2", 1},
      {R"("\ud800\u0041")", "lone surrogate in \\u escape at line 1, column 2", 1},
      {R"("\udc00")", "lone surrogate in \\u escape at line 1, column 2", 1},
      {"\"\xff\"", "invalid UTF-8 in string at line 1, column 2", 1},
      {"\"\xc0\x80\"", "invalid UTF-8 in string at line 1, column 2", 1},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1, column 2", 1},
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1, column 2", 1},
      {"\"\xe6\x97\"", "invalid UTF-8 in string at line 1, column 2", 1},
      {"\"\xc3\xa9\" x", "unexpected text after the value at line 1, column 5", 5},
  };
  for (const auto& c : cases) {
    const auto v = json::parse(c.text);
    // A fatal check, because error() below may only be used when there is no value.
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().message(), c.message) << c.text;
    EXPECT_EQ(v.error().position(), c.position) << c.text;
  }
}

TEST(Parse, NestingLimit) {
  EXPECT_TRUE(json::parse(nested(json::MAX_NESTING)).has_value());
  const auto deep = json::parse(nested(json::MAX_NESTING + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().message().starts_with("recursion limit exceeded")) << deep.error().message();
  // The offset of the first bracket too many: with MAX_NESTING brackets before it, its offset is
  // MAX_NESTING.
  EXPECT_EQ(deep.error().position(), json::MAX_NESTING);
  // Far too deep fails just as quickly.
  EXPECT_FALSE(json::parse(nested(1'000'000)).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(json::parse("[\"" + std::string(500, '[') + "\"]").has_value());
  // Objects count towards the limit as arrays do. The loop runs once more than the limit allows,
  // hence <=.
  std::string objects;
  for (std::size_t i = 0; i <= json::MAX_NESTING; ++i) objects += "{\"k\":";
  objects += "1" + std::string(json::MAX_NESTING + 1, '}');
  EXPECT_TRUE(json::parse(objects).error().message().starts_with("recursion limit exceeded"));
  // One level is the five characters {"k": in front and one brace at the end. Without them exactly
  // MAX_NESTING objects remain, and the number inside adds no level.
  objects.erase(0, 5);
  objects.pop_back();
  EXPECT_TRUE(json::parse(objects).has_value());
}

// Quotes inside the message are escaped in the debug form.
TEST(Parse, ErrorDebugForm) {
  EXPECT_EQ(json::debug_form(json::ReadError("bad \"x\"", 3)), R"(ReadError { message: "bad \"x\"", position: 3 })");
}

TEST(Parse, DocumentHoldsTheWholeValue) {
  auto doc = json::parse_document(R"({"list":[{"a":"a text of more than thirteen bytes"}]})");
  ASSERT_TRUE(doc.has_value());
  // The element is a view into the document, so doc has to stay alive while it is read.
  const json::Value element = (*doc->root().find("list"))[0];
  EXPECT_FALSE(element.owns());
  EXPECT_EQ(element.find("a")->as_string(), "a text of more than thirteen bytes");
  EXPECT_TRUE(json::parse_document("[1,]").error().message().starts_with("expected a value"));
}

}  // namespace
