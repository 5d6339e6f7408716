#include "quendle/snapshot/text_reading_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <styled_text/rich_writer.hpp>

#include "event_source.hpp"

namespace quendle::test {
namespace {

using styled_text::ColorSpec;
using styled_text::EffectFlags;
using styled_text::TextStyle;

// Reads `doc`, whose first event is the block's start tag, through a TextReadingState: the finished
// text in rich markup, or "error: " and the message.
std::string read_block(std::string doc) {
  testing::EventSource events(std::move(doc));
  auto first = events.reader().next();
  EXPECT_TRUE(first && first->kind() == xml::EventKind::Start);
  TextReadingState state;
  for (;;) {
    auto event = events.reader().next();
    if (!event) return "reader error: " + event.error().message();
    if (event->kind() == xml::EventKind::Eof) return "unfinished";
    auto done = state.process(*event, event->range());
    if (!done) return "error: " + done.error().message();
    if (*done) return styled_text::to_rich(**done);
  }
}

struct Case {
  std::string doc;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(read_block(c.doc), c.expected) << c.doc;
}

TEST(TextReadingState, StylesReplaceEachOtherAndNeverNest) {
  check({
      {R"(<pre><span class="bold"><span class="fg1">x</span>y</span></pre>)", R"("[[red]]x[[/]]y")"},
      // A bare span keeps the style around it.
      {R"(<pre><span class="fg2 underline"><span>ok</span></span></pre>)", R"("[[underline green]]ok")"},
      // The end of any span ends the style, a bare one's too.
      {R"(<pre><span class="fg2"><span>a</span>b</span>c</pre>)", R"("[[green]]a[[/]]bc")"},
      {R"(<pre><a><span class="fg1">x</span>y</a></pre>)", R"("[[red]]x[[/]]y")"},
      // Only span, tspan and text elements carry styles.
      {R"(<pre><b class="bold">x</b><i style="color: #fff">y</i></pre>)", R"("xy")"},
      {R"(<g><text class="italic">a</text><tspan class="bg4">b</tspan></g>)", R"("[[italic]]a[[on blue]]b")"},
      // Neighbouring runs of one style are one span.
      {R"(<pre><span class="fg1">a</span><span class="fg1">b</span></pre>)", R"("[[red]]ab")"},
  });
}

TEST(TextReadingState, HardBreaksJoinWrappedLines) {
  check({
      {"<pre><span class=\"line\">abc<b class=\"hard-br\"></b>\n</span><span class=\"line\">def</span></pre>",
       R"("abcdef")"},
      {"<pre><span class=\"line\">abc<b class=\"hard-br\"></b>\r\n</span><span class=\"line\">def</span></pre>",
       R"("abcdef")"},
      // The pure-SVG form: the break element holds the line feed.
      {"<g><g><text>abc</text><text class=\"hard-br\">\r\n</text></g><g><text>def</text><text>\r\n</text></g></g>",
       R"("abcdef")"},
      {"<pre>a<b class=\"hard-br\"></b><b class=\"hard-br\"></b>\nb</pre>", R"("ab")"},
      // Only one line feed goes, and only from text: not from a reference, not after other text.
      {"<pre>a<b class=\"hard-br\"></b>\n\nb</pre>", R"("a\nb")"},
      {"<pre>a<b class=\"hard-br\"></b>&#10;b</pre>", R"("a\nb")"},
      {"<pre>a<b class=\"hard-br\"></b>x\nb</pre>", R"("ax\nb")"},
      // The token must come first; the element's name does not matter.
      {"<pre>a<b class=\"x hard-br\">!</b>\nb</pre>", R"("a!\nb")"},
      {"<pre>a<i class=\"hard-br x\">!</i>\nb</pre>", R"("ab")"},
      // Inside a break: text and references ignored, CDATA and empty elements too.
      {"<pre>a<b class=\"hard-br\">&amp;x<![CDATA[y]]><br/></b>b</pre>", R"("ab")"},
      {"<pre>a<b class=\"hard-br\"><i></i></b></pre>", "error: invalid hard line break"},
      // The style before the break goes on.
      {"<pre><span class=\"fg1\">ab<b class=\"hard-br\"></b>\ncd</span></pre>", R"("[[red]]abcd")"},
  });
}

TEST(TextReadingState, LineEndsTrailingLineFeedAndIgnoredEvents) {
  check({
      {"<pre>a\r\nb</pre>", R"("a\nb")"},
      {"<pre>a\rb</pre>", R"("a\rb")"},
      {"<pre>a\r\r\nb\n\r</pre>", R"("a\r\nb\n\r")"},
      {"<pre>x\n\n</pre>", R"("x\n")"},
      {"<pre>x\r\n</pre>", R"("x")"},
      {"<pre></pre>", R"("")"},
      {"<pre><!-- c --><?pi x?><![CDATA[raw]]><br/>t</pre>", R"("t")"},
      // Elements the reading does not name keep their text.
      {"<div><pre class=\"numbers\">1<br/>2</pre><pre>x</pre></div>", R"("12x")"},
  });
}

TEST(TextReadingState, LineNumberColumnsAreNoText) {
  check({
      {"<div><pre class=\"line-numbers\">1<br/>2<br/><b class=\"cont\"></b></pre><pre>x</pre></div>", R"("x")"},
      {"<div><pre class=\"line-numbers x\"><span class=\"fg1\">1&amp;</span>\n</pre><pre>x</pre></div>", R"("x")"},
      // Only a first token counts; after the column text is read again.
      {"<div><pre class=\"x line-numbers\">1</pre><pre class=\"line-numbers\"><i>2</i></pre>3</div>", R"("13")"},
      // A column cannot hide a malformed hard break.
      {"<div><b class=\"hard-br\"><pre class=\"line-numbers\"></pre></b></div>", "error: invalid hard line break"},
  });
}

TEST(TextReadingState, References) {
  check({
      {"<pre>&lt;b&gt; &amp; &#x41;&#66;&apos;&quot;</pre>", R"("<b> & AB\'\"")"},
      {"<pre>&#x1F600;&#xe9;</pre>", "\"\xF0\x9F\x98\x80\xC3\xA9\""},
      {"<pre>&#x1b;</pre>", "error: Text contains 0x1b escape char"},
      {"<pre>&#0;</pre>", "error: error parsing XML: escape error: invalid character reference `&#0;`"},
      {"<pre>&#-5;</pre>", "error: error parsing XML: escape error: invalid character reference `&#-5;`"},
      {"<pre>&#x110000;</pre>", "error: error parsing XML: escape error: invalid character reference `&#x110000;`"},
      {"<pre>&nbsp;</pre>", "error: error parsing XML: escape error: unrecognised entity `&nbsp;` at 5-11"},
  });
}

TEST(TextReadingState, EscapeAndControlPictures) {
  check({
      // XML forbids the character itself: the reader refuses it where it stands.
      {"<pre>a\x1b[31m</pre>", "reader error: ill-formed document: character U+001B at byte 6 is not allowed"},
      // References to control pictures of C0 characters (how the images write those characters) come back
      // as the characters, in hexadecimal of either case and in decimal...
      {"<pre>&#x2407;&#x240C;&#x240c;&#x2400;&#x241F;&#9224;</pre>", R"("\u{7}\u{c}\u{c}\0\u{1f}\u{8}")"},
      // ... but not those of tab, line feed and carriage return, nor other pictures.
      {"<pre>&#x2409;&#x240A;&#x240D;&#x2420;&#x2421;</pre>",
       "\"\xE2\x90\x89\xE2\x90\x8A\xE2\x90\x8D\xE2\x90\xA0\xE2\x90\xA1\""},
      // A picture character written as itself is a character of the text.
      {"<pre>\xE2\x90\x87 \xE2\x90\x9B \xE2\x90\x80</pre>", "\"\xE2\x90\x87 \xE2\x90\x9B \xE2\x90\x80\""},
      {"<pre>&#x2407;\xE2\x90\x87<span class=\"fg1\">&#x2407;\xE2\x90\x87</span></pre>",
       "\"\\u{7}\xE2\x90\x87[[red]]\\u{7}\xE2\x90\x87\""},
      // The reference to the picture of ESC reads as ESC, which styled text never holds.
      {"<pre>&#x241b;</pre>", "error: Text contains 0x1b escape char"},
      {"<pre>&#x241B;</pre>", "error: Text contains 0x1b escape char"},
  });
}

TEST(TextReadingState, ErrorsOfTextAndAttributes) {
  check({
      {"<pre>ok\xFF</pre>", "error: error parsing XML: encoding error: invalid UTF-8 sequence at byte 7"},
      {R"(<pre><span class="a" class="b">x</span></pre>)",
       "error: error parsing XML: attribute error: attribute `class` is repeated"},
      {R"(<pre><i class=a>x</i></pre>)",
       "error: error parsing XML: attribute error: value of attribute `class` is not quoted"},
      {"<pre><span style=\"color: #\xFF\">x</span></pre>",
       "error: error parsing XML: encoding error: invalid UTF-8 sequence at byte 26"},
      // Bad colours and unknown classes or properties are no errors.
      {R"(<pre><span class="fg99 what" style="color: red; margin: 0">x</span></pre>)", R"("x")"},
  });
}

// The style of the first start tag of `doc`.
std::expected<TextStyle, ParseError> style_of(std::string doc) {
  testing::EventSource events(std::move(doc));
  auto tag = events.reader().next();
  EXPECT_TRUE(tag && tag->kind() == xml::EventKind::Start);
  return TextReadingState::parse_style(*tag);
}

TEST(TextReadingState, ParseStyle) {
  const auto rgb = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return ColorSpec::rgb(r, g, b); };
  struct StyleCase {
    std::string tag;
    TextStyle style;
  };
  const EffectFlags all = EffectFlags::BOLD | EffectFlags::DIMMED | EffectFlags::ITALIC | EffectFlags::UNDERLINE |
                          EffectFlags::BLINK | EffectFlags::INVERT | EffectFlags::HIDDEN | EffectFlags::STRIKETHROUGH;
  const std::vector<StyleCase> cases = {
      {R"(<span class="inv fg1" style="background: #fed">)",
       {rgb(255, 238, 221), ColorSpec::ansi(1), {}, EffectFlags::INVERT}},
      {R"(<tspan class="bg#a757ff">)", {{}, rgb(167, 87, 255), {}, {}}},
      {R"(<tspan class="fg#a757ff">)", {}},
      {R"(<span style="color:#ABC;garbage;fill: red">)", {rgb(170, 187, 204), {}, {}, {}}},
      {R"(<span class="bold dimmed italic underline blink inv concealed strike">)", {{}, {}, {}, all}},
      {"<span class=\"\tbold\n\ritalic\r \">", {{}, {}, {}, EffectFlags::BOLD | EffectFlags::ITALIC}},
      {R"(<span class="fg0 bg9">)", {ColorSpec::ansi(0), ColorSpec::ansi(9), {}, {}}},
      {R"(<span class="fg15 bg10">)", {ColorSpec::ansi(15), ColorSpec::ansi(10), {}, {}}},
      // Not basic colours: a later token wins, odd digits are passed over.
      {R"(<span class="fg16 fg01 bg16 bg- fg-none bg-none dimmed-bg">)", {}},
      {R"(<span class="fg1 fg2 bg3 bg#123">)", {ColorSpec::ansi(2), rgb(0x11, 0x22, 0x33), {}, {}}},
      {R"(<span class="BOLD Fg1">)", {}},
      // The style attribute comes after the classes and its later declarations win.
      {R"(<span class="fg1 bg2" style="color: #000; background-color: #fff; background: #010203">)",
       {rgb(0, 0, 0), rgb(1, 2, 3), {}, {}}},
      {R"(<span style=" fill : #102030 ; color: rgb(1,2,3); :#fff; color">)", {rgb(0x10, 0x20, 0x30), {}, {}, {}}},
      // Unicode white space around a value is trimmed too.
      {"<span style=\"color:\xC2\xA0#abc\xE3\x80\x80;\tbackground\xC2\x85:\xE2\x80\xA8#def\">",
       {rgb(170, 187, 204), rgb(221, 238, 255), {}, {}}},
      // An inverted run's colours come back exchanged, also when only one is set.
      {R"(<span class="inv fg-none bg-none">)", {{}, {}, {}, EffectFlags::INVERT}},
      {R"(<span class="inv fg-none bg1">)", {ColorSpec::ansi(1), {}, {}, EffectFlags::INVERT}},
  };
  for (const StyleCase& c : cases) {
    const auto style = style_of(c.tag + "</x>");
    ASSERT_TRUE(style) << c.tag << ": " << style.error().message();
    EXPECT_EQ(*style, c.style) << c.tag << ": " << styled_text::debug_form(*style);
  }
  EXPECT_FALSE(style_of(R"(<span class="a" style="x" style="y">)"));
}

TEST(TextReadingState, DebugFormShowsTheBuilderOnly) {
  TextReadingState state;
  ASSERT_TRUE(state.builder.push_text("ab"));
  EXPECT_EQ(debug_form(state), "TextReadingState { builder: " + styled_text::debug_form(state.builder) + ", .. }");
  EXPECT_EQ(debug_form(HardBreakState::AfterHardBreak), "AfterHardBreak");
}

}  // namespace
}  // namespace quendle::test
