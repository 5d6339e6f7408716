/*
 * Runs the XML reader over in-memory documents and over sources that fail or never end, then
 * checks the exact events, byte ranges and errors that come back. Table-driven tests pass
 * documents to read_all or trace and compare the resulting list or string with an expected one,
 * while other tests call Reader::next themselves to look at names, depth, buffer size or I/O
 * errors. A byte source feeds a BufferedReader, which feeds the Reader, so they are declared in
 * that order. Positions are byte offsets that leave out a leading byte-order mark. The size of the
 * chunks in which bytes arrive must not change the outcome.
 */
#include <xml/reader.hpp>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "event_log.hpp"

namespace xml {
namespace {

using testing::Log;
using testing::read_all;
using testing::Seen;
using K = EventKind;

// One document that reads without error, with the full list of events expected from it, the
// closing Eof included.
struct SequenceCase {
  const char* name;
  std::string doc;
  std::vector<Seen> events;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class EventSequence : public ::testing::TestWithParam<SequenceCase> {};

// Compares the whole event list at once, so a missing, extra or reordered event fails just as a
// wrong range does.
TEST_P(EventSequence, EventsAndRangesAreExact) {
  const SequenceCase& c = GetParam();
  const Log log = read_all(c.doc);
  // Stops here on an error, whose message says more than a comparison with a shortened event list
  // would.
  ASSERT_FALSE(log.error) << log.error->message();
  // Seen's equality leaves out `raw`, which is why the expected events below can omit it.
  EXPECT_EQ(log.events, c.events);
}

// Ranges are half-open and cover the delimiters, while the content leaves them out: in
// "<a>a&amp;b" the reference is 4..9, the five bytes of "&amp;", with content "amp". Each list
// ends with an Eof of zero length at the end of the input. The case names become test names, so
// they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reader, EventSequence,
    ::testing::Values(
        SequenceCase{"empty_input", "", {{K::Eof, 0, 0, ""}}},
        SequenceCase{
            "root_only", "<svg></svg>", {{K::Start, 0, 5, "svg"}, {K::End, 5, 11, "svg"}, {K::Eof, 11, 11, ""}}},
        SequenceCase{"references_split_text",
                     "<a>a&amp;b&#x41;&#66;</a>",
                     {{K::Start, 0, 3, "a"},
                      {K::Text, 3, 4, "a"},
                      {K::GeneralRef, 4, 9, "amp"},
                      {K::Text, 9, 10, "b"},
                      {K::GeneralRef, 10, 16, "#x41"},
                      {K::GeneralRef, 16, 21, "#66"},
                      {K::End, 21, 25, "a"},
                      {K::Eof, 25, 25, ""}}},
        SequenceCase{
            "line_ends_and_white_space_stay_raw",
            "<a> x\r\ny\rz\n </a>",
            {{K::Start, 0, 3, "a"}, {K::Text, 3, 12, " x\r\ny\rz\n "}, {K::End, 12, 16, "a"}, {K::Eof, 16, 16, ""}}},
        SequenceCase{"text_around_the_root",
                     "\n<a/>\n",
                     {{K::Text, 0, 1, "\n"}, {K::Empty, 1, 5, "a"}, {K::Text, 5, 6, "\n"}, {K::Eof, 6, 6, ""}}},
        SequenceCase{"empty_elements_are_one_event",
                     "<a><br/><br class=\"x\" /></a>",
                     {{K::Start, 0, 3, "a"},
                      {K::Empty, 3, 8, "br"},
                      {K::Empty, 8, 24, "br class=\"x\" "},
                      {K::End, 24, 28, "a"},
                      {K::Eof, 28, 28, ""}}},
        SequenceCase{"white_space_before_end_tag_close",
                     "<a></a \t\r\n>",
                     {{K::Start, 0, 3, "a"}, {K::End, 3, 11, "a"}, {K::Eof, 11, 11, ""}}},
        SequenceCase{"quotes_hide_markup_in_tags",
                     "<a t=\"x>y\" u='\">'/>",
                     {{K::Empty, 0, 19, "a t=\"x>y\" u='\">'"}, {K::Eof, 19, 19, ""}}},
        SequenceCase{"prefixed_names",
                     "<svg:g></svg:g>",
                     {{K::Start, 0, 7, "svg:g"}, {K::End, 7, 15, "svg:g"}, {K::Eof, 15, 15, ""}}},
        SequenceCase{"comment_with_double_hyphen",
                     "<!-- a -- b ---->",
                     {{K::Comment, 0, 17, " a -- b --"}, {K::Eof, 17, 17, ""}}},
        SequenceCase{
            "cdata_is_raw",
            "<a><![CDATA[<x>&amp;]]]]></a>",
            {{K::Start, 0, 3, "a"}, {K::CData, 3, 25, "<x>&amp;]]"}, {K::End, 25, 29, "a"}, {K::Eof, 29, 29, ""}}},
        SequenceCase{"declaration_and_processing_instruction",
                     "<?xml version=\"1.0\" encoding=\"latin1\"?><?pi data?>",
                     {{K::Decl, 0, 39, "xml version=\"1.0\" encoding=\"latin1\""},
                      {K::PI, 39, 50, "pi data"},
                      {K::Eof, 50, 50, ""}}},
        SequenceCase{"doctype_with_internal_subset",
                     "<!DOCTYPE svg PUBLIC \"-//x\" 'a>b' [<!ENTITY e \"]>\"><!-- ]> --><?p ]>?>]><svg/>",
                     {{K::DocType, 0, 72, " svg PUBLIC \"-//x\" 'a>b' [<!ENTITY e \"]>\"><!-- ]> --><?p ]>?>]"},
                      {K::Empty, 72, 78, "svg"},
                      {K::Eof, 78, 78, ""}}},
        SequenceCase{"byte_order_mark_not_counted", "\xEF\xBB\xBF<a/>", {{K::Empty, 0, 4, "a"}, {K::Eof, 4, 4, ""}}},
        SequenceCase{"byte_order_mark_alone", "\xEF\xBB\xBF", {{K::Eof, 0, 0, ""}}},
        SequenceCase{
            "byte_order_mark_only_at_the_start",
            "<a>\xEF\xBB\xBF</a>",
            {{K::Start, 0, 3, "a"}, {K::Text, 3, 6, "\xEF\xBB\xBF"}, {K::End, 6, 10, "a"}, {K::Eof, 10, 10, ""}}},
        SequenceCase{"open_elements_at_the_end_are_not_reported",
                     "<a><b>t",
                     {{K::Start, 0, 3, "a"}, {K::Start, 3, 6, "b"}, {K::Text, 6, 7, "t"}, {K::Eof, 7, 7, ""}}},
        SequenceCase{"greater_than_in_text", "a>b", {{K::Text, 0, 3, "a>b"}, {K::Eof, 3, 3, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers name() and attributes() on events of different kinds. The document varies the white space
// on purpose: two blanks after DOCTYPE, a tab before `id`, a blank before the end tag's `>`.
TEST(Reader, NamesAndAttributesOfEvents) {
  const std::string doc =
      "<?xml version='1.0'?><!DOCTYPE  svg [ ]><svg:g\tid=\"a\" class='b c'></svg:g ><?target  x?><br/>";
  MemorySource source(doc);
  BufferedReader input(source);
  Reader reader(input);
  std::vector<std::string> names;
  std::vector<std::string> attributes;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event) << event.error().message();
    if (event->kind() == K::Eof) break;
    // Copied into a string of its own, because the list is compared after many further calls to
    // next().
    names.emplace_back(event->name());
    // Asked of every event before Eof, not just of tags; the expected list shows that the doctype,
    // the end tag and the `target` instruction yield no attributes.
    auto attrs = event->attributes();
    for (;;) {
      // The result has three outcomes: an error, an empty optional once the attributes are used
      // up, or an attribute.
      auto a = attrs.next();
      ASSERT_TRUE(a) << a.error().message();
      if (!*a) break;
      attributes.push_back(std::string((*a)->name) + "=" + std::string((*a)->value) + "@" +
                           std::to_string((*a)->value_position));
    }
  }
  EXPECT_THAT(names, ::testing::ElementsAre("xml", "svg", "svg:g", "svg:g", "target", "br"));
  // Value positions count from the start of the document, not of the tag. The declaration takes 21
  // bytes and the doctype 19, so `<svg:g` begins at 40 and the value of `id`, eleven bytes further
  // on, at 51.
  EXPECT_THAT(attributes, ::testing::ElementsAre("version=1.0@15", "id=a@51", "class=b c@61"));
}

// A document that must fail, with the kind, detail text and byte position of its first error.
// Events read before the error are not compared.
struct ErrorCase {
  const char* name;
  std::string doc;
  ErrorKind kind;
  std::string detail;
  std::uint64_t position;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadError : public ::testing::TestWithParam<ErrorCase> {};

// Reads past the good events to the first error, then checks its parts one by one so that a
// failure shows which of them differs.
TEST_P(ReadError, KindDetailAndPosition) {
  const ErrorCase& c = GetParam();
  MemorySource source(c.doc);
  BufferedReader input(source);
  Reader reader(input);
  // Declared with its full type outside the loop, since the loop reassigns it and the checks below
  // need the last value.
  std::expected<Event, Error> event = reader.next();
  while (event && event->kind() != K::Eof) event = reader.next();
  // The loop also ends at Eof, so this catches a document that was wrongly accepted before error()
  // is called on a value.
  ASSERT_FALSE(event) << "no error reading " << c.doc;
  EXPECT_EQ(event.error().kind(), c.kind);
  EXPECT_EQ(event.error().detail(), c.detail);
  EXPECT_EQ(event.error().position(), c.position);
  // Once failed, the reader keeps failing the same way.
  const auto again = reader.next();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), event.error());
}

// The position is mostly the start of the offending event: in "<a>x<" the text takes byte 3 and
// the lone `<` is reported at 4. A broken attribute is located more closely: in "<?xml
// version=1.0?>" the error is at 14, where the unquoted value begins. "<!-->" counts as unclosed
// because the opener's hyphens cannot also serve in the closing "-->".
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadError,
    ::testing::Values(
        ErrorCase{"lone_less_than", "<a>x<", ErrorKind::Syntax, "unclosed tag", 4},
        ErrorCase{"start_tag_cut_off", "<a>\n<b x='1'", ErrorKind::Syntax, "unclosed start tag", 4},
        ErrorCase{"quoted_value_cut_off", "<a x='1>", ErrorKind::Syntax, "unclosed quoted value in tag", 0},
        ErrorCase{"end_tag_cut_off", "<a></a", ErrorKind::Syntax, "unclosed end tag", 3},
        ErrorCase{"comment_cut_off", "<!-- x --", ErrorKind::Syntax, "unclosed comment", 0},
        ErrorCase{"comment_opener_only", "<!-->", ErrorKind::Syntax, "unclosed comment", 0},
        ErrorCase{"cdata_cut_off", "<a><![CDATA[x]]", ErrorKind::Syntax, "unclosed CDATA section", 3},
        ErrorCase{"doctype_cut_off", "<!DOCTYPE a [ <!ENTITY x \"]>\">", ErrorKind::Syntax, "unclosed doctype", 0},
        ErrorCase{"doctype_comment_cut_off", "<!DOCTYPE a [<!-- ]> ", ErrorKind::Syntax, "unclosed doctype", 0},
        ErrorCase{"declaration_cut_off", "<?xml version='1.0'", ErrorKind::Syntax, "unclosed XML declaration", 0},
        ErrorCase{"processing_instruction_cut_off", "<?pi x ?", ErrorKind::Syntax, "unclosed processing instruction",
                  0},
        ErrorCase{"bang_starting_nothing", "<a><!ELEMENT a></a>", ErrorKind::Syntax,
                  "`<!` starts no comment, CDATA section or doctype", 3},
        ErrorCase{"bang_cut_off", "<!-", ErrorKind::Syntax, "`<!` starts no comment, CDATA section or doctype", 0},
        ErrorCase{"lower_case_doctype", "<!doctype svg>", ErrorKind::Syntax,
                  "`<!` starts no comment, CDATA section or doctype", 0},
        ErrorCase{"element_name_missing", "< a>", ErrorKind::Syntax, "element name missing", 0},
        ErrorCase{"mismatched_end_tag", "<svg><g class=\"container\"></svg>", ErrorKind::IllFormed,
                  "mismatched end tag: expected `</g>`, found `</svg>`", 26},
        ErrorCase{"space_after_end_tag_opener", "<a></ a>", ErrorKind::IllFormed,
                  "mismatched end tag: expected `</a>`, found `</ a>`", 3},
        ErrorCase{"end_tag_with_nothing_open", "<a/></a>", ErrorKind::IllFormed, "end tag `</a>` with no open element",
                  4},
        ErrorCase{"ampersand_before_space", "<a>x & y</a>", ErrorKind::IllFormed, "`&` without `;`", 5},
        ErrorCase{"ampersand_at_the_end", "<a>&amp", ErrorKind::IllFormed, "`&` without `;`", 3},
        ErrorCase{"ampersand_before_markup", "&lt<a/>", ErrorKind::IllFormed, "`&` without `;`", 0},
        ErrorCase{"empty_reference", "<a>&;</a>", ErrorKind::IllFormed, "empty reference `&;`", 3},
        ErrorCase{"declaration_without_version", "<?xml encoding='UTF-8'?><a/>", ErrorKind::IllFormed,
                  "XML declaration without a version", 0},
        ErrorCase{"declaration_with_broken_attributes", "<?xml version=1.0?>", ErrorKind::Attribute,
                  "value of attribute `version` is not quoted", 14},
        ErrorCase{"doctype_without_name", "<!DOCTYPE>", ErrorKind::IllFormed, "doctype without a name", 0},
        ErrorCase{"doctype_with_only_a_subset", "<!DOCTYPE [ ]>", ErrorKind::IllFormed, "doctype without a name", 0},
        ErrorCase{"doctype_name_not_separated", "<!DOCTYPEsvg>", ErrorKind::IllFormed, "doctype without a name", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Documents whose events must not depend on how the bytes arrive.
std::vector<std::string> chunking_corpus() {
  // Well-formed documents stand beside ones that fail or break off in the middle of a token, so
  // errors are compared across chunk sizes as well as events.
  std::vector<std::string> docs = {
      "",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE svg [<!ENTITY e \"]>'\"><!-- '] --><?p ?>]>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g class=\"container\"><!-- -- --><text x='1>2'>a&amp;b&#x41;\r\n"
      "c</text><![CDATA[ ]] ]]><?pi x?><br/></g ></svg>tail",
      "<a>x & y</a>",
      "<!DOCTYPE a [<!-- ]> ",
      // The hyphens of "<!--" never count towards the "-->" that ends the comment, however the bytes come.
      "<!DOCTYPE a [<!--->]><a/>",
      "<a x='1>",
      "<a></b>",
      "\xEF\xBB",
      "<!-",
  };
  // A document far longer than the largest buffer capacity tried, so that its tokens fall across
  // refills at many different offsets.
  std::string big = "<svg>";
  for (int i = 0; i < 3000; ++i) {
    big += "<span class=\"fg" + std::to_string(i % 16) + " bold\" style='color: #abc'>line " + std::to_string(i) +
           " &lt;x&gt;\r\n</span>";
    // Comments whose hyphen runs grow with `i`, from none at 0 to 2910 at the last multiple of 97.
    // Each run is full of near misses for the closing "-->", which a search resumed after a refill
    // must not mistake for the end.
    if (i % 97 == 0) big += "<!-- " + std::string(static_cast<std::size_t>(i), '-') + " -->";
  }
  // A single text of 20000 bytes fits in none of the capacities tried, the largest being 8192, so
  // the buffer has to grow while the event is being read.
  big += std::string(20000, 'x') + "</svg>";
  docs.push_back(big);
  return docs;
}

// Reads each document with nine pairs of chunk size and buffer capacity and compares them with one
// reference read, then checks that reference against the input itself.
TEST(Reader, ChunkSizesGiveIdenticalStreamsThatTileTheInput) {
  for (const std::string& doc : chunking_corpus()) {
    const Log whole = read_all(doc);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
      // A capacity of 1 is smaller than any tag, so growth is exercised even by the short
      // documents.
      for (const std::size_t capacity : {std::size_t{1}, std::size_t{16}, std::size_t{8192}}) {
        const Log log = read_all(doc, chunk, capacity);
        EXPECT_EQ(log.events, whole.events) << "chunk " << chunk << ", capacity " << capacity;
        // Compares optionals: a document that reads cleanly must do so for all pairs, and a
        // failing one must give an equal error.
        EXPECT_EQ(log.error, whole.error) << "chunk " << chunk << ", capacity " << capacity;
      }
    }
    // The events tile the input: each begins where the last ended and their bytes are the input's.
    std::string joined;
    // End of the previous event. It starts at 0 even after a byte-order mark, because the mark is
    // not counted.
    std::uint64_t at = 0;
    for (const Seen& s : whole.events) {
      EXPECT_EQ(s.start, at);
      // Ties the range to the raw bytes. The comparison of events above does not look at `raw`, so
      // this is where its length is checked.
      EXPECT_EQ(s.end - s.start, s.raw.size());
      at = s.end;
      joined += s.raw;
    }
    // The mark belongs to no event, so it is cut off before comparing. The document holding just
    // its first two bytes does not match here and is compared whole.
    const std::string_view body =
        std::string_view(doc).starts_with("\xEF\xBB\xBF") ? std::string_view(doc).substr(3) : doc;
    if (!whole.error) {
      EXPECT_EQ(joined, body);
    } else {
      // After an error the events cover just the part before the failing one: "<a>x & y</a>" gives
      // "<a>" and "x ", five bytes, and stops at the `&`.
      EXPECT_EQ(joined, body.substr(0, joined.size()));
    }
  }
}

// The three long runs are chosen to tempt the scanners: `>` inside a quoted value must not end the
// tag, and the comment's hyphens must not end it before the final "-->".
TEST(Reader, LargeEventsSpanningManyRefillsComeWhole) {
  const std::string text(300000, 't');
  const std::string comment(300000, '-');
  const std::string value(300000, '>');
  const std::string doc = "<a v='" + value + "'>" + text + "<!--" + comment + "--></a>";
  // One byte per read makes each long event arrive over 300000 reads or more.
  const Log log = read_all(doc, 1);
  ASSERT_FALSE(log.error);
  // Start, text, comment, end and Eof. This is an ASSERT because the lines below index into the
  // list.
  ASSERT_EQ(log.events.size(), 5u);
  EXPECT_EQ(log.events[0].content, "a v='" + value + "'");
  EXPECT_EQ(log.events[1].content, text);
  EXPECT_EQ(log.events[2].content, comment);
}

// The document runs to about 4 MB while its longest event, the 18-byte `<span>` tag, is tiny, so a
// buffer that kept consumed bytes would show up at once.
TEST(Reader, MemoryStaysBoundedByTheLargestEvent) {
  std::string doc = "<svg>";
  while (doc.size() < 4'000'000) doc += "<span class=\"fg1\">abc &amp; def</span>\n";
  doc += "</svg>";
  MemorySource source(doc);
  BufferedReader input(source);
  Reader reader(input);
  std::size_t largest = 0;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event);
    // Sampled after each event, so the peak is recorded and not just the capacity at the end.
    largest = std::max(largest, reader.buffer_capacity());
    if (event->kind() == K::Eof) break;
  }
  // The bound of 64 KiB is well above the default capacity yet far below the document's size, so
  // it separates reuse of the buffer from growth with the input.
  EXPECT_LT(largest, 64u * 1024);
}

// Nesting of 200000 elements would be likely to exhaust the call stack if each level cost a stack
// frame.
TEST(Reader, DeepNestingNeedsNoRecursion) {
  constexpr int depth = 200000;
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<g>";
  for (int i = 0; i < depth; ++i) doc += "</g>";
  MemorySource source(doc);
  BufferedReader input(source);
  // The depth limit has to be raised, since the default of 1024 would stop the reader long before;
  // the other limits keep their defaults.
  Reader reader(input, Limits{.depth = depth});
  std::size_t deepest = 0;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event);
    // depth() is read after each event, so the peak is seen right after the last start tag.
    deepest = std::max(deepest, reader.depth());
    if (event->kind() == K::Eof) break;
  }
  EXPECT_EQ(deepest, static_cast<std::size_t>(depth));
  // Each end tag has closed its element, so nothing remains open at Eof.
  EXPECT_EQ(reader.depth(), 0u);
  EXPECT_EQ(reader.position(), doc.size());
}

// What reading `doc` through chunks of `chunk` bytes shows: each event as "Kind@start..end" (with the
// error of its attributes, if any), and the error that ends it as "!Kind detail@position".
std::string trace(std::string_view doc, const Limits& limits, std::size_t chunk) {
  // Just the chunk size varies here; the buffer keeps its default capacity.
  MemorySource source(doc, chunk);
  BufferedReader input(source);
  Reader reader(input, limits);
  std::string out;
  for (;;) {
    auto event = reader.next();
    if (!event) {
      // The error ends the string with no blank after it, whereas each event is followed by one.
      // Expected traces must therefore end in a blank when they end in Eof.
      return out + "!" + std::string(kind_name(event.error().kind())) + " " + event.error().detail() + "@" +
             std::to_string(event.error().position());
    }
    out += std::string(kind_name(event->kind())) + "@" + std::to_string(event->range().start) + ".." +
           std::to_string(event->range().end) + " ";
    // Returns before asking for attributes, so the Eof entry never carries an attribute error.
    if (event->kind() == K::Eof) return out;
    auto attributes = event->attributes();
    // Skips over the good attributes and stops either at an error or at the empty optional that
    // marks the end.
    for (auto a = attributes.next(); a; a = attributes.next()) {
      if (!*a) break;
    }
    // Asks once more after the loop, which relies on the iterator repeating its outcome: a failed
    // one fails again and its detail is added, a finished one returns an empty optional and
    // nothing is added.
    if (auto a = attributes.next(); !a) out += "(" + a.error().detail() + ") ";
  }
}

// The name appears just in failure messages. The trace is compared to the byte, blanks included.
struct TraceCase {
  std::string name;
  std::string doc;
  std::string trace;
};

// Every case reads the same through chunks of 1, 7 and 8192 bytes: where an error stands does not
// depend on how the bytes come in.
void expect_traces(const std::vector<TraceCase>& cases, const Limits& limits = {}) {
  for (const TraceCase& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
      EXPECT_EQ(trace(c.doc, limits, chunk), c.trace) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(Reader, ForbiddenCharactersFailWhereTheyStand) {
  using namespace std::string_literals;
  // The error stands at the character, not at the start of its event, and the event holding it is
  // not reported: in "<a>ab\0c</a>" the NUL is at 3 + 2 = 5 and no Text for "ab" comes first. The
  // `s` suffix keeps the NUL in the string, as a conversion from a plain literal would stop there.
  expect_traces({
      {"NUL in text", "<a>ab\0c</a>"s, "Start@0..3 !IllFormed character U+0000 at byte 5 is not allowed@5"},
      {"NUL first", "\0<a/>"s, "!IllFormed character U+0000 at byte 0 is not allowed@0"},
      {"ESC in an attribute", "<a/><b x='\x1b'/>",
       "Empty@0..4 !IllFormed character U+001B at byte 10 is not allowed@10"},
      {"form feed in a comment", "<!-- \f -->", "!IllFormed character U+000C at byte 5 is not allowed@5"},
      {"U+FFFE in text", "<a>x\xEF\xBF\xBE</a>", "Start@0..3 !IllFormed character U+FFFE at byte 4 is not allowed@4"},
      {"U+FFFF in a name", "<a\xEF\xBF\xBF/>", "!IllFormed character U+FFFF at byte 2 is not allowed@2"},
      {"after a byte-order mark", "\xEF\xBB\xBF<a>\x01",
       "Start@0..3 !IllFormed character U+0001 at byte 3 is not allowed@3"},
      // The bytes of a character the reads cut are not looked at by the scanners until it is whole.
      {"U+FFFF cut by a read", "<!DOC\xEF\xBF\xBF", "!IllFormed character U+FFFF at byte 5 is not allowed@5"},
      {"a character cut by the end", "<a>x\xEF\xBF", "Start@0..3 Text@3..6 Eof@6..6 "},
      // Tab, line feed, carriage return, DEL, C1 controls, U+FFFD and the BOM's character are allowed; the
      // UTF-8 itself is checked where text is decoded.
      {"allowed", "<a>\t\r\n\x7F\xC2\x80\xEF\xBF\xBD\xEF\xBB\xBF\xEF\xBF</a>",
       "Start@0..3 Text@3..17 End@17..21 Eof@21..21 "},
  });
}

// The search looks at many bytes a step: a character is found wherever it stands in a step, and one
// cut off by the end of the data is decided when the rest comes.
TEST(Reader, ForbiddenCharactersAreFoundAtAnyPosition) {
  // A snippet to be placed at varying offsets; without a `forbidden` index the document must read
  // without error.
  struct Case {
    std::string text;
    // Where in the text the forbidden character stands, if anywhere.
    std::optional<std::size_t> forbidden;
  };
  // The near misses share leading bytes with U+FFFE and U+FFFF, so a check of the first byte or
  // two is not enough. In the last entry the first EF begins no valid character, and the search
  // must still see the forbidden one starting at index 1.
  for (const Case& c : std::vector<Case>{{std::string(1, '\0'), 0},
                                         {"\x1f", 0},
                                         {"\x0b", 0},
                                         {"\xEF\xBF\xBE", 0},
                                         {"\xEF\xBF\xBF", 0},
                                         {"\xEF\xBF\xBD", std::nullopt},
                                         {"\xEF\xBC\x88", std::nullopt},
                                         {"\t", std::nullopt},
                                         // Bytes EF close together, none of them forbidden, before one that is.
                                         {"\xEF\xAB\xEF\xBB\xBF\xEF\xBF\xBD\x01", 8},
                                         {"\xEF\xEF\xBF\xBE", 1}}) {
    // The padding of up to 139 bytes moves the snippet through several steps of 16 or 32 bytes,
    // including across their borders.
    for (std::size_t at = 0; at < 140; ++at) {
      const std::string doc = "<a>" + std::string(at, 'x') + c.text + std::string(100, 'y') + "</a>";
      // Chunks of 7 bytes also cut the three-byte characters between reads.
      for (const std::size_t chunk : {std::size_t{8192}, std::size_t{7}, std::size_t{64}}) {
        const Log log = read_all(doc, chunk);
        // An ASSERT, because the position check below dereferences the error.
        ASSERT_EQ(log.error.has_value(), c.forbidden.has_value()) << at << " in chunks of " << chunk;
        if (c.forbidden) {
          // The 3 is the length of "<a>". With at = 10 and a forbidden index of 8 the error must
          // stand at 21.
          EXPECT_EQ(log.error->position(), 3 + at + *c.forbidden);
        }
      }
    }
  }
}

// Each limit is tried at the last allowed size, just past it, or both, and the message must name
// the limit that was passed.
TEST(Reader, EachLimitIsALocatedErrorNamingIt) {
  const Limits small{.name = 8,
                     .attribute_value = 16,
                     .tag = 64,
                     .comment = 32,
                     .processing_instruction = 32,
                     .doctype = 32,
                     .depth = 3};
  // Added to a short tag this nearly fills the 64 bytes allowed, so a few bytes more decide which
  // side of the limit it falls on.
  const std::string spaces(60, ' ');
  // Sizes include the delimiters: a comment with 25 bytes inside is 4 + 25 + 3 = 32 and passes,
  // one with 26 fails. Errors are placed at the start of the event, not at the byte that went
  // over. An overlong attribute name does not stop the reader; it surfaces when the attributes are
  // read, hence the parenthesis after an Empty event. An empty element inside three open ones
  // passes, since it opens no further level.
  expect_traces(
      {
          {"names up to the limit", "<aaaaaaaa bbbbbbbb='1'>&cccccccc;</aaaaaaaa><?dddddddd?>",
           "Start@0..23 GeneralRef@23..33 End@33..44 PI@44..56 Eof@56..56 "},
          {"element name", "<aaaaaaaaa/>", "!Limit name longer than 8 bytes@0"},
          {"end tag name", "<a></aaaaaaaaa>", "Start@0..3 !Limit name longer than 8 bytes@3"},
          {"attribute name", "<a bbbbbbbbb='1'/>", "Empty@0..18 (name longer than 8 bytes) Eof@18..18 "},
          {"reference name", "<a>&aaaaaaaaa;</a>", "Start@0..3 !Limit name longer than 8 bytes@3"},
          {"target name", "<?ppppppppp?>", "!Limit name longer than 8 bytes@0"},
          {"attribute value at the limit", "<a v='0123456789abcdef'/>", "Empty@0..25 Eof@25..25 "},
          {"attribute value", "<a v='0123456789abcdefX'/>", "!Limit attribute value longer than 16 bytes@0"},
          {"unclosed attribute value", "<a v='0123456789abcdefX", "!Limit attribute value longer than 16 bytes@0"},
          {"tag at the limit", "<a" + std::string(60, ' ') + "/>", "Empty@0..64 Eof@64..64 "},
          {"tag", "<a" + std::string(61, ' ') + "/>", "!Limit tag longer than 64 bytes@0"},
          {"end tag", "<a></a" + spaces + " >", "Start@0..3 !Limit tag longer than 64 bytes@3"},
          {"comment at the limit", "<!--" + std::string(25, 'c') + "-->", "Comment@0..32 Eof@32..32 "},
          {"comment", "<!--" + std::string(26, 'c') + "-->", "!Limit comment longer than 32 bytes@0"},
          {"unclosed comment", "<!--" + std::string(40, 'c'), "!Limit comment longer than 32 bytes@0"},
          {"processing instruction", "<?p " + std::string(27, 'x') + "?>",
           "!Limit processing instruction longer than 32 bytes@0"},
          {"declaration", "<?xml version='1.0'" + std::string(20, ' ') + "?>",
           "!Limit processing instruction longer than 32 bytes@0"},
          {"doctype", "<!DOCTYPE a [" + std::string(20, ' ') + "]>", "!Limit doctype longer than 32 bytes@0"},
          {"depth at the limit", "<a><a><a></a></a></a>",
           "Start@0..3 Start@3..6 Start@6..9 End@9..13 End@13..17 End@17..21 Eof@21..21 "},
          {"depth", "<a><a><a><a/><a>",
           "Start@0..3 Start@3..6 Start@6..9 Empty@9..13 !Limit elements nested deeper than 3@13"},
          // Where an event passes several limits, the one passed at the earliest byte is the one reported.
          {"name before tag", "<aaaaaaaaa" + spaces + ">", "!Limit name longer than 8 bytes@0"},
          {"tag before value", "<a" + spaces + " v='" + std::string(20, 'x') + "'>",
           "!Limit tag longer than 64 bytes@0"},
          {"value before tag", "<a v='" + std::string(20, 'x') + "'" + spaces + ">",
           "!Limit attribute value longer than 16 bytes@0"},
          {"limit before syntax", "< " + spaces + "   >", "!Limit tag longer than 64 bytes@0"},
          {"limit before mismatch", "<a></b" + spaces + " >", "Start@0..3 !Limit tag longer than 64 bytes@3"},
      },
      small);
}

// A source that never ends: `head` and then `unit` again and again.
class EndlessSource final : public ByteSource {
 public:
  // `unit` must not be empty, because read() takes a remainder by its size.
  EndlessSource(std::string head, std::string unit) : head_(std::move(head)), unit_(std::move(unit)) {}
  // Fills the whole buffer and never returns 0, so the reader is never told of an end.
  std::expected<std::size_t, std::error_code> read(std::span<char> buffer) override {
    for (std::size_t i = 0; i < buffer.size(); ++i, ++at_) {
      // The offset runs on across calls, so the pattern does not restart at a refill. With head
      // "<a" and unit " b='c'", offset 9 gives (9 - 2) % 6 = 1, the `b`.
      buffer[i] = at_ < head_.size() ? head_[at_] : unit_[(at_ - head_.size()) % unit_.size()];
    }
    return buffer.size();
  }

 private:
  std::string head_;
  std::string unit_;
  // Count of bytes handed out so far over all reads.
  std::size_t at_ = 0;
};

// Endless input of every kind fails at the default limits, holding no more than the limit allows.
TEST(Reader, EndlessInputFailsEarlyWithBoundedMemory) {
  // Input that repeats `unit` after `head`, and the full message it must end with.
  struct Case {
    std::string head;
    std::string unit;
    std::string message;
  };
  // Each unit avoids closing what the head opened, so the construct grows until its limit stops
  // it. "<g>" differs: each tag is a complete event, and 1024 of them succeed before the depth
  // limit is hit.
  for (const Case& c : std::vector<Case>{
           {"", std::string(1, '\0'), "ill-formed document: character U+0000 at byte 0 is not allowed"},
           {"<", "a", "limit exceeded: name longer than 4096 bytes"},
           {"<a x='", "v", "limit exceeded: attribute value longer than 8388608 bytes"},
           {"<a", " b='c'", "limit exceeded: tag longer than 16777216 bytes"},
           {"<a></a", " ", "limit exceeded: tag longer than 16777216 bytes"},
           {"&", "a", "limit exceeded: name longer than 4096 bytes"},
           {"<!--", "-", "limit exceeded: comment longer than 16777216 bytes"},
           {"<?pi ", "?", "limit exceeded: processing instruction longer than 16777216 bytes"},
           {"<!DOCTYPE a [", "<!-- ", "limit exceeded: doctype longer than 16777216 bytes"},
           {"", "<g>", "limit exceeded: elements nested deeper than 1024"},
       }) {
    SCOPED_TRACE(c.head + c.unit);
    EndlessSource source(c.head, c.unit);
    BufferedReader input(source);
    Reader reader(input);
    std::size_t held = 0;
    std::expected<Event, Error> event = reader.next();
    // No check for Eof is needed, as the source has no end; just an error leaves the loop.
    for (; event; event = reader.next()) held = std::max(held, reader.buffer_capacity());
    // Samples again after the failing call. Input such as an unclosed comment fails on the very
    // first call, so the loop body never runs and the memory it took would go unmeasured.
    held = std::max(held, reader.buffer_capacity());
    EXPECT_EQ(event.error().message(), c.message);
    // Two default tag limits, 2 * 16777216 = 33554432 bytes, plus the starting capacity. No other
    // size limit met in these cases is larger than the tag's.
    EXPECT_LE(held, 2 * Limits{}.tag + BufferedReader::DEFAULT_CAPACITY);
  }
}

// Calling next() after the end is allowed and keeps giving the same empty range at offset 4, the
// length of the input.
TEST(Reader, EofRepeatsAtTheEnd) {
  MemorySource source("<a/>");
  BufferedReader input(source);
  Reader reader(input);
  ASSERT_EQ(reader.next()->kind(), K::Empty);
  for (int i = 0; i < 3; ++i) {
    const auto event = reader.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), K::Eof);
    EXPECT_EQ(event->range(), (Range{4, 4}));
  }
}

// Hands out its data in pieces, failing with `failure` every other read (or once data runs out).
class FlakySource final : public ByteSource {
 public:
  // With `only_at_end` false, failures alternate with good reads; with it true, all data comes
  // first and then each read fails.
  FlakySource(std::string data, std::errc failure, bool only_at_end)
      : data_(std::move(data)), failure_(failure), only_at_end_(only_at_end) {}
  std::expected<std::size_t, std::error_code> read(std::span<char> buffer) override {
    // Toggled before the test, so in the alternating mode the very first read already fails.
    flip_ = !flip_;
    if ((only_at_end_ && at_ == data_.size()) || (!only_at_end_ && flip_)) {
      return std::unexpected(std::make_error_code(failure_));
    }
    // At most five bytes a time, so tags are split between reads. In the alternating mode this
    // becomes 0 once the data is used up, which signals the end.
    const std::size_t n = std::min({buffer.size(), data_.size() - at_, std::size_t{5}});
    data_.copy(buffer.data(), n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::errc failure_;
  bool only_at_end_;
  bool flip_ = false;
  std::size_t at_ = 0;
};

// An interrupted read must neither surface as an error nor lose or repeat bytes; the joined raw
// text shows both.
TEST(Reader, InterruptedReadsAreRetried) {
  const std::string doc = "<svg><text>abc</text></svg>";
  FlakySource source(doc, std::errc::interrupted, false);
  BufferedReader input(source);
  Reader reader(input);
  std::string joined;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event) << event.error().message();
    if (event->kind() == K::Eof) break;
    joined += event->raw();
  }
  EXPECT_EQ(joined, doc);
}

// The data stops inside a text, so the failure comes while an event is still incomplete.
TEST(Reader, OtherReadFailuresAreIoErrorsAtTheEventStart) {
  FlakySource source("<svg><text>ab", std::errc::io_error, true);
  BufferedReader input(source);
  Reader reader(input);
  std::vector<K> kinds;
  std::expected<Event, Error> event = reader.next();
  // Needs no check for Eof, because this source fails at the end of its data instead of reporting
  // it.
  while (event) {
    kinds.push_back(event->kind());
    event = reader.next();
  }
  // The pending "ab" is not handed out as a Text event.
  EXPECT_THAT(kinds, ::testing::ElementsAre(K::Start, K::Start));
  EXPECT_EQ(event.error().kind(), ErrorKind::Io);
  // The two tags take 5 + 6 = 11 bytes. The error stands there, where the unfinished text began,
  // and not at 13, where the data ran out.
  EXPECT_EQ(event.error().position(), 11u);
  EXPECT_EQ(event.error().io_error(), std::make_error_code(std::errc::io_error));
  EXPECT_EQ(event.error().message(), "I/O error: " + std::make_error_code(std::errc::io_error).message());
}

// Pins the exact debug output, including the escaping of quotes and line feeds inside the content.
TEST(Reader, DebugForms) {
  MemorySource source("<a x=\"1\">t\n</a>");
  BufferedReader input(source);
  Reader reader(input);
  std::vector<std::string> forms;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event);
    // Turned into strings at once, before the next call to the reader.
    forms.push_back(debug_form(*event) + " " + debug_form(event->range()));
    if (event->kind() == K::Eof) break;
  }
  // Eof is printed without parentheses, unlike the events that have content.
  EXPECT_THAT(forms, ::testing::ElementsAre(R"(Start("a x=\"1\"") 0..9)", R"(Text("t\n") 9..11)", R"(End("a") 11..15)",
                                            "Eof 15..15"));
  // The error is built directly, so its debug form is checked apart from any parsing.
  EXPECT_EQ(debug_form(Error(ErrorKind::Syntax, "unclosed comment", 4)),
            R"(Error { kind: Syntax, detail: "unclosed comment", position: 4 })");
}

}  // namespace
}  // namespace xml
