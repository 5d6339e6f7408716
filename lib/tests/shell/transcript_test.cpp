/*
 * Checks the value types behind a recorded session: how output is trimmed when an interaction is
 * created, which prompts the input factories set, the exact debug texts, and the messages and
 * cause chains of library and I/O errors. Styled output comes from parsing a string with escape
 * sequences, or from a builder where span borders matter. The tests share no state and may run in
 * any order.
 */
#include "quendle/transcript.hpp"

#include <gtest/gtest.h>

#include "quendle/lib_error.hpp"
#include "styled_text/builder.hpp"

namespace quendle {
namespace {

using styled_text::ColorSpec;
using styled_text::StyledString;
using styled_text::StyledStringBuilder;
using styled_text::TextStyle;

StyledString ansi(std::string_view text) { return StyledString::from_ansi(text).value(); }

// Everything but the foreground keeps its default, so two such styles differ in colour alone.
TextStyle fg(std::uint8_t color) {
  TextStyle style;
  style.fg = ColorSpec::ansi(color);
  return style;
}

// Trimming takes line feeds from the very end and nothing else: "a \n" keeps its blank, "a\t\n"
// its tab, and "a\n\nb\n" the empty line inside it.
TEST(Interaction, CreateDropsOnlyTrailingLineFeeds) {
  struct Case {
    std::string_view output, text;
  };
  for (auto [output, text] : {Case{"a\n\n", "a"}, Case{"\n", ""}, Case{"a \n", "a "}, Case{"a\t\n", "a\t"},
                              Case{"a", "a"}, Case{"a\n\nb\n", "a\n\nb"}, Case{"", ""}}) {
    SCOPED_TRACE(output);
    auto interaction = Interaction::create(UserInput::command("x"), ansi(output));
    EXPECT_EQ(interaction.output.text(), text);
    // An output trimmed down to nothing, such as "\n", must not keep a span of length zero, while
    // unstyled text still has a span.
    EXPECT_EQ(interaction.output.spans().empty(), text.empty());
    EXPECT_FALSE(interaction.exit_status);
  }
}

// The builder makes the spans "ab" at 0, "c\n" at 2 and "\n\n" at 4. Trimming cuts the text from
// six bytes to three, so the last span goes and the middle one shrinks from length 2 to 1.
TEST(Interaction, TrailingSpanOfOnlyLineFeedsDisappearsOthersShrink) {
  StyledStringBuilder builder;
  ASSERT_TRUE(builder.push_text("ab"));
  builder.set_style(fg(2));
  ASSERT_TRUE(builder.push_text("c\n"));
  builder.set_style(fg(1));
  ASSERT_TRUE(builder.push_text("\n\n"));
  auto interaction = Interaction::create(UserInput::command("x"), std::move(builder).build());
  EXPECT_EQ(interaction.output.text(), "abc");
  ASSERT_EQ(interaction.output.spans().size(), 2u);
  EXPECT_EQ(interaction.output.spans()[1].start, 2u);
  EXPECT_EQ(interaction.output.spans()[1].len, 1u);
  EXPECT_EQ(interaction.output.spans()[1].style.fg, ColorSpec::ansi(2));
}

TEST(UserInput, PromptsAndDebugForms) {
  EXPECT_EQ(UserInput::command("ls").prompt, "$");
  EXPECT_EQ(UserInput::repl("1").prompt, ">>>");
  EXPECT_EQ(UserInput::repl_continuation("1").prompt, "...");
  // A prompt read back from elsewhere equals the shared constant.
  EXPECT_EQ(UserInput("x", std::string(">>>")), UserInput::repl("x"));
  // A custom prompt keeps its blanks; it is not reduced to the known "$".
  EXPECT_EQ(UserInput("x", std::string(" $ ")).prompt, " $ ");

  // Quotes and line feeds in the text come out escaped, which keeps the debug form on one line.
  EXPECT_EQ(debug_form(UserInput::command("echo \"a\"\nb").hide()),
            R"(UserInput { text: "echo \"a\"\nb", prompt: Some("$"), hidden: true })");
  EXPECT_EQ(debug_form(UserInput("x", std::nullopt)), R"(UserInput { text: "x", prompt: None, hidden: false })");
  EXPECT_EQ(debug_form(ExitStatus(-3)), "ExitStatus(-3)");

