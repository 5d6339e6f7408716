// Behaviour of our own that the reference engine does not share or cannot show: strict mode, the
// number text, block contexts, streaming, limits and errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include <fmt/format.h>

#include <json/builder.hpp>
#include <json/writer.hpp>

#include "handlebars/handlebars.hpp"
#include "source_position.hpp"
#include "stand_in_helpers.hpp"
#include "test_support.hpp"

namespace {

using handlebars::Registry;
using handlebars::RenderErrorKind;
using handlebars::testing::EMPTY_OBJECT;
using handlebars::testing::json_of;
using handlebars::testing::render;
using handlebars::testing::render_error;

// A kind without a case of its own falls to the default and is reported as a number.
const char* kind_name(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "boolean";
    case json::Kind::String: return "string";
    case json::Kind::Array: return "array";
    case json::Kind::Object: return "object";
    default: return "number";
  }
}

Registry strict_registry() {
  Registry r;
  r.set_strict_mode(true);
  r.register_helper("kind", [](handlebars::HelperContext& h) -> std::expected<json::Value, handlebars::RenderError> {
    const handlebars::Param* p = h.param(0);
    if (!p) return std::unexpected(handlebars::RenderError::missing_param("kind", 0));
    // A missing path also has a null value, so the kind alone cannot tell it from a key that holds
    // null. The prefix does: `missing:null` against `present:null`.
    return std::string(p->is_missing() ? "missing:" : "present:") + kind_name(p->value());
  });
  return r;
}

TEST(StrictMode, PlainExpressionsOnUnresolvedPathsFailNamingThePath) {
  Registry r = strict_registry();
  for (const char* tpl :
       {"{{missing.path}}", "{{{missing.path}}}", "{{&missing.path}}", "x {{#each list}}{{missing.path}}{{/each}}"}) {
    // `missing` exists here as an empty object, so the lookup fails at its second step, yet the
    // message names the whole path.
    auto e = render_error(r, tpl, json_of(R"({"list":[1],"missing":{}})"));
    EXPECT_EQ(e.kind(), RenderErrorKind::MissingVariable) << tpl;
    EXPECT_EQ(e.message(), "Variable `missing.path` not found in strict mode") << tpl;
    EXPECT_EQ(e.subject(), "missing.path");
  }
  EXPECT_EQ(render_error(r, "{{@index}}").message(), "Variable `@index` not found in strict mode");
  // The array has one item, so index 3 is as unresolved as an unknown key.
  EXPECT_EQ(render_error(r, "{{items.[3]}}", json_of(R"({"items":[1]})")).kind(), RenderErrorKind::MissingVariable);
}

TEST(StrictMode, ConditionsHelpersAndNullValuesDoNotFail) {
  Registry r = strict_registry();
  const json::Value data = json_of(R"({"key":null,"list":[1,2]})");
  EXPECT_EQ(render(r, "{{#if missing.path}}x{{/if}}", data), "");
  // A missing value counts as false: `unless` writes its block and `with` takes its else branch,
  // which gives "u" and then "e".
  EXPECT_EQ(render(r, "{{#unless missing}}u{{/unless}}{{#with missing}}w{{else}}e{{/with}}", data), "ue");
  EXPECT_EQ(render(r, "[{{key}}]", data), "[]");  // a key holding null resolves
  // The list has two items, so `lookup` at 5 finds nothing, and the result is still marked missing
  // when the outer helper receives it.
  EXPECT_EQ(render(r, "{{kind missing.path}} {{kind key}} {{kind (lookup list 5)}}", data),
            "missing:null present:null missing:null");
  // The two rounds write index and value, "01" and "12"; the section on the unresolved name writes
  // nothing and does not fail.
  EXPECT_EQ(render(r, "{{#each list}}{{@index}}{{this}}{{/each}}{{#missing}}m{{/missing}}", data), "0112");
}

TEST(StrictMode, OffByDefault) { EXPECT_EQ(render("[{{missing.path}}{{{also}}}]"), "[]"); }

TEST(Values, NumbersAreWrittenAsTheirJsonText) {
  // The values sit where a detour through another number type would show: 1.0 must keep its
  // fraction, and 18446744073709551615 is the largest unsigned 64-bit integer, which a double
  // cannot hold exactly.
  const json::Value data = json_of(R"({"whole": 1.0, "opacity": 0.7, "sum": 0.30000000000000004, "big": 1e21,
                              "int": -42, "huge": 18446744073709551615, "list": [1.0, 2]})");
  // An array is written as its items joined by commas, each in its own number text, hence "1.0,2".
  EXPECT_EQ(render("{{whole}} {{opacity}} {{sum}} {{big}} {{int}} {{huge}} {{list}}", data),
            "1.0 0.7 0.30000000000000004 1e21 -42 18446744073709551615 1.0,2");
}

TEST(Values, ObjectsIterateInKeyOrderAndPathsTakePlainIndexes) {
  const json::Value data = json_of(R"({"o": {"b": 1, "a": 2, "B": 3}, "list": ["x", "y"]})");
  // Keys are ordered by byte value, so the capital B comes before a and b whatever order the data
  // was written in. An index works both as a plain segment and in brackets.
  EXPECT_EQ(render("{{#each o}}{{@key}}{{/each}} {{list.1}} {{list.[0]}}", data), "Bab y x");
}

