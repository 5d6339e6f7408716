/*
 * Runs the attribute cursor over the text of a tag and compares the attributes, error details and
 * byte positions it gives with expected ones. The table and the repeat test go through
 * read_attributes, which drains the cursor into one list of strings, so good attributes and a
 * closing error are compared together. The tests of the name limit and of value positions call the
 * cursor directly, because that helper expects errors of kind Attribute and drops value positions.
 */
#include <xml/attributes.hpp>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace xml {
namespace {

// The attributes of `text` as "name=value" pieces, or the error detail as "!detail@position".
std::vector<std::string> read_attributes(std::string_view text, std::uint64_t position = 100) {
  Attributes attributes(text, position);
  std::vector<std::string> out;
  for (;;) {
    auto a = attributes.next();
    if (!a) {
      out.push_back("!" + a.error().detail() + "@" + std::to_string(a.error().position()));
      EXPECT_EQ(a.error().kind(), ErrorKind::Attribute);
      // The cursor stays on its error.
      auto again = attributes.next();
      EXPECT_FALSE(again);
      if (!again) {
        EXPECT_EQ(again.error(), a.error());
      }
      return out;
    }
    // A successful result that holds no attribute marks the end of the text, so a clean run adds
    // no `!` entry.
    if (!*a) return out;
    out.push_back(std::string((*a)->name) + "=" + std::string((*a)->value));
  }
}

struct Case {
  const char* text;
  // An error can only be the last entry, since reading stops at the first one.
  std::vector<std::string> expected;
};

TEST(Attributes, SyntaxAndErrors) {
  // Positions are 100 plus a byte index: in ` a="1"b="2"` the second name is at index 6, hence
  // 106. A value missing at the end is reported just past the last byte, an unclosed one at its
  // opening quote.
  const std::vector<Case> cases = {
      {"", {}},
      {"  \t\r\n", {}},
      {R"( a="1" b='2')", {"a=1", "b=2"}},
      {" a = \"x\"\n\tb\r\n=\r\n'y' ", {"a=x", "b=y"}},
      {R"( e="" f='"' g="'")", {"e=", "f=\"", "g='"}},
      {R"( x="&amp;&lt;&#x41;" y="a>b")", {"x=&amp;&lt;&#x41;", "y=a>b"}},
      {R"( xmlns:svg="u" svg:x="1")", {"xmlns:svg=u", "svg:x=1"}},
      {R"( a=1)", {"!value of attribute `a` is not quoted@103"}},
      {R"( a="1" b)", {"a=1", "!attribute `b` has no value@108"}},
      {R"( a b="1")", {"!attribute `a` has no value@103"}},
      {R"( a=)", {"!attribute `a` has no value after `=`@103"}},
      {R"( a=  )", {"!attribute `a` has no value after `=`@105"}},
      {R"( a="1)", {"!unclosed value of attribute `a`@103"}},
      {R"( ="1")", {"!attribute name missing@101"}},
      {R"( a="1"b="2")", {"a=1", "!white space missing between attributes@106"}},
      {R"( a="1" a='2')", {"a=1", "!attribute `a` is repeated@107"}},
      {R"( class="a" id="b" class="c")", {"class=a", "id=b", "!attribute `class` is repeated@118"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_attributes(c.text), c.expected) << c.text;
}

TEST(Attributes, RepeatedNamesFoundAmongMany) {
  // Past the few names compared in place the cursor switches to a hash set; both must catch repeats.
  for (const int count : {3, 8, 9, 50, 100000}) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"v\"";
    const auto fine = read_attributes(text);
    ASSERT_EQ(fine.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(fine.back(), "a" + std::to_string(count - 1) + "=v");
    for (const int repeated : {0, count / 2, count - 1}) {
      const std::string with_repeat = text + " a" + std::to_string(repeated) + "='w'";
      const auto failed = read_attributes(with_repeat);
      // The repeat comes last, so all `count` good attributes precede the one error entry.
      ASSERT_EQ(failed.size(), static_cast<std::size_t>(count) + 1);
      EXPECT_THAT(failed.back(), ::testing::StartsWith("!attribute `a" + std::to_string(repeated) + "` is repeated@"));
    }
  }
}

TEST(Attributes, NamesHaveALimit) {
  // The text starts at 10 and names may have 4 bytes. `abcd` just fits; `abcde` begins at index
  // 10, so its error is at 20.
  Attributes attributes(R"( abcd="1" abcde="2")", 10, 4);
  ASSERT_TRUE(attributes.next());
  const auto failed = attributes.next();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::Limit);
  EXPECT_EQ(failed.error().message(), "limit exceeded: name longer than 4 bytes");
  EXPECT_EQ(failed.error().position(), 20u);
}

TEST(Attributes, ValuePositionsPointIntoTheInput) {
  Attributes attributes(R"( a="xy" b = 'z')", 40);
  const auto a = attributes.next();
  const auto b = attributes.next();
  ASSERT_TRUE(a && *a && b && *b);
  // The position is that of the first byte inside the quotes: index 4 gives 44, and index 13,
  // after the blanks around `=`, gives 53.
  EXPECT_EQ((*a)->value_position, 44u);
  EXPECT_EQ((*b)->value_position, 53u);
  EXPECT_EQ(debug_form(**a), R"(Attribute { name: "a", value: "xy" })");
}

}  // namespace
}  // namespace xml