  Interaction interaction(UserInput::command("ls"), ansi("\x1b[31mred\x1b[0m plain"), ExitStatus(0));
  EXPECT_EQ(debug_form(interaction),
            "Interaction { input: UserInput { text: \"ls\", prompt: Some(\"$\"), hidden: false }, output: " +
                debug_form(interaction.output) + ", exit_status: Some(ExitStatus(0)) }");
}

TEST(Transcript, AppendsAndIndexes) {
  Transcript transcript;
  EXPECT_TRUE(transcript.empty());
  transcript.add_interaction(Interaction::create(UserInput::command("a"), ansi("1\n")));
  transcript.add_interaction(Interaction::create(UserInput::command("b"), ansi("2")));
  ASSERT_EQ(transcript.size(), 2u);
  EXPECT_EQ(transcript[1].input.text, "b");
  // Indexing gives access to the stored interaction itself, so the change shows through
  // interactions() too.
  transcript[0].exit_status = ExitStatus(1);
  EXPECT_EQ(transcript.interactions()[0].exit_status, ExitStatus(1));
}

TEST(LibError, MessagesDebugFormsAndChains) {
  LibError ansi_error(styled_text::AnsiError::unfinished_sequence());
  EXPECT_EQ(ansi_error.message(), "ANSI escape sequence parsing error: Unfinished ANSI escape sequence");
  EXPECT_EQ(debug_form(ansi_error), "Ansi(UnfinishedSequence)");

  LibError io(IoError(IoErrorKind::BrokenPipe, "gone"));
  EXPECT_EQ(io.message(), "I/O error: gone");
  EXPECT_EQ(debug_form(io), R"(Io(IoError { kind: BrokenPipe, message: "gone" }))");

  // The message already includes the outermost cause, and the report then lists that cause again
  // as number 0.
  auto font = LibError::font_embedding(error_chain::Error("no glyphs", error_chain::Error("empty set")));
  EXPECT_EQ(font.message(), "font embedding error: no glyphs");
  auto chain = error_chain::Error::from(font);
  EXPECT_EQ(chain.report(), "font embedding error: no glyphs\n\nCaused by:\n    0: no glyphs\n    1: empty set");
}

TEST(IoError, OsErrorsKeepTheirKindAndWrappedErrorsTheirCauses) {
  auto error = IoError::from_errno(EPIPE);
  EXPECT_EQ(error.kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(error.message(), "Broken pipe (os error 32)");
  EXPECT_EQ(error.raw_os_error(), EPIPE);
  EXPECT_EQ(debug_form(error), R"x(IoError { kind: BrokenPipe, os_error: 32, message: "Broken pipe (os error 32)" })x");
  EXPECT_EQ(IoError::from_errno(ENOENT).kind(), IoErrorKind::NotFound);
  EXPECT_EQ(IoError::from_errno(EACCES).kind(), IoErrorKind::PermissionDenied);
  EXPECT_EQ(IoError::from_errno(EIO).kind(), IoErrorKind::Other);

  // The wrapping error takes over the message of the error inside. A single cause is printed
  // without a number, unlike the two causes in the font error above.
  IoError wrapped(IoErrorKind::Other, error_chain::Error("cannot open pty", error_chain::Error("no devices")));
  EXPECT_EQ(wrapped.message(), "cannot open pty");
  EXPECT_EQ(error_chain::Error::from(wrapped).report(), "cannot open pty\n\nCaused by:\n    no devices");
}

}  // namespace
}  // namespace quendle