TEST(Values, NulCharactersAreText) {
  // The length is given because a view built from the bare literal would end at the first NUL: a,
  // NUL, the five characters of the tag and NUL make 8. The expected literal is split in two
  // because "\01" would be read as one octal escape.
  EXPECT_EQ(render(std::string_view("a\0{{x}}\0", 8), json_of(R"({"x":1})")), std::string("a\0"
                                                                                          "1\0",
                                                                                          4));
}

TEST(Values, TheSevenCharactersAreEscaped) {
  // The newline, the tab and the slash are not among the seven and pass through unchanged, in the
  // escaped write as well as in the raw one.
  EXPECT_EQ(render("{{s}}|{{{s}}}", json::Value::object({{"s", "&<>\"'`=\n\t/x"}})),
            "&amp;&lt;&gt;&quot;&#x27;&#x60;&#x3D;\n\t/x|&<>\"'`=\n\t/x");
}

// A registry's own escaping serves every escaped write: expressions, helper results, writes of
// helpers, captured blocks and indented standalone partials; triple-stash stays raw.
TEST(Values, ARegistryMayEscapeItsOwnWay) {
  Registry r;
  // Only `<` is replaced, so an `&` left alone in the output shows that the built-in escaping is
  // not applied on top.
  r.set_escape_fn([](std::string& out, std::string_view text) {
    for (char c : text) {
      if (c == '<') {
        out += "[lt]";
      } else {
        out += c;
      }
    }
  });
  r.register_helper("same", [](handlebars::HelperContext& h) -> std::expected<json::Value, handlebars::RenderError> {
    return h.param(0)->value();
  });
  r.register_helper("shout", [](handlebars::HelperContext& h) -> std::expected<json::Value, handlebars::RenderError> {
    // This goes to the output at once, ahead of the block text that is returned as the result, so
    // the expected text starts with "[lt]!".
    if (auto s = h.write_escaped("<!"); !s) return std::unexpected(s.error());
    auto text = h.render_block_to_string();
    if (!text) return std::unexpected(text.error());
    return *text;
  });
  ASSERT_TRUE(r.register_partial("p", "{{s}}\n{{s}}\n"));
  const json::Value data = json::Value::object({{"s", "a<b&"}});
  EXPECT_EQ(render(r, "{{s}}|{{{s}}}|{{same s}}|{{{same s}}}|{{#shout}}{{s}}{{/shout}}", data),
            "a[lt]b&|a<b&|a[lt]b&|a<b&|[lt]!a[lt]b&");
  // The partial stands alone on its line, so the two spaces before its tag are put in front of
  // both of its lines, and the values inside are still escaped by the registry's function.
  EXPECT_EQ(render(r, "x\n  {{>p}}", data), "x\n  a[lt]b&\n  a[lt]b&\n");
}

// ----- helpers -----

Registry registry_with_helpers() {
  Registry r;
  using handlebars::HelperContext;
  using handlebars::RenderError;
  using Result = std::expected<json::Value, RenderError>;
  // Echoes what a helper is given: its name, each parameter as path=JSON, then each hash entry as
  // key:JSON in the order the hash yields them.
  r.register_helper("describe", [](HelperContext& h) -> Result {
    std::string out = std::string(h.name()) + "(";
    for (const auto& p : h.params()) out += std::string(p.path()) + "=" + json::to_json_text(p.value()) + ",";
    out += ")";
    for (const auto& e : h.hash()) out += std::string(e.key) + ":" + json::to_json_text(e.value.value()) + ";";
    return out;
  });
  r.register_helper("html", [](HelperContext&) -> Result { return "<i>"; });
  r.register_helper("half", [](HelperContext&) -> Result { return 0.5; });
  r.register_helper("nothing", [](HelperContext&) -> Result { return nullptr; });
  // The argument selects the error: none gives a missing parameter, a non-string gives a type
  // mismatch, and a string gives the free-form message.
  r.register_helper("fail", [](HelperContext& h) -> Result {
    if (h.params().empty()) return std::unexpected(RenderError::missing_param("fail", 0));
    if (!h.params()[0].value().is_string()) return std::unexpected(RenderError::param_type("fail", "0", "string"));
    return std::unexpected(RenderError::other("failing on purpose"));
  });
  r.register_helper("wrap", [](HelperContext& h) -> Result {
    // Checked before rendering, so a plain `{{wrap}}` gets an error that names the helper.
    if (!h.has_block()) return std::unexpected(RenderError::block_content_required("wrap"));
    auto inner = h.render_block_to_string();
    if (!inner) return std::unexpected(inner.error());
    return "[" + *inner + "]";
  });
  r.register_helper("loop", [](HelperContext& h) -> Result {
    // A custom iteration: a new block per item with a local variable and block parameters.
    for (const json::Value item : h.param(0)->value().items()) {
      // Declared inside the loop, so each item starts with an empty set of variables and nothing
      // carries over from the item before.
      handlebars::LocalVariables vars;
      vars.set("item_kind", kind_name(item));
      // Block parameters go by position: with `as |v e|`, v is the item and e is "extra".
      const json::Value bps[] = {item, "extra"};
      // An error from the block ends the iteration and is passed on, so a failure inside the block
      // becomes the failure of the helper.
      if (auto s = h.render_block_with(item, bps, vars); !s) return std::unexpected(s.error());
    }
    return nullptr;
  });
  // Throws instead of returning an error; the rendering has to catch it and report it under the
  // helper's name.
  r.register_helper("thrower", [](HelperContext&) -> Result { throw std::runtime_error("boom"); });
  return r;
}

