/*
 * Checks the exact text that parse errors give as message, debug form, fmt output and error-chain
 * report. One test runs a table of bare errors; the other adds a range to an error and turns the
 * result into an `error_chain::Error`. Texts are compared whole, so a change of wording or
 * punctuation in the errors has to be made here too.
 */
#include "quendle/snapshot/parse_error.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendle::test {
namespace {

TEST(ParseError, MessagesAndDebugForms) {
  // The position 4 shows up in the debug form only; the message leaves it out.
  const xml::Error syntax(xml::ErrorKind::Syntax, "unclosed comment", 4);
  struct Case {
    ParseError error;
    std::string message;
    std::string debug;
  };
  const std::vector<Case> cases = {
      {ParseError::unexpected_root("html"), "unexpected root XML tag: <html>; expected <svg>",
       R"(UnexpectedRoot("html"))"},
      {ParseError::invalid_container(), "invalid transcript container", "InvalidContainer"},
      {ParseError::invalid_exit_status(ExitStatusError(ExitStatusError::Kind::Empty)),
       "invalid exit status: cannot parse integer from empty string",
       "InvalidExitStatus(ParseIntError { kind: Empty })"},
      {ParseError::unexpected_eof(), "unexpected EOF", "UnexpectedEof"},
      {ParseError::invalid_hard_break(), "invalid hard line break", "InvalidHardBreak"},
      {ParseError::xml(syntax), "error parsing XML: syntax error: unclosed comment",
       R"(Xml(Error { kind: Syntax, detail: "unclosed comment", position: 4 }))"},
      {ParseError::unexpected_escape_char(), "Text contains 0x1b escape char", "UnexpectedEscapeChar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(debug_form(c.error), c.debug);
    // Formatting with fmt must give the same text as `message()`, not the debug form.
    EXPECT_EQ(fmt::format("{}", c.error), c.message);
  }
}

TEST(ParseError, LocatedErrorsShowTheRangeAndCarryTheInnerCause) {
  const LocatedParseError root{ParseError::unexpected_root("html"), {0, 6}};
  EXPECT_EQ(root.message(), "at 0-6: unexpected root XML tag: <html>; expected <svg>");
  EXPECT_EQ(debug_form(root), R"(LocatedParseError { inner: UnexpectedRoot("html"), location: 0..6 })");
  // An unexpected root wraps no other error, so its report is one line with no "Caused by" part.
  EXPECT_EQ(error_chain::Error::from(root).report(), "at 0-6: unexpected root XML tag: <html>; expected <svg>");

  // The wrapped error's text appears twice: after "error parsing XML: " in the first line, then
  // alone as the cause. The empty range 9..9 still prints both ends.
  const LocatedParseError xml{ParseError::xml(xml::Error(xml::ErrorKind::IllFormed, "`&` without `;`", 9)), {9, 9}};
  EXPECT_EQ(error_chain::Error::from(xml).report(),
            "at 9-9: error parsing XML: ill-formed document: `&` without `;`\n\nCaused by:\n"
            "    ill-formed document: `&` without `;`");

  // The cause is the integer error itself, so the "invalid exit status: " prefix is not repeated
  // there.
  const LocatedParseError status{ParseError::invalid_exit_status(ExitStatusError(ExitStatusError::Kind::InvalidDigit)),
                                 {10, 42}};
  EXPECT_EQ(error_chain::Error::from(status).report(),
            "at 10-42: invalid exit status: invalid digit found in string\n\nCaused by:\n"
            "    invalid digit found in string");
}

}  // namespace
}  // namespace quendle::test
