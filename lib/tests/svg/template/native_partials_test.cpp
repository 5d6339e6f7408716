// The native renderings of the span partials write what the partials' bodies write, take only the
// calls that reach the embedded definitions, and leave every other call to the bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <handlebars/handlebars.hpp>
#include <json/parse.hpp>
#include <json/writer.hpp>
#include <tracing/testing.hpp>

#include "../fixture.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/svg/template/template.hpp"
#include "support.hpp"
#include "svg/template/embedded_templates.hpp"
#include "svg/helpers/register_helpers.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/template/native_partials.hpp"
#include "svg/template/render_session.hpp"

namespace {

// The bodies call `trim` for every styled span: a stand-in that counts its calls tells whether a
// body ran.
std::atomic<int> trim_calls{0};

handlebars::Registry registry(bool native) {
  handlebars::Registry r;
  r.set_strict_mode(true);
  quendle::svg::helpers::register_helpers(r);
  r.register_helper("trim", [](handlebars::HelperContext& h) -> std::expected<json::Value, handlebars::RenderError> {
    ++trim_calls;
    std::string_view s = h.param(0)->value().as_string();
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return json::Value(s);
  });
  r.register_template("_helpers", *handlebars::Template::compile(quendle::svg::embedded::helpers_partial()));
  if (native) quendle::svg::register_native_partials(r, quendle::svg::EmbeddedMain::None);
  return r;
}

std::string render(const handlebars::Registry& r, std::string_view text, std::string_view record) {
  auto tpl = handlebars::Template::compile(text);
  EXPECT_TRUE(tpl) << tpl.error().message();
  const auto data = json::parse(std::string("{\"r\": ") + std::string(record) + "}");
  EXPECT_TRUE(data) << record;
  auto out = r.render_template_to_string(*tpl, *data);
  return out ? *out : "error: " + out.error().message();
}

struct Record {
  const char* json;
  bool native;  // whether the native rendering takes it
};

// A registry of one embedded main template, with or without its native partials.
handlebars::Registry main_registry(std::string_view text, quendle::svg::EmbeddedMain main, bool native) {
  handlebars::Registry r = registry(native);
  r.register_template("main", *handlebars::Template::compile(text));
  if (native) quendle::svg::register_native_partials(r, main);
  return r;
}

// `text` with `from` replaced by `to` (as it stands when `from` is empty) renders the same image,
// or fails with the same error, natively and by the bodies alone.
void expect_changed_data_renders_alike(const handlebars::Registry& native, const handlebars::Registry& bodies,
                                       const std::string& text, const std::string& from, const std::string& to) {
  SCOPED_TRACE(to);
  std::string changed = text;
  if (!from.empty()) {
    const std::size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    changed.replace(at, from.size(), to);
  }
  const auto data = json::parse(changed);
  ASSERT_TRUE(data);
  const auto by_body = bodies.render_to_string("main", *data);
  const auto by_native = native.render_to_string("main", *data);
  ASSERT_EQ(by_native.has_value(), by_body.has_value());
  if (by_body) {
    EXPECT_EQ(*by_native, *by_body);
  } else {
    EXPECT_EQ(by_native.error().message(), by_body.error().message());
  }
}

// Records as the template data makes them, and contexts that only the bodies render.
const Record RECORDS[] = {
    {R"({"text": "plain <&> \"q\""})", true},
    {R"({"bold": true, "text": "b"})", true},
    {R"({"italic": true, "underline": true, "strikethrough": true, "text": "ius"})", true},
    {R"({"concealed": true, "fg": 3, "text": "c"})", true},
    {R"({"dimmed": true, "text": "d"})", true},
    {R"({"dimmed": true, "bg": 4, "text": "d on 4"})", true},
    {R"({"dimmed": true, "bg": "#102030", "text": "d on rgb"})", true},
    {R"({"blink": true, "fg": 15, "bg": 0, "text": "bl"})", true},
    {R"({"blink": true, "dimmed": true, "text": "both"})", true},
    {R"({"fg": "#ff8000", "text": "rgb"})", true},
    {R"({"fg": "#abc", "bg": "#DEF", "text": "short forms"})", true},
    {R"({"bg": "#ff8000", "text": "rgb bg"})", true},
    {R"({"fg": 208, "bg": "#a757ff", "text": "mixed"})", true},
    {R"({"inverted": true, "text": "inv"})", true},
    {R"({"inverted": true, "fg": 1, "text": "inv fg"})", true},
    {R"({"inverted": true, "bg": 2, "text": "inv bg"})", true},
    {R"({"inverted": true, "fg": "#010203", "bg": 5, "dimmed": true, "text": "inv both"})", true},
    {R"({"bold": false, "text": "a false flag still makes a style"})", true},
    {R"({"bold": true, "text": ""})", true},
    {R"({"bold": true, "text": "\u0007 \ufffe ]]>"})", true},
    // Runs with tabs; a styled one told its column (as the default image's output lines do) writes
    // each tab in a span of its tab size, which only the body does for a call of its own.
    {R"({"text": "plain\ttab"})", true},
    {R"({"bold": true, "text": "a\tb"})", true},
    {R"({"fg": "#ff8000", "text": "\t"})", true},
    {R"({"fg": "#abc", "bg": "#def", "text": "x\t\ty"})", true},
    {R"({"bg": "#102030", "dimmed": true, "text": "d\t"})", true},
    {R"({"blink": true, "fg": 3, "text": "\tb"})", true},
    {R"({"inverted": true, "fg": "#010203", "text": "i\tv"})", true},
    {R"({"bold": true, "column": 5, "text": "a\tb\t\t"})", false},
    {R"({"fg": "#abc", "dimmed": true, "column": 0, "text": "\t<\t"})", false},
    // Only the bodies.
    {R"({"fg": null, "text": "null colour"})", false},
    {R"({"fg": -1, "text": "negative"})", false},
    {R"({"fg": 1.5, "text": "double"})", false},
    {R"({"fg": "red", "text": "named"})", false},
    {R"({"bg": "#ff8000 ", "text": "blank after"})", false},
    {R"({"bg": "#<&>\"'=", "text": "markup colour"})", false},
    {R"({"bold": "yes", "text": "string flag"})", false},
    {R"({"bold": 1, "text": "number flag"})", false},
    {R"({"other": true, "text": "other key"})", false},
    {R"({"text": 5})", false},
    {R"({"bold": true})", false},
    {R"({})", false},
    {R"("a string")", false},
    {R"(["an", "array"])", false},
    {R"(42)", false},
};

TEST(NativePartials, WriteWhatTheBodiesWrite) {
  const handlebars::Registry native = registry(true);
  const handlebars::Registry bodies = registry(false);
  for (const char* call : {"{{>_helpers}}[{{>html_span r}}]", "{{>_helpers}}[{{>svg_tspan_attrs r}}]",
                           "{{>_helpers}}{{#with r}}[{{>html_span}}]{{/with}}"}) {
    for (const Record& record : RECORDS) {
      SCOPED_TRACE(std::string(call) + " over " + record.json);
      trim_calls = 0;
      const std::string by_body = render(bodies, call, record.json);
      const int body_trims = trim_calls.exchange(0);
      EXPECT_EQ(render(native, call, record.json), by_body);
      // A body that trims ran; the native rendering does not.
      if (record.native) {
        EXPECT_EQ(trim_calls.load(), 0);
      } else {
        EXPECT_EQ(trim_calls.load(), body_trims);
      }
    }
  }
}

// Records of one document alike but for their values (colours, texts) are each read on their own:
// valid ones natively, the others by the bodies, in any order.
TEST(NativePartials, RecordsAlikeAreEachReadOnTheirOwn) {
  const handlebars::Registry native = registry(true);
  const handlebars::Registry bodies = registry(false);
  const std::string records =
      R"([{"fg": 1, "text": "a"}, {"fg": "red", "text": "b"}, {"fg": "#abc", "text": "c"}, {"fg": 2, "text": 5},)"
      R"( {"fg": 3, "text": "d"}, {"bold": true, "bg": "#fff", "text": "e"}, {"bold": true, "bg": 1.5, "text": "f"},)"
      R"( {"bold": true, "bg": 6, "text": "g"}])";
  const std::string call = "{{>_helpers}}{{#each r}}[{{>html_span}}|{{>svg_tspan_attrs}}]{{/each}}";
  trim_calls = 0;
  const std::string by_body = render(bodies, call, records);
  const int body_trims = trim_calls.exchange(0);
  EXPECT_EQ(render(native, call, records), by_body);
  EXPECT_GT(trim_calls.load(), 0);
  EXPECT_LT(trim_calls.load(), body_trims);
}

// The partial called on its own line indents every line of what it writes; so does the native one.
TEST(NativePartials, IndentLikeTheBodies) {
  const std::string call = "{{>_helpers}}\n  {{>html_span r}}\n";
  for (const char* record : {R"({"text": "one\ntwo"})", R"({"bold": true, "dimmed": true, "text": "a\nb\n"})"}) {
    EXPECT_EQ(render(registry(true), call, record), render(registry(false), call, record));
  }
}

// While the helpers trace their calls, the bodies run, so that the trace shows every call.
TEST(NativePartials, LeaveTracedRenderingsToTheBodies) {
  const handlebars::Registry native = registry(true);
  const std::string plain = render(native, "{{>_helpers}}{{>html_span r}}", RECORDS[1].json);
  const tracing::testing::Capture capture("quendle::svg=trace");
  trim_calls = 0;
  EXPECT_EQ(render(native, "{{>_helpers}}{{>html_span r}}", RECORDS[1].json), plain);
  EXPECT_EQ(trim_calls.load(), 1);
  bool traced_scope = false;
  for (const auto& span : capture.spans()) traced_scope = traced_scope || span.field("name") == "scope";
  EXPECT_TRUE(traced_scope);
}

// A template's own definitions are its own: a span partial of that name, or a partial the span
// partial calls, is rendered as the template defines it. (Definitions of the program that renders
// "_helpers" come first and are replaced by the partial's; those of a later block count.)
TEST(NativePartials, LeaveRedefinitionsToTheTemplate) {
  const handlebars::Registry native = registry(true);
  const char* record = R"({"inverted": true, "bold": true, "text": "x"})";
  EXPECT_EQ(render(native,
                   "{{>_helpers}}{{#with r}}{{#*inline \"html_span\"}}mine {{text}}{{/inline}}{{>html_span}}{{/with}}",
                   record),
            "mine x");
  EXPECT_EQ(render(native,
                   "{{>_helpers}}{{#with r}}{{#*inline \"common_span_classes\"}} own{{/inline}}{{>html_span}}|"
                   "{{>svg_tspan_attrs}}{{/with}}",
                   record),
            "<span class=\"own\">x</span>| class=\"own\"");
  // Defined again inside a later block: from then on the template's definition counts.
  EXPECT_EQ(render(native,
                   "{{>_helpers}}{{>html_span r}}{{#with r}}{{#*inline \"html_span\"}}[{{text}}]{{/inline}}"
                   "{{>html_span}}{{/with}}{{>html_span r}}",
                   record),
            "<span class=\"bold inv fg-none bg-none\">x</span>[x][x]");
}

// Through the template set: a custom template that uses the common partials gets the same spans
// as the embedded default image.
TEST(NativePartials, CustomTemplatesCallingTheCommonPartials) {
  const auto custom = quendle::svg::Template::compile(
      "{{>_helpers}}{{#each interactions}}{{#each output}}{{#each spans}}{{>html_span}}{{/each}}\n{{/each}}{{/each}}");
  ASSERT_TRUE(custom);
  const quendle::Transcript t = svg_test::transcript(
      {template_test::step("ls", "\x1b[1;31mred\x1b[0m \x1b[7;38;2;1;2;3mrgb\x1b[0m <&>\n\x1b[2;44mdim\x1b[0m")});
  const std::string image = template_test::render(quendle::svg::Template(quendle::svg::TemplateOptions{}), t);
  std::string spans;
  handlebars::StringWriter out(spans);
  ASSERT_TRUE(quendle::svg::Template::custom(*custom, {}).render(t, out));
  std::size_t from = 0;
  for (std::size_t end = spans.find('\n'); end != std::string::npos; end = spans.find('\n', from)) {
    EXPECT_NE(image.find("<span class=\"line\">" + spans.substr(from, end - from)), std::string::npos)
        << spans.substr(from, end - from);
    from = end + 1;
  }
}

// The default template's output lines, over template data whose records are changed into ones
// that only the bodies render: the native renderings leave those lines to the bodies.
TEST(NativePartials, OutputLinesOfOtherRecordsAreTheBodies) {
  using quendle::svg::EmbeddedMain;
  const handlebars::Registry native =
      main_registry(quendle::svg::embedded::default_template(), EmbeddedMain::Default, true);
  const handlebars::Registry bodies =
      main_registry(quendle::svg::embedded::default_template(), EmbeddedMain::Default, false);
  const quendle::Transcript t = svg_test::transcript(
      {template_test::step("ls", "\x1b[31mab\x1b[0m cd \x1b[1;44mef\tg\t\x1b[2;38;2;1;2;3m\th\x1b[0m\t.\nplain"),
       template_test::step("x", "")});
  const auto value = quendle::svg::template_value(quendle::svg::TemplateOptions{}, t, quendle::svg::layout_constants());
  ASSERT_TRUE(value);
  const std::string text = json::to_json_text(value->root());
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {R"("fg":1)", R"("fg":"red")"},
           {R"("text":" cd ")", R"("text":5)"},
           {R"("bold":true)", R"("bold":"yes")"},
           {R"({"spans":[{"text":"plain"}]})", R"({"spans":[{"text":"plain"}],"br":true})"},
           {R"({"spans":[{"text":"plain"}]})", R"({"spans":[{"text":"plain"}],"br":"hard"})"},
           {R"({"spans":[{"text":"plain"}]})", R"({"spans":{"a":{"text":"plain"}}})"},
           {R"({"spans":[{"text":"plain"}]})", R"({"other":1})"},
       }) {
    expect_changed_data_renders_alike(native, bodies, text, from, to);
  }
}

// The pure image over template data whose records or inputs are changed into ones that only the
// bodies take: the native renderings (the layout and the output layers) leave them to the bodies.
TEST(NativePartials, PureLayersOfOtherDataAreTheBodies) {
  using quendle::svg::EmbeddedMain;
  const handlebars::Registry native = main_registry(quendle::svg::embedded::pure_template(), EmbeddedMain::Pure, true);
  const handlebars::Registry bodies = main_registry(quendle::svg::embedded::pure_template(), EmbeddedMain::Pure, false);
  const quendle::Transcript t = svg_test::transcript(
      {template_test::step("ls", "\x1b[31mab\x1b[0m cd \x1b[1;44mef\tg\t\x1b[2;38;2;1;2;3m\th\x1b[0m\t." +
                                     std::string(90, 'w') + "\nplain"),
       template_test::step("x", "")});
  // Without and with line numbers, whose continued mark follows the hard breaks.
  for (const bool numbered : {false, true}) {
    quendle::svg::TemplateOptions options;
    if (numbered) {
      options.line_numbers = quendle::svg::LineNumberingOptions{quendle::svg::LineNumberingScope::Continuous,
                                                                quendle::svg::ContinuedLineNumbers::with_mark("<")};
    }
    const auto value = quendle::svg::template_value(options, t, quendle::svg::layout_constants());
    ASSERT_TRUE(value);
    const std::string text = json::to_json_text(value->root());
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {R"("fg":1)", R"("fg":"red")"},
             {R"("bg":4)", R"("bg":4.5)"},
             {R"("br":"hard")", R"("br":"soft")"},
             {R"("text":" cd ")", R"("text":5)"},
             {R"("hidden":false)", R"("hidden":"no")"},
             {R"("hidden":false)", R"("hidden":true)"},
             {R"("text":"ls")", R"("text":5)"},
             {R"("br":"hard")", R"("br":true)"},
             {R"("br":"hard")", R"("br":"")"},
             {R"({"spans":[{"text":"plain"}]})", R"({"spans":[{"text":"plain"}],"br":"hard"})"},
             {R"({"spans":[{"text":"plain"}]})", R"({"spans":{"a":{"text":"plain"}}})"},
             {R"({"spans":[{"text":"plain"}]})", R"({"other":1})"},
             {R"("output":[])", R"("output":{})"},
         }) {
      expect_changed_data_renders_alike(native, bodies, text, from, to);
    }
  }
}

// A custom template's partial of that name is its own.
TEST(NativePartials, CustomTemplatesKeepTheirOwnOutputLines) {
  const auto custom = quendle::svg::Template::compile(
      "{{#*inline \"output_line\"}}own{{/inline}}{{#each interactions}}{{#each "
      "output}}[{{>output_line}}]{{/each}}{{/each}}");
  ASSERT_TRUE(custom);
  const quendle::Transcript t = svg_test::transcript({template_test::step("ls", "a\nb")});
  std::string out;
  handlebars::StringWriter writer(out);
  ASSERT_TRUE(quendle::svg::Template::custom(*custom, {}).render(t, writer));
  EXPECT_EQ(out, "[own][own]");
}

namespace detail = quendle::svg::detail;

// The session of a rendering knows each output of its value by the very node: the value's outputs
// hold one object per display line ({} or a hard break), and the session walks the lines the
// records are made of.
TEST(RenderSession, FindsOutputsByTheirNodeAndWalksTheirLines) {
  quendle::svg::TemplateOptions options;
  options.wrap = quendle::svg::HardBreakAt{4, ""};
  const quendle::Transcript t = svg_test::transcript({template_test::step("a", "ab\x1b[1mcdef\x1b[0m\n\ng"),
                                                      template_test::step("b", ""), template_test::step("c", "xy")});
  const auto constants = quendle::svg::layout_constants();
  const auto lean = detail::template_value(options, t, constants, detail::OutputLines::Breaks);
  const auto full = detail::template_value(options, t, constants, detail::OutputLines::Records);
  ASSERT_TRUE(lean);
  ASSERT_TRUE(full);
  const json::Value interactions = *lean->root().find("interactions");
  const json::Value full_interactions = *full->root().find("interactions");
  EXPECT_EQ(json::to_json_text(*interactions[0].find("output")), R"([{"br":"hard"},{},{},{}])");
  // Everything but the outputs is the whole data's.
  std::string lean_text = json::to_json_text(lean->root());
  std::string full_text = json::to_json_text(full->root());
  for (std::string* text : {&lean_text, &full_text}) {
    for (std::size_t at = text->find("\"output\":["); at != std::string::npos; at = text->find("\"output\":[", at + 1))
      text->erase(at, text->find("],\"exit_status\"", at) - at);
  }
  EXPECT_EQ(lean_text, full_text);

  const detail::RenderSession session(t, options, lean->root());
  ASSERT_EQ(detail::RenderSession::current(), &session);
  for (const std::size_t i : {2u, 0u, 1u, 0u}) {
    const json::Value output = *interactions[i].find("output");
    EXPECT_EQ(session.find_output(output), i);
    // The lines walked are those of the records, piece by piece.
    std::vector<std::string> walked;
    session.for_each_line(i, [&](const styled_text::StyledStr& line, bool hard) {
      walked.push_back(std::string(line.text()) + (hard ? "|hard" : ""));
    });
    std::vector<std::string> recorded;
    for (const json::Value& line : full_interactions[i].find("output")->items()) {
      std::string text;
      for (const json::Value& span : line.find("spans")->items()) text += span.find("text")->as_string();
      recorded.push_back(text + (line.find("br") ? "|hard" : ""));
    }
    EXPECT_EQ(walked, recorded);
  }
  // An equal value is not the value's own output, nor is any other value.
  const auto copy = json::parse(json::to_json_text(*interactions[0].find("output")));
  ASSERT_TRUE(copy);
  EXPECT_EQ(session.find_output(*copy), std::nullopt);
  EXPECT_EQ(session.find_output(*full_interactions[0].find("output")), std::nullopt);
  EXPECT_EQ(session.find_output(interactions[0]), std::nullopt);
  {
    const detail::RenderSession inner(t, options, full->root());
    EXPECT_EQ(detail::RenderSession::current(), &inner);
  }
  EXPECT_EQ(detail::RenderSession::current(), &session);
}

// The default template's output lines, called natively for the outputs of the rendering's value and
// by a template's own call with other data (an equal copy of such an output, or records of the
// whole data): the other calls go to the bodies.
TEST(NativePartials, OutputLinesOfOtherDataAreTheBodies) {
  const auto default_registry = [](bool native) {
    return main_registry(quendle::svg::embedded::default_template(), quendle::svg::EmbeddedMain::Default, native);
  };
  const quendle::svg::TemplateOptions options;
  const quendle::Transcript t = svg_test::transcript(
      {template_test::step("ls", "\x1b[31mab\x1b[0m <cd>\n\x1b[1;44mef\tg\x1b[0m"), template_test::step("x", "z")});
  const auto constants = quendle::svg::layout_constants();
  const auto lean = detail::template_value(options, t, constants, detail::OutputLines::Breaks);
  const auto full = detail::template_value(options, t, constants, detail::OutputLines::Records);
  ASSERT_TRUE(lean);
  ASSERT_TRUE(full);
  const auto lean_copy = json::parse(json::to_json_text(*lean->root().find("interactions")));
  ASSERT_TRUE(lean_copy);
  const auto with_other = [](const json::Value& data, const json::Value& other) {
    std::vector<json::Member> members(data.members().begin(), data.members().end());
    members.push_back({"other", other});
    return json::Value::object(members);
  };
  // After the image, main's inline partials stay defined for the rest of the rendering.
  const auto tpl = handlebars::Template::compile("{{>main}}{{#each other}}[{{>output_lines}}]{{/each}}");
  ASSERT_TRUE(tpl);
  for (const json::Value& other : {*full->root().find("interactions"), *lean_copy}) {
    const json::Value by_body_data = with_other(full->root(), other);
    const auto by_body = default_registry(false).render_template_to_string(*tpl, by_body_data);
    ASSERT_TRUE(by_body) << by_body.error().message();
    const json::Value native_data = with_other(lean->root(), other);
    const detail::RenderSession session(t, options, native_data);
    const auto by_native = default_registry(true).render_template_to_string(*tpl, native_data);
    ASSERT_TRUE(by_native) << by_native.error().message();
    EXPECT_EQ(*by_native, *by_body);
  }
}

}  // namespace
