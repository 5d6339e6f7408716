/*
 * Feeds small SVG documents to Transcript::from_svg and compares the transcript read, or the
 * located error, with a line of text. Tables of cases go through check, which reads each document
 * in large chunks and again byte by byte, and describe turns either outcome into the string
 * compared. The html and pure helpers put a frame around the blocks under test, so the byte
 * positions in expected errors shift whenever a frame or a shared block changes. Reading from a
 * pipe, very large documents and logging are tested outside the tables.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <styled_text/rich_writer.hpp>
#include <tracing/testing.hpp>
#include <unistd.h>
#include <xml/byte_source.hpp>

#include "quendle/snapshot/parse_error.hpp"
#include "quendle/transcript.hpp"

namespace quendle {
namespace {

// One line per interaction, "prompt|text|flags => output", or the located error's message.
std::string describe(const std::expected<Transcript, test::LocatedParseError>& read) {
  if (!read) return read.error().message();
  std::string out;
  for (const Interaction& i : read->interactions()) {
    if (!out.empty()) out += "\n";
    // Tells a missing prompt, "-", from one that is present but empty, "[]"; the parser keeps the
    // two apart.
    out += i.input.prompt ? "[" + *i.input.prompt + "]" : "-";
    out += "|" + i.input.text + "|";
    if (i.input.hidden) out += " hidden";
    if (i.exit_status) out += " exit " + std::to_string(i.exit_status->code());
    // Output is written as quoted rich text, so its line feeds appear in expected strings as a
    // backslash and "n", while those of an input are real line feeds. An "a" of class fg1 reads
    // "[[red]]a".
    out += " => " + styled_text::to_rich(i.output);
  }
  return out.empty() ? "(empty)" : out;
}

// The chunk size limits how many bytes the source hands over at a time; 1 puts every token across
// a buffer edge.
std::expected<Transcript, test::LocatedParseError> read_svg(std::string_view svg, std::size_t chunk = 8192) {
  xml::MemorySource source(svg, chunk);
  xml::BufferedReader input(source);
  return Transcript::from_svg(input);
}

// The frame of the HTML template around `body`, and of the pure-SVG one.
std::string html(const std::string& body) {
  // The frame before the body is 126 bytes long, which is why many expected errors start at 126.
  // INPUT adds 72 bytes, so a block after it starts at 198.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><switch><g><foreignObject>"
         "<div xmlns=\"http://www.w3.org/1999/xhtml\" class=\"container\">" +
         body + "</div></foreignObject></g></switch></svg>";
}
// The leading group is not a container and must be passed over; the container is the second group,
// whose first class token is "container".
std::string pure(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><g class=\"input-bg\"><rect/></g><g class=\"container fg7\">" +
         body + "</g></svg>";
}
const std::string INPUT = R"(<div class="input"><pre><span class="prompt">$</span> ls -al</pre></div>)";
const std::string OUTPUT = R"(<div class="output"><pre><span class="line">x</span></pre></div>)";

struct Case {
  std::string name;
  std::string svg;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(describe(read_svg(c.svg)), c.expected) << c.name << "\n" << c.svg;
    // The bytes may arrive in any pieces.
    EXPECT_EQ(describe(read_svg(c.svg, 1)), c.expected) << c.name << " (1-byte reads)";
  }
}

TEST(FromSvg, WhereReadingStopsAndWhatTheEndYields) {
  // Positions are byte ranges: "<html>" at the start is 0-6, and an unexpected end is an empty
  // range at the document's length. A byte-order mark is not counted. A document may end after a
  // complete block even with its root still open, but not inside a block. In the case cut after an
  // output block, 26 bytes of opening tags, 72 of INPUT and 64 of OUTPUT put the unclosed tag at
  // 162.
  check({
      {"empty input", "", "at 0-0: unexpected EOF"},
      {"only comments", "<?xml version=\"1.0\"?>\n<!-- c -->", "at 32-32: unexpected EOF"},
      {"empty-element root", "<svg/>", "at 6-6: unexpected EOF"},
      {"other root", "<html><body/></html>", "at 0-6: unexpected root XML tag: <html>; expected <svg>"},
      {"root name not UTF-8", "<h\xFFtml>", "at 0-7: unexpected root XML tag: <h\xEF\xBF\xBDtml>; expected <svg>"},
      {"byte-order mark not counted", "\xEF\xBB\xBF<html>", "at 0-6: unexpected root XML tag: <html>; expected <svg>"},
      {"root without container", "<svg></svg>", "at 11-11: unexpected EOF"},
      {"container without inputs", html(""), "(empty)"},
      {"input and output", html(INPUT + OUTPUT), "[$]|ls -al| => \"x\""},
      {"last input without output", html(OUTPUT + INPUT), "[$]|ls -al| => \"\""},
      {"input after input", html(INPUT + INPUT + OUTPUT), "[$]|ls -al| => \"\"\n[$]|ls -al| => \"x\""},
      {"nothing after the root is read", html(INPUT + OUTPUT) + "<<oops &bad; </nope>", "[$]|ls -al| => \"x\""},
      {"cut after an output block", "<svg><g class=\"container\">" + INPUT + OUTPUT + "<div class=\"input\"",
       "at 162-162: error parsing XML: syntax error: unclosed start tag"},
      {"cut after a complete block, root open", "<svg><g class=\"container\">" + INPUT + OUTPUT,
       "[$]|ls -al| => \"x\""},
      {"cut between tags inside a block",
       "<svg><g class=\"container\"><div class=\"output\"></div>" + INPUT + "<div class=\"output\"><pre>",
       "at 149-149: unexpected EOF"},
      {"mismatched end tag", "<svg><g class=\"container\"></svg>",
       "at 26-26: error parsing XML: ill-formed document: mismatched end tag: expected `</g>`, found `</svg>`"},
      {"malformed text inside a block", html("<div class=\"input\"><pre>a & b</pre></div>"),
       "at 152-152: error parsing XML: ill-formed document: `&` without `;`"},
  });
}

// What the XML reader refuses where it stands is the snapshot reader's located error, with the byte
// or the limit named.
TEST(FromSvg, ForbiddenCharactersAndLimitsAreLocatedErrors) {
  const std::string block = "<div class=\"output\"><pre>";
  // Seven elements are open before the spans: svg, switch, g, foreignObject, two divs and pre. The
  // 1018th span is therefore the first beyond 1024 levels, and 1100 are more than enough.
  std::string nested = html(block);
  for (int i = 0; i < 1100; ++i) nested.insert(nested.size() - 40, "<span>");
  // The NUL case gives its length, 15, since the literal would otherwise end at the NUL. Its error
  // is located at the start of the text, 151, while the message names the byte itself: 153, after
  // the two letters of "ok".
  check({
      {"NUL in block text", html(block + std::string("ok\0</pre></div>", 15)),
       "at 151-151: error parsing XML: ill-formed document: character U+0000 at byte 153 is not allowed"},
      {"ESC in block text", html(block + "\x1b[31m</pre></div>"),
       "at 151-151: error parsing XML: ill-formed document: character U+001B at byte 151 is not allowed"},
      {"a name past its limit", html("<" + std::string(5000, 'a') + "/>"),
       "at 126-126: error parsing XML: limit exceeded: name longer than 4096 bytes"},
      {"nesting past its limit", nested,
       "at 6254-6254: error parsing XML: limit exceeded: elements nested deeper than 1024"},
  });
  // Megabytes: through the usual buffer only.
  EXPECT_EQ(describe(read_svg("<svg><!--" + std::string(17 << 20, '-'))),
            "at 5-5: error parsing XML: limit exceeded: comment longer than 16777216 bytes");
  // 9 << 20 is 9437184 bytes, one MiB above the limit. The error points to the start of the tag,
  // not to the byte where the limit was passed.
  EXPECT_EQ(describe(read_svg("<svg class='" + std::string(9 << 20, 'x') + "'>")),
            "at 0-0: error parsing XML: limit exceeded: attribute value longer than 8388608 bytes");
}

TEST(FromSvg, ContainersAndBlocks) {
  // A div is a container only with the XHTML namespace and a class of exactly "container" or
  // "viewport"; any other div before the container is an error, whereas other groups are passed
  // over. For groups and blocks the first class token decides, so "input input-hidden" is a hidden
  // input and "input-hidden input" is none. An output counts only as the first one after an input:
  // the text of a second is not even decoded, so its bad entity does no harm. Attributes, however,
  // are checked on every tag inside the container.
  check({
      {"viewport div", "<svg><div class=\"viewport\" xmlns=\"http://www.w3.org/1999/xhtml\">" + INPUT + "</div></svg>",
       "[$]|ls -al| => \"\""},
      {"div without namespace", "<svg><div class=\"container\">" + INPUT + "</div></svg>",
       "at 5-28: invalid transcript container"},
      {"div with two class tokens",
       "<svg><div class=\"container x\" xmlns=\"http://www.w3.org/1999/xhtml\"></div></svg>",
       "at 5-67: invalid transcript container"},
      {"div with another namespace", "<svg><div xmlns=\"http://www.w3.org/2000/svg\" class=\"container\"></div></svg>",
       "at 5-63: invalid transcript container"},
      {"other div before the container", "<svg><div class=\"scroll\"></div></svg>",
       "at 5-25: invalid transcript container"},
      // Before the container every div must be one; groups that are not pass.
      {"div before a g container", "<svg><g class=\"fg7 container\">" + INPUT + "</g></svg>",
       "at 30-49: invalid transcript container"},
      {"first token decides the g container",
       "<svg><g class=\"fg7 container\"><g class=\"input\"><text>x</text></g></g></svg>", "at 75-75: unexpected EOF"},
      {"container written as empty element", "<svg><g class=\"container\"/><g class=\"input\"><text>x</text></g></svg>",
       "at 68-68: unexpected EOF"},
      {"input written as empty element", html("<div class=\"input\"/>" + OUTPUT), "(empty)"},
      {"hidden input", html(R"(<div class="input input-hidden"><pre>x</pre></div>)"), "-|x| hidden => \"\""},
      {"two blanks before input-hidden", html(R"(<div class="input  input-hidden"><pre>x</pre></div>)"),
       "-|x| hidden => \"\""},
      {"input-hidden first is no input", html(R"(<div class="input-hidden input"><pre>x</pre></div>)"), "(empty)"},
      {"user-input and term-output tokens",
       html(R"(<p class="user-input"><pre>a</pre></p><p class="term-output extra"><pre>b</pre></p>)"), "-|a| => \"b\""},
      {"output without input is passed over", html(OUTPUT + INPUT), "[$]|ls -al| => \"\""},
      {"second output of one input is not read", html(INPUT + OUTPUT + "<div class=\"output\"><pre>&bad;</pre></div>"),
       "[$]|ls -al| => \"x\""},
      {"separator between blocks", html(INPUT + "<div class=\"output-sep\"></div>" + OUTPUT), "[$]|ls -al| => \"x\""},
      {"output class on a later token is no output", html(INPUT + "<div class=\"x output\">y</div>"),
       "[$]|ls -al| => \"\""},
      {"repeated class on a block", html(R"(<div class="input" class="x"></div>)"),
       "at 126-155: error parsing XML: attribute error: attribute `class` is repeated"},
      {"malformed attribute on any tag after the container", html("<p a=1></p>"),
       "at 126-133: error parsing XML: attribute error: value of attribute `a` is not quoted"},
  });
}

TEST(FromSvg, PureSvgForm) {
  // The group of line numbers is a container too, but holds no inputs, so reading goes on to the
  // next one. Each text element with "\r\n" ends a line and the last such end is dropped: rows "a"
  // and "b" give "a\nb".
  check({
      {"line-number group first, inputs in a later group",
       "<svg><g class=\"container fg7 line-numbers\"><text>1</text></g><g class=\"container fg7\">"
       "<g class=\"input\"><g transform=\"translate(10 14.9)\"><text class=\"prompt\" textLength=\"8\">$</text>"
       "<text x=\"8\"> ls</text><text>\r\n</text></g></g>"
       "<g class=\"output\"><g transform=\"translate(10 39.7)\"><text x=\"0\" class=\"fg1\">a</text>"
       "<text x=\"8\" class=\"bg#102030 bold\">b</text><text>\r\n</text></g>"
       "<text>\r\n</text></g></g></svg>",
       "[$]|ls| => \"[[red]]a[[bold on #102030]]b\""},
      {"two-line input",
       pure("<g class=\"input\"><g><text class=\"prompt\">&gt;&gt;&gt;</text><text> a</text><text>\r\n</text>"
            "</g><g><text>b</text><text>\r\n</text></g></g>"),
       "[>>>]|a\nb| => \"\""},
  });
}

TEST(FromSvg, InputsPromptsAndExitStatuses) {
  // The attributes are put straight after the class, so they must begin with a blank.
  const auto input = [](const std::string& attrs, const std::string& pre) {
    return html("<div class=\"input\"" + attrs + "><pre>" + pre + "</pre></div>");
  };
  // A prompt is recognised only as the first content and with the class exactly "prompt"; after
  // it, one blank is dropped. Of the three line feeds that end "a\nb\n\n\n", one goes with the
  // block and one with the input, leaving "a\nb\n". Exit statuses are signed 32-bit numbers:
  // -2147483648 is read and 2147483648 refused.
  check({
      {"no prompt element", input("", " x"), "-|x| => \"\""},
      {"empty prompt element", input("", "<span class=\"prompt\"></span> x"), "[]|x| => \"\""},
      {"other prompts", input("", "<span class=\"prompt\">...</span> x\n"), "[...]|x| => \"\""},
      {"text before the prompt", input("", "1<span class=\"prompt\">$</span> x"), "-|1$ x| => \"\""},
      {"class must be exactly prompt", input("", "<span class=\"prompt x\">$</span> x"), "-|$ x| => \"\""},
      {"only one leading blank goes", input("", "  x"), "-| x| => \"\""},
      // The block's reading and then the input each take one trailing line feed.
      {"two trailing line feeds go", input("", "<span class=\"prompt\">$</span> a\nb\n\n\n"), "[$]|a\nb\n| => \"\""},
      {"styles of inputs are dropped", input("", "<span class=\"prompt\">$</span> <span class=\"fg1\">x</span>"),
       "[$]|x| => \"\""},
      {"a second prompt-classed element is text",
       input("", "<span class=\"prompt\">$</span> <span class=\"prompt\">#</span>"), "[$]|#| => \"\""},
      // The line-number column of a numbered snapshot is neither input text nor in the way of the prompt.
      {"numbered input",
       html("<div class=\"input\"><pre class=\"line-numbers\">7<br/>8</pre><pre><span class=\"prompt\">$</span> "
            "a\nb</pre>"
            "</div>"),
       "[$]|a\nb| => \"\""},
      {"nested prompt content", input("", "<span class=\"prompt\"><b>$</b>&gt;</span> x"), "[$>]|x| => \"\""},
      {"exit status", input(" data-exit-status=\"0\"", "x"), "-|x| exit 0 => \"\""},
      {"exit status with sign", input(" data-exit-status=\"+3\"", "x"), "-|x| exit 3 => \"\""},
      {"exit status minus zero", input(" data-exit-status=\"-0\"", "x"), "-|x| exit 0 => \"\""},
      {"negative exit status", input(" data-exit-status=\"-2147483648\"", "x"), "-|x| exit -2147483648 => \"\""},
      {"empty exit status", input(" data-exit-status=\"\"", "x"),
       "at 126-165: invalid exit status: cannot parse integer from empty string"},
      {"exit status with a blank", input(" data-exit-status=\" 1\"", "x"),
       "at 126-167: invalid exit status: invalid digit found in string"},
      {"exit status too large", input(" data-exit-status=\"2147483648\"", "x"),
       "at 126-175: invalid exit status: number too large to fit in target type"},
      {"exit status not UTF-8", input(" data-exit-status=\"\xFF\"", "x"),
       "at 126-166: error parsing XML: encoding error: invalid UTF-8 sequence at byte 163"},
      {"exit status of the second input", html(INPUT + "<div class=\"input\" data-exit-status=\"x\"></div>"),
       "at 198-238: invalid exit status: invalid digit found in string"},
  });
}

TEST(FromSvg, OutputsLoseEveryTrailingLineFeed) {
  // Unlike inputs, outputs lose all trailing line feeds, even one inside a styled span, whose
  // style then vanishes with it. A line end after a hard-br element is only a wrap: "ab", a hard
  // break, "c", a plain line end and "d" give "abc\nd". The column of line numbers is left out.
  check({
      {"trailing line feeds",
       html(INPUT + "<div class=\"output\"><pre>a\n\n<span class=\"fg1\">\n</span>\n</pre></div>"),
       "[$]|ls -al| => \"a\""},
      {"empty output block", html(INPUT + "<div class=\"output\"><pre></pre></div>"), "[$]|ls -al| => \"\""},
      {"numbered output",
       html(INPUT + "<div class=\"output\"><pre class=\"line-numbers\">1<br/><b class=\"cont\"></b><br/>2</pre>"
                    "<pre><span class=\"line\">ab<b class=\"hard-br\"></b>\r\n</span><span class=\"line\">c\r\n</span>"
                    "<span class=\"line\">d</span></pre></div>"),
       "[$]|ls -al| => \"abc\\nd\""},
      {"lines and hard breaks",
       html(
           INPUT +
           "<div class=\"output\"><pre><span class=\"line\"><span class=\"bold fg4\">src</span>  a<b class=\"hard-br\">"
           "</b>\r\n</span><span class=\"line\">bc\r\n</span><span class=\"line\">d</span></pre></div>"),
       "[$]|ls -al| => \"[[bold blue]]src[[/]]  abc\\nd\""},
  });
}

TEST(FromSvg, ReadsAPipe) {
  const std::string svg = html(INPUT + OUTPUT);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Written in full before anything reads, which works because the 303 bytes fit into the pipe's
  // buffer; a much larger document would block here. The writing end is then closed so that the
  // reader can see the end of the data.
  ASSERT_EQ(::write(fds[1], svg.data(), svg.size()), static_cast<ssize_t>(svg.size()));
  ::close(fds[1]);
  xml::FdSource source(fds[0]);
  xml::BufferedReader input(source);
  const auto read = Transcript::from_svg(input);
  ::close(fds[0]);
  EXPECT_EQ(describe(read), "[$]|ls -al| => \"x\"");
}

TEST(FromSvg, Logging) {
  tracing::testing::Capture capture("quendle::test::parser=debug");
  ASSERT_TRUE(read_svg(html(R"(<div class="input" data-exit-status="2"><pre>x</pre></div>)" + OUTPUT)));
  const auto spans = capture.spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().name, "from_svg");
  EXPECT_EQ(spans.front().level, tracing::Level::Info);
  std::size_t set_states = 0;
  // Adds 1 for each span of that name, as a comparison converts to 0 or 1.
  for (const auto& s : spans) set_states += s.name == "set_state";
  EXPECT_EQ(set_states, 5u);  // container, input, waiting input, output, container again
  const auto events = capture.events();
  // One event for the one interaction, logged once its output is complete.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "parsed interaction");
  EXPECT_EQ(events[0].level, tracing::Level::Debug);
  EXPECT_EQ(events[0].field("input"), R"(UserInput { text: "x", prompt: None, hidden: false })");
  EXPECT_EQ(events[0].field("output"), "x");
  EXPECT_EQ(events[0].field("exit_status"), "Some(ExitStatus(2))");

  // Drops the events of the successful read, so that the last event below belongs to the failing
  // one.
  capture.clear();
  ASSERT_FALSE(read_svg("<html>"));
  const auto failed = capture.events();
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.back().level, tracing::Level::Error);
  EXPECT_EQ(failed.back().field("error"), "at 0-6: unexpected root XML tag: <html>; expected <svg>");
}

}  // namespace
}  // namespace quendle
