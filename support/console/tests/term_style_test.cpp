/*
 * Compares the escape sequence that starts a style, and the one that resets it, with literal text.
 */
#include "console/term_style.hpp"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(TermStyle, StartSequence) {
  struct Case {
    TermStyle style;
    std::string start;
  };
  // Basic color 7 gives 37, but 8 starts the bright range at 90, so 10 gives 92. Attributes
  // precede the color within one sequence, and an empty style yields no bytes.
  for (const auto& c : {
           Case{TermStyle{}, ""},
           Case{TermStyle{.bold = true}, "\x1b[1m"},
           Case{TermStyle{.underline = true}, "\x1b[4m"},
           Case{TermStyle{.fg = TermColor::basic(1)}, "\x1b[31m"},
           Case{TermStyle{.fg = TermColor::basic(7)}, "\x1b[37m"},
           Case{TermStyle{.fg = TermColor::basic(8)}, "\x1b[90m"},
           Case{TermStyle{.fg = TermColor::basic(10)}, "\x1b[92m"},
           Case{TermStyle{.fg = TermColor::basic(15)}, "\x1b[97m"},
           Case{TermStyle{.fg = TermColor::indexed(244)}, "\x1b[38;5;244m"},
           Case{TermStyle{.fg = TermColor::basic(3), .bold = true, .underline = true}, "\x1b[1;4;33m"},
       }) {
    EXPECT_EQ(c.style.start(), c.start);
  }
  EXPECT_EQ(TermStyle::reset(), "\x1b[0m");
}

}  // namespace
}  // namespace console