TEST(Helpers, ReceiveValuesPathTextsAndAHashOrderedByKey) {
  Registry r = registry_with_helpers();
  // Only a parameter written as a path has a path text, so the string, the number and the
  // subexpression show nothing before "=". The hash is written as z then a, and arrives as a then
  // z.
  EXPECT_EQ(render(r, R"({{{describe a.b "s" 1 (half) missing z=1 a=true}}})", json_of(R"({"a":{"b":2}})")),
            R"(describe(a.b=2,="s",=1,=0.5,missing=null,)a:true;z:1;)");
}

TEST(Helpers, ResultsAreWrittenEscapedUnlessTripleStashOrBlock) {
  Registry r = registry_with_helpers();
  // Inside `wrap` the helper result is escaped while the block is captured. The captured text is
  // then written as it is, so its `<b>` survives and `&lt;` is not escaped a second time. A null
  // result writes nothing.
  EXPECT_EQ(render(r, "{{html}}|{{{html}}}|{{half}}|{{nothing}}|{{#wrap}}<b>{{html}}</b>{{/wrap}}"),
            "&lt;i&gt;|<i>|0.5||[<b>&lt;i&gt;</b>]");
}

TEST(Helpers, ParameterErrorsCarryTheirExactMessages) {
  Registry r = registry_with_helpers();
  EXPECT_EQ(render_error(r, "{{fail}}").message(), "Helper/Decorator fail param at index 0 required but not found");
  EXPECT_EQ(render_error(r, "{{fail 1}}").message(),
            "Helper/Decorator fail param with name 0 type mismatch for string");
  EXPECT_EQ(render_error(r, "{{fail \"x\"}}").message(), "failing on purpose");
  EXPECT_EQ(render_error(r, "{{wrap}}").message(), "Helper `wrap` needs a block");
  // Parameter indexes start at 0, so a call with one argument lacks index 1.
  EXPECT_EQ(render_error(r, "{{eq 1}}").message(), "Helper/Decorator eq param at index 1 required but not found");
  EXPECT_EQ(render_error(r, "{{#if 1 2}}x{{/if}}").message(), "#if requires exactly one argument");
  EXPECT_EQ(render_error(r, "{{#each (html) 2}}x{{/each}}").message(), "#each requires exactly one argument");
  // Too many arguments are reported by count, too few by the index that is missing; the next check
  // covers the second case.
  EXPECT_EQ(render_error(r, "{{lookup (html) 0 1}}").message(), "lookup requires exactly two arguments");
  EXPECT_EQ(render_error(r, "{{lookup (html)}}").message(),
            "Helper/Decorator lookup param at index 1 required but not found");
  // The exception's own text follows the helper's name, and the caller receives an ordinary render
  // error.
  EXPECT_EQ(render_error(r, "{{thrower}}").message(), "helper `thrower` failed: boom");
  EXPECT_EQ(render_error(r, "{{nohelper 1}}").message(), "Missing helper: \"nohelper\"");
  EXPECT_EQ(render_error(r, "{{> nope}}").message(), "The partial nope could not be found");
}

TEST(Helpers, CustomBlockIterationGetsItsOwnBlockContext) {
  Registry r = registry_with_helpers();
  // For the first item, 1, the block writes its kind, a colon, then `this` and v (both 1) and e,
  // which gives "number:11extra;". `@../outer` is not set in the parent block and writes nothing.
  EXPECT_EQ(render(r, "{{#loop list as |v e|}}{{@item_kind}}:{{this}}{{v}}{{e}}{{@../outer}};{{/loop}}",
                   json_of(R"({"list":[1,"s"]})")),
            "number:11extra;string:ssextra;");
}

TEST(Helpers, DataPathsReadLocalVariablesEvenWhenAHelperHasTheirName) {
  Registry r;
  handlebars::testing::register_stand_ins(r);
  EXPECT_EQ(
      render(r,
             "{{#scope add=5 len=\"x\"}}{{@add}}{{#if @add}}+{{/if}}{{#@len}}{{.}}{{/@len}}{{typeof @add}}{{/scope}}"),
      "5+xnumber");
  // With an argument the expression can only be a helper call, and the name looked up keeps its
  // `@`, so the helper `add` is not found by it.
  EXPECT_EQ(render_error(r, "{{#scope add=5}}{{@add 1}}{{/scope}}").message(), "Missing helper: \"@add\"");
}

TEST(Helpers, LaterRegistrationWinsOverBuiltIns) {
  Registry r;
  // Registering under a name already taken replaces the built-in, here also for a call without a
  // block.
  r.register_helper(
      "if", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> { return "mine"; });
  EXPECT_EQ(render(r, "{{if 1}}"), "mine");
}

Registry registry_with_scopes() {
  Registry r;
  // The tests below rely on `scope`, which turns its hash entries into local variables of its
  // block, and on `set`, which changes one of them.
  handlebars::testing::register_stand_ins(r);
  return r;
}

