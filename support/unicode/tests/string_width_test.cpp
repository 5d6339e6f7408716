/*
 * Checks the display width of whole strings against a table that runs from ASCII and line breaks
 * through combining marks and emoji sequences to bytes that are not UTF-8.
 */
#include "unicode/string_width.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(StringWidth, ColumnsOfWholeStrings) {
  struct Row {
    std::string text;
    std::size_t width;
    const char* what;
  };
  // Adding up widths character by character would fail here: the family's three emoji would give
  // 6, but as one cluster they take 2. Four regional indicators pair up into two flags, so 2 + 2 =
  // 4. The cut sequence has two bad bytes and an "a", so 1 + 1 + 1 = 3.
  const std::vector<Row> rows = {
      {"", 0, "empty"},
      {"abc", 3, "ASCII"},
      {"a\r\nb", 3, "CR before LF counts 0"},
      {"a\rb", 3, "a lone CR counts 1"},
      {"\r\n\r\n", 2, "two line breaks"},
      {"\t", 1, "tab"},
      {"\x07\x1b\x7f", 3, "control characters count 1"},
      {"\u0085\u00a0", 2, "C1 control and no-break space"},
      {"\u4e2d", 2, "CJK ideograph"},
      {"\u00e9\r\n", 2, "CR LF after a non-ASCII character"},
      {"e\u0301", 1, "combining acute accent"},
      {"\u200b", 0, "zero width space"},
      {"\uff21", 2, "fullwidth letter"},
      {"\U0001f600", 2, "emoji"},
      {"\U0001f468\u200d\U0001f469\u200d\U0001f467", 2, "ZWJ family"},
      {"\U0001f3f3\ufe0f\u200d\U0001f308", 2, "ZWJ rainbow flag"},
      {"\u2764", 1, "heart, text presentation by default"},
      {"\u2764\ufe0f", 2, "heart with VS16"},
      {"\u231a", 2, "watch, emoji presentation by default"},
      {"\u231a\ufe0e", 1, "watch with VS15"},
      {"1\ufe0f\u20e3", 2, "keycap"},
      {"\U0001f44d\U0001f3fd", 2, "emoji modifier"},
      {"\U0001f3fd", 2, "lone emoji modifier"},
      {"\U0001f1e9\U0001f1ea", 2, "flag"},
      {"\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7", 4, "two flags"},
      {"\U0001f1e9", 1, "lone regional indicator"},
      {"\U0001f3f4\U000e0067\U000e0062\U000e0065\U000e006e\U000e0067\U000e007f", 2, "tag sequence"},
      {"\u1100\u1161\u11a8", 2, "Hangul jamo cluster"},
      {"a\U0001f600b", 4, "mixed"},
      {"\xff"
       "a",
       2, "a stray byte counts 1"},
      {"\xe4\xb8"
       "a",
       3, "a cut sequence counts 1 a byte"},
  };
  // A mismatch does not stop the loop, so one run reports each failing row by its description.
  for (const Row& r : rows) EXPECT_EQ(unicode::string_width(r.text), r.width) << r.what;
}

}  // namespace
