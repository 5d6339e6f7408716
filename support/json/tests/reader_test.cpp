/*
 * Checks json::read, which returns either a value or an error with a message and a position. Good
 * input is checked by its dump and number kinds, bad input by its error. The nesting limit is
 * tried with arrays and objects.
 */
#include "json/reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

// Gives depth arrays inside each other, the innermost empty.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Reader, ReadsValuesWithNumberKinds) {
  const auto v = json::read(R"( {"b":[1,-2,18446744073709551615,1.5,1e2,"s",true,null],"a":{"x":{}}} )");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(v->dump(), R"({"a":{"x":{}},"b":[1,-2,18446744073709551615,1.5,100.0,"s",true,null]})");
  EXPECT_TRUE((*v)["b"][0].is_number_unsigned());
  EXPECT_TRUE((*v)["b"][1].is_number_integer());
  // 1e2 is whole, but its exponent makes it a float, dumped as 100.0.
  EXPECT_TRUE((*v)["b"][4].is_number_float());
}

TEST(Reader, ReportsSyntaxErrorsWithoutThrowing) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "1 2", "\"\x01\"", "nul", "[\"\\x\"]"}) {
    const auto v = json::read(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_FALSE(v.error().message().empty());
    // Messages must not carry the prefix of the library's exception texts.
    EXPECT_FALSE(v.error().message().starts_with("[json.exception")) << v.error().message();
  }
  // Positions are byte offsets from 0; input that ends too early is reported at its length.
  EXPECT_EQ(json::read("[1,]").error().position(), 3u);
  EXPECT_EQ(json::read("").error().position(), 0u);
  EXPECT_EQ(json::read("[1").error().position(), 2u);
}

TEST(Reader, NestingLimit) {
  EXPECT_TRUE(json::read(nested(json::MAX_NESTING)).has_value());
  const auto deep = json::read(nested(json::MAX_NESTING + 1));
  ASSERT_FALSE(deep.has_value());
  // The message is compared whole, so no line or column may follow it.
  EXPECT_EQ(deep.error().message(), "recursion limit exceeded");
  EXPECT_EQ(deep.error().position(), json::MAX_NESTING);
  // Far too deep does not exhaust the stack.
  EXPECT_FALSE(json::read(nested(1'000'000)).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(json::read("[\"" + std::string(500, '[') + "\"]").has_value());
  std::string objects;
  // Runs to MAX_NESTING inclusive, which makes one object more than the limit.
  for (std::size_t i = 0; i <= json::MAX_NESTING; ++i) objects += "{\"k\":";
  objects += "1" + std::string(json::MAX_NESTING + 1, '}');
  EXPECT_EQ(json::read(objects).error().message(), "recursion limit exceeded");
}

TEST(Reader, ErrorDebugForm) {
  EXPECT_EQ(json::debug_form(json::ReadError("bad \"x\"", 3)), R"(ReadError { message: "bad \"x\"", position: 3 })");
}

}  // namespace
