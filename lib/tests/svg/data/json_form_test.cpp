/*
 * Checks the two JSON forms of the template data: text written straight from the data, and a
 * document value that also carries the layout constants. Golden strings fix the text's member
 * order, its escapes and which unset members are left out. The value is then compared with the
 * parsed text after its "const" member is taken away, so the two separate writers cannot drift
 * apart unnoticed. Building the value takes the data by move, so a test that needs the text as
 * well makes it first. Transcripts, options and constants are borrowed and stay alive as locals.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/mman.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/builder.hpp>
#include <json/parse.hpp>
#include <json/writer.hpp>

#include "../fixture.hpp"
#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/version.hpp"

namespace {

using namespace svg_test;
using quendle::svg::CompleteHandlebarsData;
using quendle::svg::HandlebarsData;
using quendle::svg::LayoutConstants;
using quendle::svg::NonZero;
using quendle::svg::SerializedLine;
using quendle::svg::SerializedSpan;
using quendle::svg::SpanColor;
using quendle::svg::TemplateOptions;

// One step of a path into a value: a key or an index.
struct Step {
  // Both constructors are implicit, so a path can be written as {"interactions", 0, "output"}. The
  // key is a view, so the string passed in must outlive the step; the tests pass literals.
  Step(const char* key) : key(key) {}
  // A literal 0 could also convert to a null pointer, but int is the exact match and wins, so
  // index 0 is taken as an index.
  Step(int index) : index(static_cast<std::size_t>(index)), is_index(true) {}
  std::string_view key;
  std::size_t index = 0;
  bool is_index = false;
};

// The member or element at the end of a path (null when there is none).
json::Value at(json::Value v, std::initializer_list<Step> path) {
  for (const Step& step : path) {
    if (step.is_index) {
      // The bounds and the array type are checked before indexing. A wrong path thus ends in a
      // null value, and the caller's comparison reports it.
      v = step.index < v.size() && v.is_array() ? v[step.index] : json::Value();
    } else {
      v = v.find(step.key).value_or(json::Value());
    }
  }
  return v;
}

std::string text_of(const HandlebarsData& data) {
  std::string out;
  // The function appends to what the string already holds, so it is given a fresh one.
  quendle::svg::append_json_text(out, data);
  return out;
}

// The start of each golden text. The version is read at run time, so the goldens survive a version
// change. The object is left open after a comma, and the golden that follows must close it.
std::string creator_json() {
  return R"({"creator":{"name":"quendle","version":")" + std::string(quendle::version()) +
         R"(","repo":"https://quendle.example/quendle"},)";
}

// The second interaction gathers the unusual cases: no prompt, a hidden input, a style change
// within a line, a blank line and a negative status. Its output gives three lines: "a" and "b" as
// two spans, no spans, then "c".
quendle::Transcript small_transcript() {
  return transcript({
      {.input = "echo hi", .output = plain("hi"), .exit_status = 0},
      {.input = "x",
       .prompt = std::nullopt,
       .hidden = true,
       .output = styled({{"a", fg(ColorSpec::ansi(1))}, {"b\n\nc", effects(EffectFlags::BOLD)}}),
       .exit_status = -1},
  });
}

TEST(JsonText, DefaultOptionsGolden) {
  const quendle::Transcript t = small_transcript();
  const TemplateOptions options;
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  // Unset options are written in two ways: line_height, advance_width, window and line_numbers
  // appear as null, while scroll, additional_styles and embedded_font are left out. A line names
  // its break only when it is hard. Whole doubles keep their fraction, as in 1.0, and a color
  // whose channels each repeat a digit is shortened, so cc, ff, 00 becomes #cf0.
  EXPECT_EQ(text_of(*data),
            creator_json() +
                R"J("width":720,"line_height":null,"advance_width":null,)J"
                R"J("palette":{"colors":{"black":"#1c1c1c","red":"#ff005b","green":"#cee318","yellow":"#ffe755",)J"
                R"J("blue":"#048ac7","magenta":"#833c9f","cyan":"#0ac1cd","white":"#e5e5e5"},)J"
                R"J("intense_colors":{"black":"#666","red":"#ff00a0","green":"#cf0","yellow":"#ff9f00",)J"
                R"J("blue":"#48c6ff","magenta":"#be67e1","cyan":"#63e7f0","white":"#f3f3f3"}},)J"
                R"J("dim_opacity":0.7,"blink":{"interval":1.0,"opacity":0.7},)J"
                R"J("font_family":"SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace",)J"
                R"J("window":null,"wrap":{"hard_break_at":{"chars":80,"mark":"»"}},"line_numbers":null,)J"
                R"J("interactions":[)J"
                R"J({"input":{"text":"echo hi","prompt":"$","hidden":false},)J"
                R"J("output":[{"spans":[{"text":"hi"}]}],"exit_status":0,"failure":false},)J"
                R"J({"input":{"text":"x","prompt":null,"hidden":true},)J"
                R"J("output":[{"spans":[{"fg":1,"text":"a"},{"bold":true,"text":"b"}]},{"spans":[]},)J"
                R"J({"spans":[{"bold":true,"text":"c"}]}],"exit_status":-1,"failure":true}],)J"
                R"J("has_failures":true})J");
}

// Returns the same font whatever characters are asked for, so the golden text does not depend on
// the transcript.
class FixedEmbedder final : public quendle::svg::FontEmbedder {
 public:
  std::string debug_form() const override { return "FixedEmbedder"; }
  std::expected<quendle::svg::EmbeddedFont, error_chain::Error> embed_font(quendle::svg::UsedChars) const override {
    // The two faces cover unset flags, written as null, and set ones. Their bytes cover base64
    // without and with padding: "abc" gives YWJj, and the single byte 0xff gives /w==.
    return quendle::svg::EmbeddedFont{
        "Mono",
        {1000, 600, 800, -200, 0.0, 0.125},
        {{"font/woff2", {'a', 'b', 'c'}, std::nullopt, std::nullopt}, {"font/woff2", {0xff}, true, false}}};
  }
};

// Sets the members that default options leave null or leave out, so the golden shows each of them
// with a value.
TemplateOptions everything_on() {
  TemplateOptions o;
  o.width = *NonZero<std::size_t>::create(100);
  o.line_height = 1.5;
  o.advance_width = 0.6;
  o.palette = quendle::svg::Palette::from_named(quendle::svg::NamedPalette::Xterm);
  o.dim_opacity = 0.5;
  // An opacity of 0.0 checks that a whole double is still written with its fraction and not as the
  // integer 0.
  o.blink = {0.5, 0.0};
  o.additional_styles = "a{b:\"c\"}\n\t\x1b";
  o.font_family = "Mono";
  o.window = quendle::svg::WindowOptions{"T/1"};
  o.scroll = quendle::svg::ScrollOptions{};
  // Only the interval is changed, so the other scroll numbers in the golden are the defaults.
  o.scroll->interval = 2.5;
  // Two columns are narrow enough to cut the three letters of the wrapped transcript.
  o.wrap = quendle::svg::HardBreakAt{2, "~"};
  o.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::EachOutput,
                                                      quendle::svg::ContinuedLineNumbers::with_mark("+")};
  o.font_embedder = std::make_unique<FixedEmbedder>();
  return o;
}

// Meant for the options above: at two columns "xyz" becomes "xy" with a hard break and "z" without
// one, both with the same colors. The quote in the input tests escaping, and the unset status is
// written as null.
quendle::Transcript wrapped_transcript() {
  TextStyle style{ColorSpec::rgb(167, 87, 255), ColorSpec::ansi(15), std::nullopt, {}};
  return transcript({{.input = "a\"b", .output = styled({{"xyz", style}})}});
}

// Continues the object that creator_json opens, and its last brace closes it. The strings are raw,
// so a backslash in them is part of the JSON and not a C++ escape.
const std::string EVERYTHING_ON_JSON =
    R"J("width":100,"line_height":1.5,"advance_width":0.6,)J"
    R"J("palette":{"colors":{"black":"#000","red":"#cd0000","green":"#00cd00","yellow":"#cdcd00",)J"
    R"J("blue":"#00e","magenta":"#cd00cd","cyan":"#00cdcd","white":"#e5e5e5"},)J"
    R"J("intense_colors":{"black":"#7f7f7f","red":"#f00","green":"#0f0","yellow":"#ff0",)J"
    R"J("blue":"#5c5cff","magenta":"#f0f","cyan":"#0ff","white":"#fff"}},)J"
    R"J("dim_opacity":0.5,"blink":{"interval":0.5,"opacity":0.0},)J"
    R"J("additional_styles":"a{b:\"c\"}\n\t\u001b","font_family":"Mono","window":{"title":"T/1"},)J"
    R"J("scroll":{"max_height":342,"min_scrollbar_height":14,"pixels_per_scroll":52,"interval":2.5,)J"
    R"J("elision_threshold":0.25},"wrap":{"hard_break_at":{"chars":2,"mark":"~"}},)J"
    R"J("line_numbers":{"scope":"each_output","continued":{"mark":"+"}},)J"
    R"J("interactions":[{"input":{"text":"a\"b","prompt":"$","hidden":false},)J"
    R"J("output":[{"spans":[{"fg":"#a757ff","bg":15,"text":"xy"}],"br":"hard"},)J"
    R"J({"spans":[{"fg":"#a757ff","bg":15,"text":"z"}]}],"exit_status":null,"failure":false}],)J"
    R"J("has_failures":false,"embedded_font":{"family_name":"Mono","metrics":{"units_per_em":1000,)J"
    R"J("advance_width":600,"ascent":800,"descent":-200,"bold_spacing":0.0,"italic_spacing":0.125},)J"
    R"J("faces":[{"mime_type":"font/woff2","base64_data":"YWJj","is_bold":null,"is_italic":null},)J"
    R"J({"mime_type":"font/woff2","base64_data":"/w==","is_bold":true,"is_italic":false}]}})J";

TEST(JsonText, EveryOptionGolden) {
  const quendle::Transcript t = wrapped_transcript();
  const TemplateOptions options = everything_on();
  const auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(text_of(*data), creator_json() + EVERYTHING_ON_JSON);
}

// JSON has no notation for NaN or infinity, so such numbers must come out as null and leave the
// text parseable.
TEST(JsonText, LineNumberingNamesAndNonFiniteNumbers) {
  const struct {
    quendle::svg::LineNumberingScope scope;
    quendle::svg::ContinuedLineNumbers continued;
    const char* want;
  } cases[] = {
      {quendle::svg::LineNumberingScope::ContinuousOutputs,
       {},
       R"("line_numbers":{"scope":"continuous_outputs","continued":"inherit"})"},
      {quendle::svg::LineNumberingScope::Continuous, quendle::svg::ContinuedLineNumbers::with_mark(""),
       R"("line_numbers":{"scope":"continuous","continued":{"mark":""}})"},
  };
  for (const auto& c : cases) {
    TemplateOptions o;
    o.line_numbers = quendle::svg::LineNumberingOptions{c.scope, c.continued};
    o.dim_opacity = std::numeric_limits<double>::quiet_NaN();
    o.line_height = -std::numeric_limits<double>::infinity();
    // The temporary transcript lives until the end of the full expression, by which time text_of
    // has copied everything into its own string.
    const std::string text = text_of(*o.render_data(quendle::Transcript{}));
    EXPECT_THAT(text, testing::HasSubstr(c.want));
    EXPECT_THAT(text, testing::HasSubstr(R"("line_height":null,)"));
    EXPECT_THAT(text, testing::HasSubstr(R"("dim_opacity":null,)"));
    // These three members are left out when unset, unlike line_height, which appears as null.
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("embedded_font")));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("scroll")));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("additional_styles")));
  }
}

// A span object names only what is set: false flags and unset colors are left out, and the text
// comes last. Indexed colors are numbers and RGB colors are strings. 255, 0, 0 shortens to #f00,
// but 167, 87, 255 is a7, 57, ff and keeps all six digits.
TEST(JsonText, SpanObjects) {
  const struct {
    SerializedSpan span;
    const char* want;
  } cases[] = {
      {{.text = "x"}, R"({"text":"x"})"},
      {{.bold = true, .fg = SpanColor{std::uint8_t{1}}, .text = "ok"}, R"({"bold":true,"fg":1,"text":"ok"})"},
      {{.fg = SpanColor{styled_text::Rgb{255, 0, 0}}, .text = "ok"}, R"({"fg":"#f00","text":"ok"})"},
      {{.bg = SpanColor{std::uint8_t{196}}, .text = "i"}, R"({"bg":196,"text":"i"})"},
      {{.fg = SpanColor{styled_text::Rgb{167, 87, 255}}, .bg = SpanColor{styled_text::Rgb{255, 255, 255}}, .text = "c"},
       R"({"fg":"#a757ff","bg":"#fff","text":"c"})"},
      {{.bold = true,
        .italic = true,
        .underline = true,
        .dimmed = true,
        .strikethrough = true,
        .inverted = true,
        .blink = true,
        .concealed = true,
        .text = "\x01"},
       R"({"bold":true,"italic":true,"underline":true,"dimmed":true,"strikethrough":true,"inverted":true,)"
       R"("blink":true,"concealed":true,"text":"\u0001"})"},
  };
  const quendle::Transcript t = transcript({{.input = "x", .output = plain("")}});
  const TemplateOptions options;
  const LayoutConstants none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto data = options.render_data(t);
    // A line made by hand replaces the rendered one, so the test reaches the writers directly and
    // does not depend on how output is cut.
    data->interactions[0].output = {SerializedLine{{c.span}, std::nullopt}};
    // Must come before the next statement, which moves the data away.
    EXPECT_THAT(text_of(*data), testing::HasSubstr(std::string(R"("output":[{"spans":[)") + c.want + "]}]"));
    // The value builds span objects on its own path; it must hold the same members.
    const json::Document value = *quendle::svg::to_json_value(CompleteHandlebarsData{std::move(*data), &none});
    EXPECT_EQ(at(value.root(), {"interactions", 0, "output", 0, "spans", 0}), *json::parse(c.want));
  }
}

// Copies a value's members except the layout constants, which the text form does not contain. Only
// the top level is filtered; nested values are taken over as they are.
json::Value without_const(const json::Value& value) {
  json::Builder b;
  b.begin_object();
  for (const json::Member m : value.members()) {
    if (m.key != "const") b.key(m.key).value(m.value);
  }
  b.end_object();
  return b.finish_value();
}

// Runs once with default options and once with everything set, so both the missing and the present
// members are compared between text and value.
TEST(JsonValue, SortedKeysConstAndEqualToTheText) {
  const LayoutConstants constants = {{"FONT_SIZE", 14}, {"BLOCK_MARGIN", 6}};
  const LayoutConstants none;
  for (const bool every_option : {false, true}) {
    SCOPED_TRACE(every_option);
    const quendle::Transcript t = every_option ? wrapped_transcript() : small_transcript();
    const TemplateOptions options = every_option ? everything_on() : TemplateOptions{};
    auto data = options.render_data(t);
    ASSERT_TRUE(data.has_value());
    // The text is taken first because the next statement moves the data out.
    const std::string text = text_of(*data);
    const CompleteHandlebarsData complete{std::move(*data), every_option ? &constants : &none};
    // The constants are passed by address, so they are declared outside the loop and outlive each
    // document.
    const json::Document document = *quendle::svg::to_json_value(complete);
    const json::Value& value = document.root();

    const auto back = json::parse(text);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, without_const(value));
    // Comparing the written forms as well catches differences in order or number notation that
    // value equality might accept. The text itself lists width before line_height, so it is not in
    // sorted order as rendered.
    EXPECT_EQ(json::to_json_text(*back), json::to_json_text(without_const(value)));

    std::vector<std::string> keys;
    for (const json::Member m : value.members()) keys.emplace_back(m.key);
    // Sorted order also explains the two ends: "wrap" follows "window" and "width", and
    // "additional_styles" comes before "advance_width" but exists only when it is set.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.back(), "wrap");
    EXPECT_EQ(keys.front(), every_option ? "additional_styles" : "advance_width");
    EXPECT_EQ(value.contains("embedded_font"), every_option);
    if (every_option) {
      EXPECT_EQ(at(value, {"const"}), *json::parse(R"({"BLOCK_MARGIN":6,"FONT_SIZE":14})"));
      // The opacity is 0.0 here and must stay a double, while the color index 15 below must stay
      // an unsigned integer.
      EXPECT_TRUE(at(value, {"blink", "opacity"}).is_double());
      EXPECT_TRUE(at(value, {"interactions", 0, "output", 1, "spans", 0, "bg"}).is_unsigned());
    } else {
      EXPECT_EQ(at(value, {"const"}), json::Value::object({}));
      // The second interaction's status is -1, so the value has to hold a negative integer.
      EXPECT_TRUE(at(value, {"interactions", 1, "exit_status"}).is_integer());
    }
  }
}

// Data beyond what one document holds (2 GiB) is an error, not an exception. The span's text is a view of
// memory never touched: the builder refuses it before copying a byte.
TEST(JsonValue, DataBeyondOneDocumentIsAnError) {
  // One page of 4096 bytes beyond 2 GiB, so the text alone exceeds the limit before any other
  // member is counted.
  constexpr std::size_t huge = (std::size_t{2} << 30) + 4096;
  // The mapping is anonymous and reserves no swap, so it takes address space and not 2 GiB of
  // memory.
  void* memory = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const quendle::Transcript t = transcript({{.input = "x", .output = plain("a")}});
  const TemplateOptions options;
  auto data = options.render_data(t);
  ASSERT_TRUE(data.has_value());
  // Only the view is replaced; no text is copied. The output "a" guarantees the one line and one
  // span indexed here.
  data->interactions[0].output[0].spans[0].text = std::string_view(static_cast<const char*>(memory), huge);
  const LayoutConstants none;
  // The conversion has to finish before the memory is unmapped, since the span's view points into
  // it.
  const auto value = quendle::svg::to_json_value(CompleteHandlebarsData{std::move(*data), &none});
  ::munmap(memory, huge);
  ASSERT_FALSE(value.has_value());
  // Checked before the kind is read, because an error of another sort would have no I/O part to
  // dereference.
  ASSERT_NE(value.error().io(), nullptr);
  EXPECT_EQ(value.error().io()->kind(), quendle::IoErrorKind::OutOfMemory);
  EXPECT_EQ(value.error().message(), "I/O error: the template data does not fit in one JSON document (2 GiB at most)");
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which then fails the caller's comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An independent parser reads the text and, sorted and compact, gives the same document.
TEST(JsonText, ReadByPythonJsonTool) {
  const quendle::Transcript t = wrapped_transcript();
  const TemplateOptions options = everything_on();
  const auto data = options.render_data(t);
  const std::string text = text_of(*data);
  const std::string in = testing::TempDir() + "svg_json_tool_in.json";
  const std::string out = testing::TempDir() + "svg_json_tool_out.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command opens the file.
  std::ofstream(in, std::ios::binary) << text;
  // Sorting and compact output match the form that to_json_text gives the value, and without ASCII
  // escaping characters beyond ASCII would stay as UTF-8. The quotes keep a temporary path with
  // spaces in one piece.
  const std::string command = "python3 -m json.tool --compact --sort-keys --no-ensure-ascii '" + in + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << text;
  // The tool ends its output with a line feed that to_json_text does not write, so it is stripped
  // before comparing.
  std::string python = read_file(out);
  while (!python.empty() && python.back() == '\n') python.pop_back();
  const LayoutConstants none;
  // Rendered a second time because the data above is const and cannot be moved from.
  const json::Document document = *quendle::svg::to_json_value(CompleteHandlebarsData{*options.render_data(t), &none});
  EXPECT_EQ(python, json::to_json_text(without_const(document.root())));
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// Gathers the written bytes however they are split into calls, or refuses each write with a fixed
// error and keeps nothing.
class CollectSink final : public json::Sink {
 public:
  std::error_code write(std::string_view bytes) override {
    if (fail) return std::make_error_code(std::errc::broken_pipe);
    text += bytes;
    return {};
  }
  std::string text;
  bool fail = false;
};

TEST(JsonText, WrittenToASink) {
  const quendle::Transcript t = small_transcript();
  const TemplateOptions options;
  const auto data = options.render_data(t);
  CollectSink sink;
  // An error code converts to true when it holds an error, so false here means that the write
  // succeeded.
  EXPECT_FALSE(quendle::svg::write_json_text(sink, *data));
  EXPECT_EQ(sink.text, text_of(*data));

  CollectSink failing;
  failing.fail = true;
  // The sink's own error must come back unchanged, so a caller can tell a broken pipe from other
  // failures.
  EXPECT_EQ(quendle::svg::write_json_text(failing, *data), std::make_error_code(std::errc::broken_pipe));
}

}  // namespace