TEST(BlockContexts, HelpersReadAndWriteLocalVariablesByLevel) {
  Registry r = registry_with_scopes();
  const json::Value items = json_of(R"({"items":[1,2,3]})");
  // `set` changes the variable in place, so the reads give 1 and then 2. After the scope closes
  // the name no longer resolves, and the brackets stay empty.
  EXPECT_EQ(render(r, "{{#scope x=1}}{{@x}}{{set @x 2}}{{@x}}{{/scope}}[{{@x}}]"), "12[]");
  // The inner x hides the outer one without changing it, so 5 is followed by 1.
  EXPECT_EQ(render(r, "{{#scope x=1}}{{#scope x=5}}{{@x}}{{/scope}}{{@x}}{{/scope}}"), "51");
  // The inner scope has no x of its own, so the assignment reaches the outer one and is still seen
  // after the inner scope ends.
  EXPECT_EQ(render(r, "{{#scope x=1}}{{#scope y=2}}{{set @x 7}}{{/scope}}{{@x}}{{/scope}}"), "7");
  // `each` pushes a block, so the counter is one level up, at `@../n`. Three items add 1 each to
  // 0.
  EXPECT_EQ(render(r, "{{#scope n=0}}{{#each items}}{{set @../n (add @../n 1)}}{{/each}}{{@n}}{{/scope}}", items), "3");
  // In block form `set` parses the rendered text as JSON, with spaces around it allowed. The
  // variable then holds an object that paths can enter, whereas text such as `abc` is a JsonData
  // error.
  EXPECT_EQ(render(r, "{{#scope v=0}}{{#set @v}} {\"a\": [1]} {{/set}}{{@v.a.[0]}}{{/scope}}"), "1");
  EXPECT_EQ(render(r, "{{#scope v=0}}{{#with items}}{{set @../v 4}}{{/with}}{{@v}}{{/scope}}", items), "4");
  EXPECT_EQ(render_error(r, "{{#scope v=0}}{{#set @v}}abc{{/set}}{{/scope}}").kind(), RenderErrorKind::JsonData);
  // Assigning to a variable that no enclosing block holds is an error; it does not create one.
  EXPECT_EQ(render_error(r, "{{set @nothing 1}}").message(), "Variable `@nothing` not found in strict mode");
  EXPECT_EQ(render_error(r, "{{set width 1}}").message(),
            "Helper/Decorator set param with name 0 type mismatch for path to local variable");
}

// Values read from local variables and results of helpers outlive the changes that helpers make
// to local variables while the values are still in use.
TEST(BlockContexts, ValuesInUseSurviveChangesToLocalVariables) {
  Registry r = registry_with_scopes();
  r.register_helper("list", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> {
    return json::Value::array({"a", "b", "c"});
  });
  r.register_helper("obj", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> {
    return json::Value::object({{"k", "v"}});
  });
  r.register_helper(
      "zero", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> { return 0; });
  // The scope adds eight variables before `k` is read from the partial's context, so growing the
  // set of variables must not disturb a context that came from one.
  ASSERT_TRUE(r.register_partial("p", "{{#scope a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8}}{{k}}{{/scope}}"));
  // lookup over a helper's result
  EXPECT_EQ(render(r, "{{lookup (list) 1}}{{lookup (obj) \"k\"}}[{{lookup (zero) 1}}]"), "bv[0]");
  // an `each` over a variable that its block replaces iterates the value it began with
  EXPECT_EQ(render(r, "{{#scope xs=(list)}}{{#each @xs}}{{this}}{{set @../xs 5}}{{/each}}{{@xs}}{{/scope}}"), "abc5");
  // a section or a partial whose context is a variable, while a scope adds variables to the block
  EXPECT_EQ(
      render(r, "{{#scope o=(obj)}}{{#@o}}{{#scope a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8}}{{k}}{{/scope}}{{/@o}}{{/scope}}"),
      "v");
  // The variable itself is passed as the partial's context, so `k` is looked up in the object it
  // holds.
  EXPECT_EQ(render(r, "{{#scope o=(obj)}}{{> p @o}}{{/scope}}"), "v");
}

TEST(Helpers, TellABlockTemplateFromAnInverseOnly) {
  Registry r;
  r.register_helper("parts", [](handlebars::HelperContext& h) -> std::expected<json::Value, handlebars::RenderError> {
    return fmt::format("{}{}{}", h.has_block() ? 'B' : '-', h.has_template() ? 'T' : '-', h.has_inverse() ? 'I' : '-');
  });
  // An empty block still counts as having a template, so the second call gives "BT-". `{{^parts}}`
  // has an inverse only, "B-I". Chained after `else`, the helper is called as a block of its own.
  EXPECT_EQ(render(r,
                   "{{parts}} {{#parts}}{{/parts}} {{^parts}}x{{/parts}} {{#parts}}x{{else}}y{{/parts}} {{#if "
                   "0}}{{else parts}}{{/if}}"),
            "--- BT- B-I BTI BT-");
}

TEST(BlockContexts, WithAndEachPushABlockButIfDoesNot) {
  const json::Value data = json_of(R"({"list":["a","b"],"obj":{"k":1}})");
  // Inside `with`, `@index` is empty because the new block has no index, and `@../index` reaches
  // that of `each`. Inside `if` no level is added, so `@index` works directly. The first item
  // therefore gives "[0|/0|0]".
  EXPECT_EQ(render("{{#each list}}[{{@index}}|{{#with ../obj}}{{@index}}/{{@../index}}{{/with}}|{{#if "
                   "1}}{{@index}}{{/if}}]{{/each}}",
                   data),
            "[0|/0|0][1|/1|1]");
}

// ----- inline partials and partials -----

