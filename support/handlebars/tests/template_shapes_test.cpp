// Templates shaped like the program's own: a partial of inline definitions rendered first, layout
// variables computed in a scope with `set` (also from partials captured as JSON), a partial called
// with the computed values as its context, and nested `each`es over lines and spans; CR LF line
// breaks throughout. The helpers here are small stand-ins for the program's.
#include <gtest/gtest.h>

#include <string>

#include "handlebars/handlebars.hpp"
#include "stand_in_helpers.hpp"
#include "test_support.hpp"

namespace {

using handlebars::HelperContext;
using handlebars::Registry;
using handlebars::RenderError;
using handlebars::RenderErrorKind;
using handlebars::testing::json_of;
using handlebars::testing::render_error;
using handlebars::testing::Result;

// The output, or the error's message, so that a failure shows either.
std::string render(const Registry& r, std::string_view tpl,
                   const json::Value& data = handlebars::testing::EMPTY_OBJECT) {
  auto out = handlebars::testing::render(r, tpl, data);
  return out ? *out : "error: " + out.error();
}

struct Fixture : ::testing::Test {
  Registry registry;
  Fixture() {
    registry.set_strict_mode(true);
    handlebars::testing::register_stand_ins(registry);
  }
  std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
};

const char* DATA = R"({
  "width": 720, "line_height": null, "has_failures": true, "const": {"FONT_SIZE": 14, "BLOCK_MARGIN": 6},
  "interactions": [
    {"input": {"text": "ls -l", "prompt": "$", "hidden": false}, "exit_status": 1, "failure": true,
     "output": [{"spans": [{"text": "a<b", "bold": true, "fg": 2}, {"text": " & c"}], "br": "hard"},
                {"spans": [{"text": "d", "fg": "#ff8000"}]}, {"spans": []}]},
    {"input": {"text": "hidden", "prompt": null, "hidden": true}, "exit_status": null, "failure": false,
     "output": []}]})";

