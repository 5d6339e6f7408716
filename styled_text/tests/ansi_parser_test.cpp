#include <gtest/gtest.h>

#include "styled_text/rich_writer.hpp"
#include "styled_text/styled_string.hpp"
#include "test_support.hpp"

using namespace styled_text;
using namespace styled_text::testing;
using unicode::Utf8Error;

namespace {

// What a parse gives, compactly: the rich-markup form, or "error: " and the message.
std::string outcome(std::string_view input) {
  const auto parsed = StyledString::from_ansi(input);
  return parsed ? to_rich(*parsed) : "error: " + parsed.error().message();
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

void check(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input), c.expected) << ::testing::PrintToString(std::string{c.input});
  }
}

}  // namespace

TEST(FromAnsi, LinesAndPlainText) {
  check({
      {"", R"("")"},
      {"\n", R"("\n")"},
      {"a\n", R"("a\n")"},
      {"a\tb\x07"
       "c\x08",
       R"("a\tb\u{7}c\u{8}")"},              // other control characters stay in the text
      {"\x1b[31ma\nb", R"("[[red]]a\nb")"},  // a colour carries over the line feed and the next line
      {"\x1b[31ma\x1b[0m\n", R"("[[red]]a[[/]]\n")"},
      {"a\x1b[32m\n", R"("a[[green]]\n")"},  // the line feed takes the style at the end of its line
  });
}

TEST(FromAnsi, CarriageReturnRule) {
  check({
      {"abc\rxy", R"("xy")"},
      {"abcdef\rxy", R"("xy")"},  // the whole earlier text goes, not only what was written over
      {"abc\r", R"("abc")"},
      {"abc\r\n", R"("abc\n")"},
      {"abc\r\x1b[0m", R"("abc")"},
      {"a\rb\rc", R"("c")"},
      {"\x1b[31mred\rblue", R"("blue")"},  // styles set before the carriage return go with the text
      {"\x1b[31mred\r\x1b[1mblue", R"("[[bold]]blue")"},
      {"x\x1b[32m\n\x1b[31mred\rblue", R"("x[[green]]\nblue")"},  // the style current before the line stays
      {"\x1b[3\r1m", R"("1m")"},                                  // the cut sequence lies in the dropped part
      {"ab\x1b\rcd", R"("cd")"},
      {"\x1b[38mabc\rxy", R"("xy")"},  // errors in dropped segments are never seen
      {"a\r\x1b[1m\r", R"("a")"},      // only sequences after the carriage returns: nothing is dropped
      {"ab\r\x1b", "error: Unfinished ANSI escape sequence"},
      {"ab\x1b\r", "error: Unrecognized escape sequence (first byte is 13)"},
      // The backward inspection finds the unfinished sequence before the main scan would meet the colour.
      {"\x1b[38m\r\x1b", "error: Unfinished ANSI escape sequence"},
      // A line without CR is one segment, and its leading sequences are inspected the same way.
      {"\x1b[38m\x1b", "error: Unfinished ANSI escape sequence"},
      {"\x1b[48;m\x1b"
       "a",
       "error: Unrecognized escape sequence (first byte is 97)"},
      {"\x1b[38;m\x1b[\x1b", "error: Invalid final byte for an SGR escape sequence: 27"},
      {"ok\n\x1b[K\x1b[38;7m\x1b", "error: Unfinished ANSI escape sequence"},
      {"\x1b[38m\x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b", "error: Unfinished ANSI escape sequence"},
      {"\x1b[38m\x1b[1mX\x1b", "error: Unfinished color spec"},  // only the leading sequences come first
      {"a\x1b[38m\x1b", "error: Unfinished color spec"},
      {"\x1b[1m\x1b[K\x1b]0;t\x07\x1b[31mX", R"("[[bold red]]X")"},
      {"\x1b[1m\x1b[3m\x1b[4m\x1b[9m\x1b[7m\x1b[31mX", R"("[[bold italic underline strike invert red]]X")"},
      {"\x1b]0;x\ry\rz", R"("z")"},
      {"a\r\x1b]0;x\r", "error: Unfinished ANSI escape sequence"},
      // A later segment of sequences only keeps the content before it, and its style reaches the line feed.
      {"abc\rxy\r\x1b[1m\nz", R"("xy[[bold]]\nz")"},
      // A carriage return inside a sequence: an ordinary byte in the main scan, the end of the segment while
      // segments are inspected.
      {"x\x1b[1\r", "error: Invalid final byte for an SGR escape sequence: 13"},
      {"\x1b[1\r", "error: Unfinished ANSI escape sequence"},
  });
}

