/*
 * Checks the two text helpers: decode_utf8, which accepts or rejects bytes as a whole, and
 * resolve_reference, which turns the name between "&" and ";" into UTF-8 text. Both take a place
 * in the document along with their input, so most failing cases check that the error position is
 * absolute and not relative to the string passed in.
 */
#include <xml/text.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace xml {
namespace {

TEST(DecodeUtf8, AcceptsOnlyStrictUtf8) {
  struct Case {
    std::string bytes;
    std::optional<std::uint64_t> bad_at;  // absolute offset of the first bad byte
  };
  // Offsets are 10, the base passed below, plus the index where the bad sequence begins. That is
  // its lead byte, even if a later byte is at fault: "x" followed by a cut-off sequence gives 11,
  // and eight good letters before a stray byte give 18.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"plain ascii text, long enough for the word-at-a-time path", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", std::nullopt},  // é € 😀 U+10FFFF
      {"abcdefgh\xFF", 18},                                                     // stray byte after a fast word
      {"\xC0\xAF", 10},                                                         // overlong "/"
      {"\xE0\x80\xAF", 10},                                                     // overlong, three bytes
      {"ab\xED\xA0\x80", 12},                                                   // surrogate U+D800
      {"\xF4\x90\x80\x80", 10},                                                 // above U+10FFFF
      {"x\xE2\x82", 11},                                                        // cut off at the end
      {"\xE2\x28\xA1", 10},                                                     // bad continuation
      {"\x80", 10},                                                             // lone continuation
  };
  for (const Case& c : cases) {
    const auto decoded = decode_utf8(c.bytes, 10);
    if (!c.bad_at) {
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(*decoded, c.bytes);
    } else {
      ASSERT_FALSE(decoded) << c.bytes;
      EXPECT_EQ(decoded.error().kind(), ErrorKind::Encoding);
      EXPECT_EQ(decoded.error().position(), *c.bad_at);
      EXPECT_EQ(decoded.error().message(),
                "encoding error: invalid UTF-8 sequence at byte " + std::to_string(*c.bad_at));
    }
  }
}

TEST(ResolveReference, CharacterReferencesAndPredefinedEntities) {
  struct Case {
    std::string name;
    // Empty can stand for an error because no reference in the table resolves to empty text.
    std::string text;  // empty: an error
  };
  // Only a lower-case "x" marks hexadecimal, though its digits may be in either case, and leading
  // zeros are allowed. Zero, surrogates and values above 10FFFF fail. Two cases are 65 more than 2
  // to the power 32, so arithmetic that wrapped at 32 bits would wrongly return "A".
  const std::vector<Case> cases = {
      {"lt", "<"},
      {"gt", ">"},
      {"amp", "&"},
      {"apos", "'"},
      {"quot", "\""},
      {"#x41", "A"},
      {"#X41", ""},
      {"#xaBc", "\xE0\xAA\xBC"},
      {"#66", "B"},
      {"#0000000066", "B"},
      {"#x1F600", "\xF0\x9F\x98\x80"},
      {"#x10FFFF", "\xF4\x8F\xBF\xBF"},
      {"#1", "\x01"},
      {"#x1b", "\x1b"},
      {"#0", ""},
      {"#x0", ""},
      {"#", ""},
      {"#x", ""},
      {"#-5", ""},
      {"#+5", ""},
      {"#x110000", ""},
      {"#xD800", ""},
      {"#xDFFF", ""},
      {"#x100000041", ""},
      {"#4294967361", ""},
      {"#12a", ""},
      {"# 1", ""},
      {"LT", ""},
  };
  // One range serves all the cases, whatever their length, since only its start is checked, as the
  // error position.
  const Range at{30, 36};
  for (const Case& c : cases) {
    const auto resolved = resolve_reference(c.name, at);
    if (!c.text.empty()) {
      ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().message();
      EXPECT_EQ(*resolved, c.text) << c.name;
    } else {
      ASSERT_FALSE(resolved) << c.name;
      EXPECT_EQ(resolved.error().kind(), ErrorKind::Escape) << c.name;
      EXPECT_EQ(resolved.error().position(), 30u);
    }
  }
}

TEST(ResolveReference, MessagesNameTheReference) {
  EXPECT_EQ(resolve_reference("#0", {3, 7}).error().message(), "escape error: invalid character reference `&#0;`");
  EXPECT_EQ(resolve_reference("nbsp", {12, 18}).error().message(),
            "escape error: unrecognised entity `&nbsp;` at 12-18");
  // The range starts at the "&" at 5, so "a" is at 6 and the bad byte at 7. The position points at
  // that byte, not at the start of the reference as escape errors do.
  const auto not_utf8 = resolve_reference("a\xFF", {5, 9});
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind(), ErrorKind::Encoding);
  EXPECT_EQ(not_utf8.error().position(), 7u);
}

}  // namespace
}  // namespace xml