TEST_F(Fixture, DefaultTemplateShape) {
  ASSERT_TRUE(registry.register_partial("_helpers", crlf(R"({{#*inline "compute_line_height"}}
{{#if line_height}}
  {{mul line_height const.FONT_SIZE}}
{{else}}
  16.8
{{/if}}
{{/inline}}
{{#*inline "compute_content_height"}}
{{#scope lines=0 margins=0}}
  {{#each interactions}}
    {{#unless input.hidden}}
      {{~set @../lines (add @../lines (count_lines input.text))~}}
      {{~set @../margins (add @../margins 1)~}}
    {{/unless}}
    {{~set @../lines (add @../lines (len output))~}}
  {{/each}}
  {{add (mul @lines line_height) (mul @margins @root.const.BLOCK_MARGIN)}}
{{/scope}}
{{/inline}}
{{#*inline "span_classes"}}
{{~#if bold}} bold{{/if}}{{#if (eq (typeof fg) "number")}} fg{{fg}}{{/if~}}
{{/inline}}
{{#*inline "html_span"}}
{{~#if (gt (len this) 1)~}}
<span{{#scope classes=""}}{{#set @classes append=true}}{{> span_classes}}{{/set}}{{#if @classes}} class="{{trim_start @classes}}"{{/if}}{{/scope}}
{{~#if (eq (typeof fg) "string")}} style="color: {{fg}};"{{/if}}>{{text}}</span>
{{~else~}}
{{text}}
{{~/if~}}
{{/inline}}
)")));
  registry.register_helper("trim_start", [](HelperContext& h) -> Result {
    const std::string_view s = h.param(0)->value().as_string();
    return s.substr(s.find_first_not_of(' '));
  });
  ASSERT_TRUE(registry.register_template_string("main", crlf(R"({{>_helpers~}}
{{#scope content_height=0 line_height=0 width=width}}
  {{~#set @line_height}}{{>compute_line_height}}{{/set}}
  {{~#set @content_height}}{{>compute_content_height this line_height=@line_height}}{{/set~}}
{{> root (splat_vars this)}}
{{/scope}}
{{#*inline "root"}}
<svg width="{{width}}" height="{{content_height}}" lh="{{line_height}}" data-lh="{{@root.line_height}}">
  {{#each interactions}}
  <div class="input{{#if failure}} input-failure{{/if}}{{#if input.hidden}} input-hidden{{/if}}"
    {{~#if (ne exit_status null)}} data-exit-status="{{exit_status}}"{{/if}}>
    <pre><span class="prompt">{{input.prompt}}</span> {{input.text}}</pre>
  </div>
  {{#if (and (not @first) input.hidden)}}
  <div class="output-sep"></div>
  {{/if}}
  <div class="output"><pre>
    {{~#each output~}}
      <span class="line">{{#each spans}}{{> html_span}}{{/each}}{{#if br}}<b class="hard-br"></b>{{/if}}</span>{{#unless @last}}
{{/unless}}{{/each~}}
  </pre></div>
  {{/each}}
</svg>
{{/inline}}
)")));
  auto out = registry.render_to_string("main", json_of(DATA));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out,
            "<svg width=\"720\" height=\"73.2\" lh=\"16.8\" data-lh=\"\">\r\n"
            "  <div class=\"input input-failure\" data-exit-status=\"1\">\r\n"
            "    <pre><span class=\"prompt\">$</span> ls -l</pre>\r\n"
            "  </div>\r\n"
            "  <div class=\"output\"><pre><span class=\"line\"><span class=\"bold fg2\">a&lt;b</span> &amp; c"
            "<b class=\"hard-br\"></b></span>\r\n"
            "<span class=\"line\"><span style=\"color: #ff8000;\">d</span></span>\r\n"
            "<span class=\"line\"></span></pre></div>\r\n"
            "  <div class=\"input input-hidden\">\r\n"
            "    <pre><span class=\"prompt\"></span> hidden</pre>\r\n"
            "  </div>\r\n"
            "  <div class=\"output-sep\"></div>\r\n"
            "  <div class=\"output\"><pre></pre></div>\r\n"
            "</svg>\r\n");
}

// Running positions kept in scopes at several levels: a scope does not push a block, `each` does.
TEST_F(Fixture, PureSvgShapeCountsLevelsThroughEachAndScope) {
  ASSERT_TRUE(registry.register_template_string("main", crlf(R"({{#*inline "content"}}
{{#scope y_pos=0 text_fg=""}}
  {{#each interactions}}
    {{#each output}}
      {{#scope char_pos=0}}
        {{#each spans}}
          {{~#set @../../../text_fg append=true~}}
            <text x="{{@../char_pos}}" y="{{@../../../y_pos}}">{{text}}</text>
          {{~/set~}}
          {{set @../char_pos (add @../char_pos (len text))~}}
        {{/each}}
      {{/scope}}
      {{~set @../../y_pos (add @../../y_pos 16.8)~}}
    {{/each}}
  {{/each}}
<g>{{{@text_fg}}}</g> y={{@y_pos}}
{{/scope}}
{{/inline}}
{{> content}}
[{{@y_pos}}]
)")));
  registry.set_strict_mode(false);
  auto out = registry.render_to_string("main", json_of(DATA));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out,
            "<g><text x=\"0\" y=\"0\">a&lt;b</text><text x=\"3\" y=\"0\"> &amp; c</text>"
            "<text x=\"0\" y=\"16.8\">d</text></g> y=50.400000000000006\r\n[]\r\n");
}

// A partial runs in its caller's block: it reads and sets the caller's local variables; a hash is
// merged over the context (hash keys win) and replaces a context that is not an object.
TEST_F(Fixture, PartialsSeeTheCallersBlockAndMergeTheirHash) {
  ASSERT_TRUE(registry.register_partial("item", "{{name}}/{{k}}/{{@index}}/{{@../n}}{{set @../n (add @../n 1)}}"));
  ASSERT_TRUE(registry.register_partial("scalar", "{{k}}"));
  ASSERT_TRUE(registry.register_partial("counter", "{{#each list}}{{set @../n (add @../n 10)}}{{/each}}"));
  const json::Value data = json_of(R"({"list":[{"name":"a","k":"own"},{"name":"b"}],"v":"V"})");
  EXPECT_EQ(render(registry,
                   "{{#scope n=0}}{{#each list}}{{> item this k=@root.v}};{{/each}}{{@n}}|"
                   "{{> scalar 5 k=@n}}|{{> counter}}{{@n}}{{/scope}}",
                   data),
            "a/V/0/0;b/V/1/1;2|2|22");
}

// The traps of the whitespace rules with CR LF: a standalone close tag takes the line break after it
// along (so does a standalone partial call, `~` or not), and a standalone partial call indents every
// line the partial writes, data included. Inside `pre`, keep such tags off lines of their own.
TEST_F(Fixture, StandaloneRulesOnCrLfTemplates) {
  ASSERT_TRUE(registry.register_partial("lines", "{{#each list}}{{this}}{{#unless @last}}\r\n{{/unless}}{{/each}}"));
  const json::Value data = json_of(R"({"list":["a","b"]})");
  EXPECT_EQ(
      render(registry, crlf("<pre>\n{{#each list}}\n{{this}}{{#unless @last}}\n{{/unless}}\n{{/each}}\n</pre>"), data),
      "<pre>\r\na\r\nb</pre>");
  EXPECT_EQ(render(registry,
                   crlf("<pre>\n  {{> lines}}\n</pre>\n<pre>{{> lines}}</pre>\n<pre>\n  {{~> lines}}\n</pre>"), data),
            "<pre>\r\n  a\r\n  b</pre>\r\n<pre>a\r\nb</pre>\r\n<pre>a\r\nb</pre>");
}

TEST_F(Fixture, StrictModeAsTheProgramUsesIt) {
  const json::Value data = json_of(R"({"width": 720, "const": {}, "key": null})");
  auto missing = render_error(registry, "{{width}}{{const.FONT_SIZE}}", data);
  EXPECT_EQ(missing.kind(), RenderErrorKind::MissingVariable);
  EXPECT_EQ(missing.message(), "Variable `const.FONT_SIZE` not found in strict mode");
  EXPECT_EQ(
      render(registry, "{{#if missing.path}}x{{/if}}{{typeof missing.path}} {{typeof key}} {{add const.X 1}}", data),
      "null null 1");
  EXPECT_EQ(render_error(registry, "{{set @nothing 1}}").message(), "Variable `@nothing` not found in strict mode");
  EXPECT_EQ(render_error(registry, "{{^scope}}x{{/scope}}").message(), "Helper `scope` needs a block");
  // `{{^set @v}}` is a block call without a block template: the value becomes null.
  EXPECT_EQ(render(registry, "{{#scope v=1}}{{^set @v}}x{{/set}}[{{@v}}]{{/scope}}"), "[]");
}

}  // namespace