TEST(FromAnsi, SgrParametersReadAsNumbers) {
  check({
      {"\x1b[1;31mA\x1b[0mB", R"("[[bold red]]A[[/]]B")"},
      {"\x1b[mX", R"("X")"},
      {"\x1b[;1mX", R"("[[bold]]X")"},
      {"\x1b[1;mX", R"("X")"},
      // Leading zeros as terminals read them: what GNU ls and grep write for bold.
      {"\x1b[01mX", R"("[[bold]]X")"},
      {"\x1b[01;34mX", R"("[[bold blue]]X")"},
      {"\x1b[001;04;0031mX", R"("[[bold underline red]]X")"},
      {"\x1b[022;09;0107mX", R"("[[strike on white!]]X")"},
      {"\x1b[1;31;00mX", R"("X")"},
      {"\x1b[1;000000000000000000000031mX", R"("[[bold red]]X")"},
      {"\x1b[1;100000000000000000000031mX", R"("[[bold]]X")"},  // no known number
      {"\x1b[1 mX", R"("X")"},                                  // bytes 0x20-0x2F are part of the parameter text
      {"\x1b[2;3;4;5mX", R"("[[italic dim underline blink]]X")"},
      {"\x1b[6;7;8;9mX", R"("[[strike invert blink hidden]]X")"},
      {"\x1b[1;2;22mX", R"("X")"},
      {"\x1b[3;4;5;7;8;9;23;24;25;27;28;29mX", R"("X")"},
      {"\x1b[31;39;41;49mX", R"("X")"},
      {"\x1b[30;47mX", R"("[[black on white]]X")"},
      {"\x1b[97;100mX", R"("[[white! on black!]]X")"},
      {"\x1b[90;107mX", R"("[[black! on white!]]X")"},
      {"\x1b[20;21;26;53;58;98;108;4:3;000mX", R"("X")"},
      {"\x1b[1;31;59;38:5:1;+1;-0;1?;=1mX", R"("[[bold red]]X")"},  // what is no number is passed over
      {"\x1b[58;5;3mX", R"("[[italic blink]]X")"},  // "58" takes no colour: "5" and "3" stand on their own
      {"\x1b[31m\x1b[1mX\x1b[22mY", R"("[[bold red]]X[[red]]Y")"},
  });
}

