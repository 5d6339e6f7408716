/*
 * Checks the mapping from one control character to its picture, then the conversion of whole
 * texts, which uses that mapping for C0 controls and DEL but gives U+FFFD for C1 controls. The
 * conversion is run through the function that returns a new string and then through the one that
 * appends.
 */
#include "unicode/control_pictures.hpp"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(ControlPictures, OneForEachC0ControlAndDel) {
  EXPECT_EQ(unicode::control_picture(U'\0'), U'\u2400');
  EXPECT_EQ(unicode::control_picture(U'\a'), U'\u2407');
  EXPECT_EQ(unicode::control_picture(U'\x1b'), U'\u241B');
  EXPECT_EQ(unicode::control_picture(U'\x1f'), U'\u241F');
  // DEL needs its own branch: adding its code to U+2400 would give U+247F.
  EXPECT_EQ(unicode::control_picture(U'\x7f'), U'\u2421');
  EXPECT_TRUE(unicode::has_control_picture(U'\x1f'));
  EXPECT_TRUE(unicode::has_control_picture(U'\x7f'));
  EXPECT_FALSE(unicode::has_control_picture(U' '));
  EXPECT_FALSE(unicode::has_control_picture(U'\x80'));
}

TEST(VisibleControls, ShowsWhatATerminalWouldActOn) {
  // Some literals are split because a hex escape takes in every hex digit after it, such as the
  // "e" of "echo". The row with NUL gives its length, since a view made from a plain literal ends
  // at the first NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain text, tab\tand\nline feed", "plain text, tab\tand\nline feed"},
      {"true #\recho hello",
       "true #\xe2\x90\x8d"
       "echo hello"},                                                               // CR: U+240D
      {"\a\b\x1b[31m", "\xe2\x90\x87\xe2\x90\x88\xe2\x90\x9b[31m"},                 // BEL, BS, ESC
      {std::string_view("\0\x1f\x7f", 3), "\xe2\x90\x80\xe2\x90\x9f\xe2\x90\xa1"},  // NUL, US, DEL
      {"a\xc2\x9b"
       "31mb\xc2\x9d"
       "0;t\a",
       "a\xef\xbf\xbd"
       "31mb\xef\xbf\xbd"
       "0;t\xe2\x90\x87"},                                               // C1
      {"\xc2\x80\xc2\x9f", "\xef\xbf\xbd\xef\xbf\xbd"},                  // the ends of C1
      {"\xc2\xa0\xc2\xbb\xe2\x90\x87", "\xc2\xa0\xc2\xbb\xe2\x90\x87"},  // U+00A0, », a literal ␇
      {"\xc2", "\xc2"},                                                  // bad bytes are copied
      {"\x9b\xff", "\x9b\xff"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(unicode::visible_controls(text), shown) << ::testing::PrintToString(std::string{text});
  }
  // Text already in the string must survive, with the picture added after it.
  std::string out = "kept ";
  unicode::append_visible_controls(out, "\r");
  EXPECT_EQ(out, "kept \xe2\x90\x8d");
}

}  // namespace