TEST(Partials, InlinePartialsDefinedWhileRenderingStayVisible) {
  Registry r;
  ASSERT_TRUE(r.register_partial("_defs",
                                 "{{#*inline \"greet\"}}Hi {{name}}!{{/inline}}"
                                 "{{#*inline \"bye\"}}Bye{{/inline}}"));
  // `_defs` writes nothing itself, but its two inline partials remain usable after it ends, also
  // inside `each`. The `~` removes the line break after the tag, so the output begins with "Hi".
  ASSERT_TRUE(
      r.register_template_string("main", "{{> _defs~}}\r\n{{> greet}} {{#each people}}{{> greet}}{{/each}}{{> bye}}"));
  auto out = r.render_to_string("main", json_of(R"({"name":"you","people":[{"name":"A"}]})"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "Hi you! Hi A!Bye");
}

TEST(Partials, TemplatesArePartialsAndTheLastRegistrationWins) {
  Registry r;
  ASSERT_TRUE(r.register_template_string("item", "old"));
  ASSERT_TRUE(r.register_template_string("item", "new {{x}}"));
  ASSERT_TRUE(r.register_template_string("main", "<{{> item x=1}}>"));
  // The second registration of `item` replaces the first, and the hash entry x=1 is visible in the
  // partial as a plain name although the data is empty.
  EXPECT_EQ(r.render_to_string("main", EMPTY_OBJECT).value(), "<new 1>");
  EXPECT_EQ(r.render_to_string("nope", EMPTY_OBJECT).error().message(), "Template not found: \"nope\"");
}

// ----- errors -----

TEST(CompileErrors, CarryLineAndColumn) {
  struct Case {
    const char* tpl;
    std::size_t line, column;
    const char* reason;
  };
  // The position is that of the tag at fault or of the point where parsing stopped. In the third
  // case two spaces and the six characters of `{{foo ` fill columns 1 to 8, so the end is column
  // 9. In "é {{else}}" the é takes two bytes but one column, so the tag is at column 3.
  const Case cases[] = {
      {"a\nb {{#if x}}\nc", 2, 3, "unclosed block `if`"},
      {"{{#if x}}\r\n  {{/each}}", 2, 3, "`if` doesn't match `each`"},
      {"ok\n  {{foo ", 2, 9, "expected `}}`, found end of template"},
      {"ok\n  {{foo", 2, 5, "expected a name, found invalid character"},
      {"{{foo/../bar}}", 1, 7, "invalid path: foo/.."},
      {"{{!-- open", 1, 1, "unclosed comment"},
      {"é {{else}}", 1, 3, "unexpected `{{else}}`"},
      {"{{> p a b}}", 1, 1, "unsupported number of partial arguments: 2"},
      {"{{#*deco}}{{/deco}}", 1, 1, "unknown decorator `deco`"},
      {"{{{{raw}}}} x", 1, 12, "unclosed raw block"},
      {"{{a}}}", 1, 4, "expected `}}`, found `}}}`"},
  };
  for (const Case& c : cases) {
    auto t = handlebars::Template::compile(c.tpl, "page");
    ASSERT_FALSE(t) << c.tpl;
    EXPECT_EQ(t.error().reason(), c.reason) << c.tpl;
    EXPECT_EQ(t.error().line(), c.line) << c.tpl;
    EXPECT_EQ(t.error().column(), c.column) << c.tpl;
  }
  // 400 digits exceed the largest double, about 1.8e308, so the literal is refused at compile
  // time.
  std::string huge = "{{x " + std::string(400, '9') + "}}";
  EXPECT_EQ(handlebars::Template::compile(huge).error().reason(), "number out of range: " + std::string(400, '9'));
  // Integers beyond 64 bits still compile: the first lookup merely finds nothing.
  // 12345678901234567890 fits an unsigned but not a signed 64-bit integer, and has to keep its
  // exact digits to match the key.
  EXPECT_EQ(render("{{#each (lookup l 9999999999999999999999)}}{{/each}}{{lookup m 12345678901234567890}}",
                   json_of(R"({"m":{"12345678901234567890":"u64"}})")),
            "u64");
  auto t = handlebars::Template::compile("\n {{#if}", "page");
  // On the second line the space is column 1 and `{{#if` fills columns 2 to 6, so the single brace
  // is column 7. The template's name is put in front only when one was given, as the next check
  // shows.
  EXPECT_EQ(t.error().message(), "template `page`: expected `}}`, found invalid character at line 2, column 7");
  EXPECT_EQ(handlebars::Template::compile("{{").error().message(),
            "expected a name, found end of template at line 1, column 3");
}

TEST(RenderErrors, KnowWhereTheyHappened) {
  Registry r;
  r.set_strict_mode(true);
  ASSERT_TRUE(r.register_template_string("inner", "ok\n  {{oops}}"));
  ASSERT_TRUE(r.register_template_string("main", "{{> inner}}"));
  auto e = r.render_to_string("main", EMPTY_OBJECT).error();
  ASSERT_TRUE(e.location());
  // The location names the partial in which the expression stands, not the template that the
  // caller rendered.
  EXPECT_EQ(e.location()->template_name, "inner");
  EXPECT_EQ(e.location()->line, 2u);
  EXPECT_EQ(e.location()->column, 3u);
}

TEST(RenderErrors, NestedErrorsCarryTheirCauses) {
  auto e = handlebars::RenderError::nested("cannot build the data", {"font embedding error: bad font", "truncated"});
  EXPECT_EQ(e.message(), "cannot build the data");
  EXPECT_EQ(e.causes(), (std::vector<std::string>{"font embedding error: bad font", "truncated"}));
  EXPECT_EQ(
      debug_form(e),
      R"(RenderError { kind: Nested, message: "cannot build the data", causes: ["font embedding error: bad font", "truncated"], location: None })");
  auto copy = e;
  EXPECT_EQ(copy.causes().size(), 2u);
  // Converted for the program's report, the causes stay below the message.
  EXPECT_EQ(error_chain::Error::from(e).report(),
            "cannot build the data\n\nCaused by:\n    0: font embedding error: bad font\n    1: truncated");
  EXPECT_EQ(error_chain::Error::from(handlebars::RenderError::missing_variable("x")).report(),
            "Variable `x` not found in strict mode");
}

// ----- streaming and limits -----

// {"n": [0, 1, ..., count - 1]}
json::Value numbers(int count) {
  json::Builder b;
  b.begin_object().key("n").begin_array();
  for (int i = 0; i < count; ++i) b.integer(i);
  // Both containers are closed before the value is taken. A count of 0 would give an empty array.
  b.end_array().end_object();
  return b.finish_value();
}

// Keeps each write as a separate chunk, so tests can look at the sizes of the pieces as well as at
// the joined text.
struct ChunkWriter : handlebars::Writer {
  std::vector<std::string> chunks;
  // The number of writes accepted before one fails. The default is out of reach in practice, so
  // the writer accepts everything unless a test lowers it.
  std::size_t fail_after = SIZE_MAX;
  std::expected<void, std::string> write(std::string_view bytes) override {
    if (chunks.size() >= fail_after) return std::unexpected(std::string("disk full"));
    chunks.emplace_back(bytes);
    return {};
  }
};

TEST(Streaming, OutputReachesTheWriterWhileRendering) {
  Registry r;
  const json::Value data = numbers(20000);
  ASSERT_TRUE(r.register_template_string("main", "{{#each n}}line {{this}}\n{{/each}}"));
  ChunkWriter w;
  ASSERT_TRUE(r.render("main", data, w));
  // The 20000 lines come to 208890 bytes, which takes at least seven pieces of at most 32 KiB.
  EXPECT_GT(w.chunks.size(), 5u);
  std::string all;
  for (const auto& c : w.chunks) {
    EXPECT_LE(c.size(), 32u * 1024);
    all += c;
  }
  EXPECT_EQ(all, r.render_to_string("main", data).value());
}

// Records the size of every piece it is handed and checks the bytes against the text expected.
struct PieceWriter : handlebars::Writer {
  // A view, so the expected text has to outlive the writer.
  std::string_view expected;
  std::size_t at = 0;
  std::size_t largest = 0;
  std::size_t pieces = 0;
  bool same = true;
  std::expected<void, std::string> write(std::string_view bytes) override {
    largest = std::max(largest, bytes.size());
    ++pieces;
    // Once false this stays false, and it is tested first for a reason: a piece that runs past the
    // expected text compares unequal, so substr is not called later with a position beyond the
    // end, which would throw.
    same = same && expected.substr(at, bytes.size()) == bytes;
    at += bytes.size();
    return {};
  }
};

// However long a single text (an indentation, a line, a value), the writer gets it in pieces.
TEST(Streaming, LongTextsReachTheWriterInPieces) {
  // Twice the 32 KiB limit on a piece, so a single indentation already has to be split.
  const std::string indent(64 * 1024, ' ');
  std::string lines, expected_lines;
  for (int i = 0; i < 200; ++i) {
    lines += "line " + std::to_string(i) + "\n";
    expected_lines += indent + "line " + std::to_string(i) + "\n";
  }
  const std::string big(1 << 20, '<');
  // Each of the 1048576 characters becomes four bytes, so one escaped value is 4 MiB long.
  const std::string big_escaped = [&] {
    std::string out;
    for (std::size_t i = 0; i < big.size(); ++i) out += "&lt;";
    return out;
  }();
  Registry r;
  ASSERT_TRUE(r.register_partial("lines", lines));
  ASSERT_TRUE(r.register_partial("value", "{{s}}\n{{{s}}}\n"));
  const json::Value data = json::Value::object({{"s", big}});
  // In the first case the partial stands alone on its line: the indentation is repeated for each
  // of its 200 lines and the line break after the tag is dropped, so "y" follows directly. In the
  // last one the escaped and the raw line are each indented.
  const struct {
    std::string tpl;
    std::string output;
  } cases[] = {
      {"x\n" + indent + "{{> lines}}\ny", "x\n" + expected_lines + "y"},
      {"{{s}}|{{{s}}}", big_escaped + "|" + big},
      {indent + "{{> value}}\n", indent + big_escaped + "\n" + indent + big + "\n"},
  };
  for (const auto& c : cases) {
    auto tpl = handlebars::Template::compile(c.tpl);
    ASSERT_TRUE(tpl);
    PieceWriter w;
    w.expected = c.output;
    ASSERT_TRUE(r.render_template(*tpl, data, w));
    EXPECT_TRUE(w.same);
    // Needed besides `same`, which would also hold for output that stops early.
    EXPECT_EQ(w.at, c.output.size());
    EXPECT_LE(w.largest, 32u * 1024);
    // For the second case the output is 5 MiB and one byte: 160 full pieces leave one byte over,
    // so at least 161 are needed.
    EXPECT_GT(w.pieces, c.output.size() / (32 * 1024));
  }
}

TEST(Streaming, AFailingWriterStopsTheRendering) {
  Registry r;
  int calls = 0;
  r.register_helper("count", [&](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> {
    ++calls;
    return std::string(1000, 'x');
  });
  ASSERT_TRUE(r.register_template_string("main", "{{#each n}}{{count}}{{/each}}"));
  const json::Value data = numbers(1000);
  ChunkWriter w;
  // The first piece is accepted and the second refused.
  w.fail_after = 1;
  auto s = r.render("main", data, w);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Cannot write the output: disk full");
  // Two pieces of at most 32 KiB hold about 65 results of 1000 bytes, so a rendering that stops at
  // the refused write stays below 100 calls out of 1000.
  EXPECT_LT(calls, 100);
}

// A rendering that fails leaves the writer with everything produced before the failure, be it
// less than one piece or many, whatever failed.
TEST(Streaming, AFailedRenderingHandsOnWhatCameBefore) {
  Registry r;
  r.set_strict_mode(true);
  r.register_helper("fail", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> {
    return std::unexpected(handlebars::RenderError::other("no"));
  });
  // The counterpart of `fail`: it leaves by an exception, so the output produced so far must be
  // handed on along that path too.
  r.register_helper("throw", [](handlebars::HelperContext&) -> std::expected<json::Value, handlebars::RenderError> {
    throw std::runtime_error("no");
  });
  const json::Value data = numbers(20000);
  // The third case throws at item 3 before writing it, which leaves "0,1,2,". The last fails after
  // 108890 bytes, more than three full pieces, so the unfilled final piece has to arrive as well.
  const struct {
    std::string tpl;
    std::string before;
  } cases[] = {
      {"head {{fail}} tail", "head "},
      {"head {{missing.path}} tail", "head "},
      {"head {{#each n}}{{#if (eq this 3)}}{{throw}}{{/if}}{{this}},{{/each}}", "head 0,1,2,"},
      {"{{#each n}}{{this}},{{/each}}{{fail}}",
       [] {
         std::string all;
         for (int i = 0; i < 20000; ++i) all += std::to_string(i) + ",";
         return all;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tpl);
    auto tpl = handlebars::Template::compile(c.tpl);
    ASSERT_TRUE(tpl);
    ChunkWriter w;
    ASSERT_FALSE(r.render_template(*tpl, data, w));
    std::string all;
    for (const auto& chunk : w.chunks) all += chunk;
    // Compared whole, reported by size: the last case is long.
    EXPECT_TRUE(all == c.before) << all.size() << " bytes, " << c.before.size() << " expected";
  }
}

TEST(Limits, RecursionAndNestingFailAsRenderErrors) {
  Registry r;
  ASSERT_TRUE(r.register_partial("loop", "x{{> loop}}"));
  // The registry's limits are untouched here, so the default partial depth of 128 ends the
  // recursion.
  EXPECT_EQ(render_error(r, "{{> loop}}").message(), "Partial recursion limit of 128 exceeded");
  ASSERT_TRUE(r.register_partial("deep", "{{#each this}}{{> deep}}{{/each}}"));
  json::Value nested = json::Value::array({});
  // Wraps the array 200 times, so `deep` could descend further than the nesting limit set next.
  for (int i = 0; i < 200; ++i) nested = json::Value::array({nested});
  // The partial depth is raised well above the nesting limit so that nesting is the limit reached
  // first.
  r.set_limits({.max_nesting = 100, .max_partial_depth = 1000});
  EXPECT_EQ(render_error(r, "{{> deep}}", nested).message(), "Nesting limit of 100 exceeded");
  std::string deep_blocks;
  for (int i = 0; i < 150; ++i) deep_blocks += "{{#if 1}}";
  for (int i = 0; i < 150; ++i) deep_blocks += "{{/if}}";
  // `if` adds no block level that `@../` could see, but it still counts towards nesting: 150
  // blocks exceed the limit of 100, which is still in force.
  EXPECT_EQ(render_error(r, deep_blocks).kind(), RenderErrorKind::LimitExceeded);
  // Work that grows exponentially without writing anything can be bounded as well.
  r.set_limits({.max_steps = 10000});
  // Five loops over ten items nest to 100000 innermost rounds without writing a byte or nesting
  // deeply, so neither the writer nor the other limits would end this.
  EXPECT_EQ(render_error(r,
                         "{{#each l}}{{#each @root.l}}{{#each @root.l}}{{#each @root.l}}{{#each "
                         "@root.l}}{{/each}}{{/each}}{{/each}}{{/each}}{{/each}}",
                         json_of(R"({"l":[1,2,3,4,5,6,7,8,9,10]})"))
                .message(),
            "Step limit of 10000 exceeded");
}

TEST(Limits, TheParserRefusesUnboundedNesting) {
  std::string blocks, sexpr = "{{x ";
  for (int i = 0; i < 100000; ++i) blocks += "{{#a}}";
  for (int i = 0; i < 100000; ++i) sexpr += "(a ";
  // None of these blocks is closed, yet the error is about depth: the parser gives up on the way
  // down, before it reaches the end of the text.
  EXPECT_EQ(handlebars::Template::compile(blocks).error().reason(), "blocks nested too deeply");
  EXPECT_EQ(handlebars::Template::compile(sexpr).error().reason(), "subexpressions nested too deeply");
  std::string ok;
  // Ordinary deep nesting has to stay possible, and 400 closed levels still compile.
  for (int i = 0; i < 400; ++i) ok += "{{#a}}";
  for (int i = 0; i < 400; ++i) ok += "{{/a}}";
  EXPECT_TRUE(handlebars::Template::compile(ok));
}

// Positions are byte offsets until an error needs a line and a column, so a template of one long
// line compiles in one pass; a repeated hash key costs no search either.
TEST(Limits, LongOneLineTemplatesCompileWithoutCountingColumns) {
  std::string tpl;
  for (int i = 0; i < 100000; ++i) tpl += "{{name}} x ";
  ASSERT_GT(tpl.size(), 1'000'000u);
  // The counter runs on for the whole thread, so only its difference from this value says anything
  // about the templates below.
  const std::size_t before = handlebars::detail::line_column_bytes();
  auto compiled = handlebars::Template::compile(tpl);
  ASSERT_TRUE(compiled);
  Registry r;
  r.set_strict_mode(true);
  auto out = r.render_template_to_string(*compiled, json_of(R"({"name":"é"})"));
  ASSERT_TRUE(out);
  // Each repetition writes the two bytes of é and the three of " x ".
  EXPECT_EQ(out->size(), 100000u * 5);
  // Neither compiling nor a strict rendering that succeeds may count a position.
  EXPECT_EQ(handlebars::detail::line_column_bytes(), before);

  // An error at the end: its column is counted once, in characters.
  auto bad = handlebars::Template::compile("é" + tpl + "{{#if}}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().line(), 1u);
  // The é is one column and the rest is ASCII, so the tag starts right after 1 + tpl.size()
  // characters, although its byte offset is one higher.
  EXPECT_EQ(bad.error().column(), 1 + 1 + tpl.size());
  // The text before the error is about tpl.size() bytes long, so a second pass over it would break
  // this bound.
  EXPECT_LE(handlebars::detail::line_column_bytes() - before, tpl.size() + 16);
  // This one compiles, and fails only when strict mode meets the unresolved path, so here the
  // position is worked out from an error in rendering.
  auto failing = handlebars::Template::compile(tpl + "\n  {{missing.path}}");
  ASSERT_TRUE(failing);
  auto e = r.render_template_to_string(*failing, json_of(R"({"name":"n"})"));
  ASSERT_FALSE(e);
  ASSERT_TRUE(e.error().location());
  EXPECT_EQ(e.error().location()->line, 2u);
  EXPECT_EQ(e.error().location()->column, 3u);

  std::string keys = "{{> p";
  for (int i = 0; i < 100000; ++i) keys += " k" + std::to_string(i) + "=" + std::to_string(i);
  // k0 is given a second time after 100000 other keys. The later value wins, and the remaining
  // keys keep theirs, as k99999 shows.
  keys += " k0=\"last\"}}";
  ASSERT_TRUE(r.register_partial("p", "{{k0}} {{k99999}}"));
  EXPECT_EQ(render(r, keys), "last 99999");
}

TEST(DebugForms, ShowTheFields) {
  EXPECT_EQ(debug_form(handlebars::Param(json::Value("a\n"), "x.y")),
            R"(Param { value: "a\n", path: "x.y", missing: false })");
  handlebars::HashEntry entries[] = {{"a", handlebars::Param(json::Value(1))}, {"b", handlebars::Param::missing()}};
  // In this form a missing entry looks the same as one that holds null; the form of Param above
  // shows the difference in its `missing` field.
  EXPECT_EQ(debug_form(handlebars::Hash(entries)), R"({"a": 1, "b": null})");
  // A max_steps of 0 sets no bound: the streaming tests loop over 20000 items with these defaults.
  EXPECT_EQ(debug_form(handlebars::Limits{}), "Limits { max_nesting: 256, max_partial_depth: 128, max_steps: 0 }");
  EXPECT_EQ(debug_form(handlebars::Template::compile("x", "main").value()), R"(Template { name: "main" })");
  EXPECT_EQ(
      debug_form(handlebars::Template::compile("{{#if}}", "t").error()),
      R"(CompileError { reason: "unclosed block `if`", location: Location { template_name: "t", line: 1, column: 1 } })");
}

TEST(Log, MessagesGoToTheSinkWithTheirLevel) {
  Registry r;
  std::vector<std::pair<handlebars::LogLevel, std::string>> got;
  // The message arrives as a view, so it is copied into a string that can be kept after the call.
  r.set_log_sink([&](handlebars::LogLevel l, std::string_view m) { got.emplace_back(l, std::string(m)); });
  // Parameters are joined by spaces, strings without quotes and objects as JSON. The level
  // defaults to Info and its name may be in capitals. A call without parameters still sends a
  // message, hence three, and none of them reaches the output.
  EXPECT_EQ(render(r, "a{{log \"x\" 1 obj}}{{log \"w\" level=\"warn\"}}{{log level=\"ERROR\"}}b",
                   json_of(R"({"obj":{"k":1}})")),
            "ab");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair{handlebars::LogLevel::Info, std::string(R"(x 1 {"k":1})")}));
  EXPECT_EQ(got[1].first, handlebars::LogLevel::Warn);
  EXPECT_EQ(got[2].first, handlebars::LogLevel::Error);
}

}  // namespace