TEST(FromAnsi, ExtendedColors) {
  check({
      {"\x1b[38;5;208mX", R"("[[#ff8700]]X")"},
      {"\x1b[38;5;mX", R"("[[black]]X")"},
      {"\x1b[38;5;9mX", R"("[[red!]]X")"},
      {"\x1b[38;5;0255mX", R"("[[#eee]]X")"},  // leading zeros are fine for numbers
      {"\x1b[48;2;1;2;3mX", R"("[[on #010203]]X")"},
      {"\x1b[38;2;+10;0;0mX", R"("[[#0a0000]]X")"},  // "+" reads as a sign
      {"\x1b[38;2;;;mX", R"("[[#000]]X")"},
      {"\x1b[38;5;1;1mX", R"("[[bold red]]X")"},  // parameters after the colour go on as usual
      {"\x1b[38;2;1;2;3;4mX", R"("[[underline #010203]]X")"},
      {"\x1b[38;5;00000000000001mX", R"("[[red]]X")"},
      {"\x1b[38;5;+256m", "error: Failed parsing color index: number too large to fit in target type"},
      {"\x1b[38; 5;1m", "error: Invalid type of a color spec:  5"},  // intermediate bytes are parameter text
      {"\x1b[38m", "error: Unfinished color spec"},
      {"\x1b[38;5m", "error: Unfinished color spec"},
      {"\x1b[38;2;1;2m", "error: Unfinished color spec"},
      {"\x1b[48;2m", "error: Unfinished color spec"},
      {"\x1b[38;7m", "error: Invalid type of a color spec: 7"},
      {"\x1b[38;05;1m", "error: Invalid type of a color spec: 05"},
      {"\x1b[38;;1m", "error: Invalid type of a color spec: "},
      {"\x1b[38;2;256;0;0m", "error: Failed parsing color index: number too large to fit in target type"},
      {"\x1b[38;5;-1m", "error: Failed parsing color index: invalid digit found in string"},
      {"\x1b[38;5;+m", "error: Failed parsing color index: invalid digit found in string"},
      {"\x1b[38;5;-m", "error: Failed parsing color index: invalid digit found in string"},
      {"\x1b[38;5;1?m", "error: Failed parsing color index: invalid digit found in string"},
      {"\x1b[38;5;300?m", "error: Failed parsing color index: number too large to fit in target type"},
      // All three components are taken first, then read in order: green fails before blue.
      {"\x1b[38;2;1;?;300m", "error: Failed parsing color index: invalid digit found in string"},
      {"\x1b[38;2;1;300;?m", "error: Failed parsing color index: number too large to fit in target type"},
  });
}

TEST(FromAnsi, OtherSequences) {
  check({
      {"\x1b[2J\x1b[?25lX", R"("X")"},
      {"\x1b[K\x1b[1;1H\x1b[ qX", R"("X")"},
      {"\x1b]0;title\x07X", R"("X")"},
      {"\x1b]0;title\x1b\\X", R"("X")"},
      {"\x1b]0;title", "error: Unfinished ANSI escape sequence"},
      {"\x1b]0;t\x1b", "error: Unfinished ANSI escape sequence"},
      {"\x1b]0;t\x1bx", "error: Unrecognized escape sequence (first byte is 120)"},
      {"a\x1b]0;\xff\x07"
       "b",
       R"("ab")"},  // a skipped command is not text: no UTF-8 check
      {"\x1b[\xffm", "error: Invalid final byte for an SGR escape sequence: 255"},
      {"\x1b", "error: Unfinished ANSI escape sequence"},
      {"\x1b[31", "error: Unfinished ANSI escape sequence"},
      {"\x1b[31\nm", "error: Unfinished ANSI escape sequence"},  // no sequence spans a line feed
      {"\x1b[1\x07", "error: Invalid final byte for an SGR escape sequence: 7"},
      {"\x1b[1\x7f", "error: Invalid final byte for an SGR escape sequence: 127"},
      {"\x1bX", "error: Unrecognized escape sequence (first byte is 88)"},
      // Selecting ASCII as a character set (what `tput sgr0` writes) changes nothing; other sets are not read.
      {"\x1b(BX\x1b)B\x1b[1mY", R"("X[[bold]]Y")"},
      {"a\x1b(B\x1b[m\r\x1b(B", R"("a")"},
      {"\x1b(", "error: Unrecognized escape sequence (first byte is 40)"},
      {"\x1b(0", "error: Unrecognized escape sequence (first byte is 40)"},
      {"\x1b(A", "error: Unrecognized escape sequence (first byte is 40)"},
      {"\x1b)0", "error: Unrecognized escape sequence (first byte is 41)"},
      {"\x1b(\nB", "error: Unrecognized escape sequence (first byte is 40)"},
      {"\x1b*B", "error: Unrecognized escape sequence (first byte is 42)"},
      {"\x1b=", "error: Unrecognized escape sequence (first byte is 61)"},
  });
}

TEST(FromAnsi, Utf8IsCheckedPerTextRun) {
  check({
      {"\xff", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"a\xe2\x82", "error: UTF-8 decoding error: incomplete utf-8 byte sequence from index 1"},
      // A character cut by an escape sequence is incomplete in the run before it.
      {"\xe2\x82\x1b[0m\xac", "error: UTF-8 decoding error: incomplete utf-8 byte sequence from index 0"},
      {"ab\x1b[1mc\xff", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 1"},
      {"abc\nd\xff", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 1"},
      {"ok\n\xe2\x82\nmore", "error: UTF-8 decoding error: incomplete utf-8 byte sequence from index 0"},
      {"ab\r\xff", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"a\rbc\xed\xa0\x80", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xff\rb", R"("b")"},  // never seen in a dropped segment
      {"\xe2\x82\r\xac", "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", R"("é€😀")"},
  });
}

TEST(FromAnsi, ErrorKindsAndPayloads) {
  const auto e = StyledString::from_ansi("\x1bX").error();
  EXPECT_EQ(e.kind(), AnsiError::Kind::UnrecognizedSequence);
  EXPECT_EQ(e.byte(), 88);
  EXPECT_EQ(debug_form(e), "UnrecognizedSequence(88)");
  EXPECT_EQ(fmt::format("{}", e), "Unrecognized escape sequence (first byte is 88)");
  const auto utf8 = StyledString::from_ansi("a\xe2\x82").error();
  EXPECT_EQ(utf8.kind(), AnsiError::Kind::Utf8);
  EXPECT_EQ(utf8.utf8_error(), (Utf8Error{1, std::nullopt}));
  EXPECT_EQ(debug_form(utf8), "Utf8(Utf8Error { valid_up_to: 1, error_len: None })");
  EXPECT_EQ(debug_form(StyledString::from_ansi("\x1b[38;7m").error()), R"(InvalidColorType("7"))");
  EXPECT_EQ(debug_form(StyledString::from_ansi("\x1b[38;5;999m").error()),
            "InvalidColorIndex(ParseIntError { kind: PosOverflow })");
  EXPECT_EQ(debug_form(StyledString::from_ansi("\x1b[1\x07").error()), "InvalidSgrFinalByte(7)");
  EXPECT_EQ(debug_form(StyledString::from_ansi("\x1b").error()), "UnfinishedSequence");
}

TEST(FromAnsi, SpansAreThoseOfABuiltString) {
  const auto parsed = StyledString::from_ansi("\x1b[1;31mA\x1b[0mB\x1b[48;5;16m\x1b[38;5;196mC\nD");
  ASSERT_TRUE(parsed);
  const TextStyle bold_red{.fg = ColorSpec::ansi(1), .effects = EffectFlags::BOLD};
  const TextStyle rgb{.fg = ColorSpec::rgb(255, 0, 0), .bg = ColorSpec::rgb(0, 0, 0)};
  EXPECT_EQ(parsed->text(), "ABC\nD");
  EXPECT_EQ(parsed->spans(), (std::vector<StyledSpan>{{0, 1, bold_red}, {1, 1, {}}, {2, 3, rgb}}));
}

// Counting ESC and "m" bytes before a line is parsed: a line where every byte is one of them, far
// past what one lane of the count holds (the sanitizer build checks the arithmetic).
TEST(FromAnsi, LinesDenseWithEscapesAndFinals) {
  const std::string finals(2048, 'm');
  EXPECT_EQ(outcome("\x1b[1mbold\x1b[0m " + finals + "\n"), "\"[[bold]]bold[[/]] " + finals + "\\n\"");
  EXPECT_EQ(outcome("x" + std::string(2048, '\x1b')), "error: Unrecognized escape sequence (first byte is 27)");
  std::string resets;
  for (int i = 0; i < 2048; ++i) resets += "\x1b[m";
  EXPECT_EQ(outcome(resets + "m\x1b[1mb"), "\"m[[bold]]b\"");
}

TEST(FromAnsi, LongPlainInputWithOneBadLine) {
  // The fast path over plain lines must report the same error as a line-by-line scan would.
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "plain line of text\n";
  input += "bad \xc3\n";
  EXPECT_EQ(outcome(input), "error: UTF-8 decoding error: incomplete utf-8 byte sequence from index 4");
  input.back() = 'x';
  EXPECT_EQ(outcome(input), "error: UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 4");
}

// Sequences that set no style (erasing, cursor movement) take no room in the result, however many there are.
TEST(FromAnsi, KeepsNoRoomForSequencesThatMakeNoSpans) {
  std::string erasing;
  std::string progress;
  for (int i = 0; i < 100'000; ++i) {
    erasing += "\x1b[K";
    progress += "\x1b[2K\x1b[1Gitem done\n";
  }
  for (const std::string& input : {erasing, progress}) {
    const auto parsed = StyledString::from_ansi(input);
    ASSERT_TRUE(parsed);
    EXPECT_LE(parsed->spans().size(), 1u);
    EXPECT_LE(parsed->span_capacity(), 4u);
    EXPECT_LE(parsed->text().capacity(), std::max<std::size_t>(4 * parsed->text().size(), 15));
  }
}

// An input handed over is given back in pages as the parse passes them: what is still to be read must stay
// intact, whether the input is long plain text, colour on every line or one line far longer than a page step,
// and whatever error comes at its end.
TEST(FromAnsi, OwnedInputGivesTheSameResultAsABorrowedOne) {
  std::string plain;
  while (plain.size() < (9u << 20)) plain += "plain text of a build log, line " + std::to_string(plain.size()) + "\n";
  std::string colour;
  while (colour.size() < (9u << 20)) {
    colour += "\x1b[1;3" + std::to_string(colour.size() % 8) + "mword\x1b[0m and more\r\x1b[Kover\n";
  }
  const std::string mixed = plain.substr(0, 5u << 20) + colour.substr(0, 5u << 20) + plain.substr(0, 3u << 20);
  const std::string long_line = std::string(7u << 20, 'x') + "\x1b[31m" + std::string(1u << 20, 'y') + "\n";
  const std::string tails[] = {"", "\x1b[38;5;300mz", "bad \xc3\n", "\x1b]0;title"};
  for (const std::string_view body :
       {std::string_view{plain}, std::string_view{colour}, std::string_view{mixed}, std::string_view{long_line}}) {
    for (const std::string& tail : tails) {
      const std::string input = std::string{body} + tail;
      const auto borrowed = StyledString::from_ansi(input);
      const auto owned = StyledString::from_owned_ansi(std::string{input});
      ASSERT_EQ(owned.has_value(), borrowed.has_value()) << tail;
      if (borrowed) {
        ASSERT_TRUE(*owned == *borrowed) << tail;
        ASSERT_TRUE(satisfies_invariants(*owned));
      } else {
        ASSERT_EQ(owned.error(), borrowed.error()) << tail;
      }
    }
  }
}
