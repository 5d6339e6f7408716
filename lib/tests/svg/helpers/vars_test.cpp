#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "helper_test_support.hpp"
#include "svg/helpers/vars.hpp"

namespace {

using helpers_test::Case;
using helpers_test::Json;
using helpers_test::missing;
using helpers_test::render;
using helpers_test::type_error;
using quendle::svg::helpers::assigned_vars;
using quendle::svg::helpers::declared_vars;

TEST(ScopeAndSet, Assignments) {
  const Json data = Json::object({{"items", Json::array({1, 2, 3})}, {"w", 720}});
  const std::vector<Case> cases = {
      {"{{#scope x=1}}{{@x}}{{set @x 2}}{{@x}}{{/scope}}[{{typeof @x}}]", "12[null]"},
      {"{{#scope x=1}}{{#scope x=5}}{{@x}}{{/scope}}{{@x}}{{/scope}}", "51"},
      // The inner scope writes x back because x existed before it.
      {"{{#scope x=1}}{{#scope y=2}}{{set @x 7}}{{/scope}}{{@x}}{{/scope}}", "7"},
      // A shadowing scope gives the outer value back, even after assigning its own.
      {"{{#scope x=1}}{{#scope x=5}}{{set @x 6}}{{/scope}}{{@x}}{{/scope}}", "1"},
      {"{{#scope n=0}}{{#each items}}{{set @../n (add @../n 1)}}{{/each}}{{@n}}{{/scope}}", "3"},
      {"{{#scope s=\"\"}}{{#set @s append=true}}ab{{/set}}{{#set @s append=true}}cd{{/set}}{{@s}}{{/scope}}", "abcd"},
      // Appends inside the block of an append, and a rendering of a text already built.
      {"{{#scope s=\"\" t=\"\"}}{{#set @s append=true}}a{{#set @t append=true}}b{{/set}}c{{@t}}{{/set}}"
       "{{#set @t append=true}}{{@s}}{{/set}}{{@s}}|{{@t}}{{/scope}}",
       "acb|bacb"},
      {"{{#scope s=\"x\"}}{{#each items}}{{#set @../s append=true}}{{this}}{{/set}}{{/each}}{{@s}}{{/scope}}", "x123"},
      {"{{#scope v=0}}{{#set @v}} 42 {{/set}}{{@v}}{{/scope}}", "42"},
      {"{{#scope v=0}}{{#set @v}}\"abc\"{{/set}}{{@v}}{{/scope}}", "abc"},
      {"{{#scope v=0}}{{#set @v}}{\"a\": [1, 2.5]}{{/set}}{{@v.a.1}}{{/scope}}", "2.5"},
      {"{{#scope v=0}}{{#set @v}}{{#if true}}\"\"{{else}}\";\"{{/if}}{{/set}}[{{@v}}]{{/scope}}", "[]"},
      // append must be the boolean true; anything else parses the block as JSON.
      {"{{#scope v=\"a\"}}{{#set @v append=\"true\"}}7{{/set}}{{typeof @v}}{{/scope}}", "number"},
      {"{{#scope v=1}}{{^set @v}}x{{/set}}{{typeof @v}}{{/scope}}", "null"},
      {"{{#scope w=w}}{{set @w (mul @w 2)}}{{@w}}{{/scope}}{{w}}", "1440720"},
      {"{{#scope a=missing}}{{typeof @a}}{{/scope}}", "null"},
      {"{{#scope}}{{/scope}}", ""},
      {"{{#scope}}text{{/scope}}", "text"},
      // Variables made inside the block by something else than the scope are dropped.
      {"{{#scope x=1}}{{#scope y=1}}{{/scope}}{{typeof @y}}{{/scope}}", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl, data), c.expected) << c.tpl;
}

TEST(ScopeAndSet, Failures) {
  const std::vector<Case> cases = {
      {"{{#scope n=0}}{{#set @n append=true}}x{{/set}}{{/scope}}",
       "error: cannot append to a non-string local var `n`"},
      {"{{#scope v=0}}{{#set @v}}abc{{/set}}{{/scope}}", "error: Invalid JSON data: "},
      {"{{set @nothing 1}}", "error: Variable `@nothing` not found in strict mode"},
      {"{{scope a=1}}", "error: Helper `scope` needs a block"},
      {"{{#scope \"a\"}}{{/scope}}", "error: `scope` must be called as block helper"},
      // Found by the path at its own level, but the variable must exist there too.
      {"{{#scope x=1}}{{#each (range 0 1)}}{{set @x 2}}{{/each}}{{/scope}}",
       "error: Variable `@x` not found in strict mode"},
      {"{{#scope x=1}}{{#each (range 0 1)}}{{set @../../x 2}}{{/each}}{{/scope}}",
       "error: Variable `@../../x` not found in strict mode"},
  };
  for (const Case& c : cases) {
    const std::string out = render(c.tpl);
    EXPECT_TRUE(out.starts_with(c.expected)) << c.tpl << " gave " << out;
  }
  EXPECT_EQ(render("{{set}}"), missing("set", 0));
  EXPECT_EQ(render("{{#scope v=0}}{{set @v}}{{/scope}}"), missing("set", 1));
  EXPECT_EQ(render("{{set width 1}}", Json::object({{"width", 1}})), type_error("set", "0", "path to local variable"));
  EXPECT_EQ(render("{{set \"@x\" 1}}"), type_error("set", "0", "path to local variable"));
  EXPECT_EQ(render("{{splat_vars}}"), missing("splat_vars", 0));
  EXPECT_EQ(render("{{splat_vars 5}}"), type_error("splat_vars", "0", "object"));
  EXPECT_EQ(render("{{splat_vars missing}}"), type_error("splat_vars", "0", "object"));
}

// A `@x` that resolves to a variable of an enclosing block, but not at the level `set` reaches,
// is reported by name.
TEST(ScopeAndSet, UndefinedAtLevel) {
  EXPECT_EQ(render("{{#scope x=1}}{{#each (range 0 1)}}{{set @../x 2}}{{/each}}{{@x}}{{/scope}}"), "2");
  EXPECT_EQ(render("{{#each (range 0 1)}}{{set @index 5}}{{@index}}{{/each}}"), "5");
}

TEST(SplatVars, AddsTheInnermostScope) {
  const Json data = Json::object({{"a", 0}, {"c", 3}});
  const std::vector<Case> cases = {
      {"{{#scope a=1 b=2}}{{#with (splat_vars this)}}{{a}}{{b}}{{c}}{{/with}}{{/scope}}", "123"},
      {"{{#with (splat_vars this)}}{{a}}{{c}}{{/with}}", "03"},
      {"{{#scope a=1}}{{set @a 9}}{{#with (splat_vars this)}}{{a}}{{/with}}{{/scope}}", "9"},
      // Only the innermost scope's names are added.
      {"{{#scope b=1}}{{#scope a=5}}{{#with (splat_vars this)}}{{a}}{{typeof b}}{{/with}}{{/scope}}{{/scope}}",
       "5null"},
      // The object given stays as it was.
      {"{{#scope a=1}}{{#with (splat_vars this)}}{{/with}}{{/scope}}{{a}}", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.tpl, data), c.expected) << c.tpl;
}

// Both name sets are back to what they were whenever a scope ends, also when its block fails.
TEST(ScopeNames, RestoredOnEveryExit) {
  ASSERT_TRUE(declared_vars().empty());
  ASSERT_TRUE(assigned_vars().empty());
  const std::vector<std::string> failing = {
      "{{#scope a=1}}{{set @a 2}}{{set @nothing 1}}{{/scope}}",
      "{{#scope a=1}}{{#scope b=2}}{{set @a 3}}{{#set @b}}not json{{/set}}{{/scope}}{{/scope}}",
      "{{#scope a=1}}{{#scope b=2}}{{set @a 3}}{{missing}}{{/scope}}{{/scope}}",
      "{{#scope s=1}}{{#set @s append=true}}x{{/set}}{{/scope}}",
  };
  for (const std::string& tpl : failing) {
    EXPECT_TRUE(render(tpl).starts_with("error: ")) << tpl << " gave " << render(tpl);
    EXPECT_TRUE(declared_vars().empty()) << tpl;
    EXPECT_TRUE(assigned_vars().empty()) << tpl;
  }
  // A failing inner scope leaves the outer scope's sets as they were; the block's variables are
  // restored before the failure travels on.
  auto registry = helpers_test::make_registry();
  std::vector<std::string> seen;
  registry.register_helper("peek", [&](handlebars::HelperContext&) -> std::expected<Json, handlebars::RenderError> {
    std::string names;
    for (const std::string& n : declared_vars()) names += n + ",";
    names += "|";
    for (const std::string& n : assigned_vars()) names += n + ",";
    seen.push_back(names);
    return nullptr;
  });
  registry.register_helper("try", [](handlebars::HelperContext& h) -> std::expected<Json, handlebars::RenderError> {
    (void)h.render_block();  // swallows the failure of its block
    return nullptr;
  });
  auto tpl = handlebars::Template::compile(
      "{{#scope a=1 b=2}}{{set @a 5}}{{peek}}"
      "{{#try}}{{#scope c=3}}{{set @b 7}}{{peek}}{{set @zzz 1}}{{/scope}}{{/try}}"
      "{{peek}}{{@a}}{{@b}}{{typeof @c}}{{/scope}}");
  ASSERT_TRUE(tpl);
  auto out = registry.render_template_to_string(*tpl, Json::object({}));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "57null");
  EXPECT_EQ(seen, (std::vector<std::string>{"a,b,|a,", "c,|b,", "a,b,|a,"}));
}

// Each thread keeps its own sets.
TEST(ScopeNames, PerThread) {
  std::string other;
  std::thread t([&] { other = render("{{#scope a=1}}{{set @a 2}}{{@a}}{{/scope}}"); });
  EXPECT_EQ(render("{{#scope a=3}}{{@a}}{{/scope}}"), "3");
  t.join();
  EXPECT_EQ(other, "2");
}

}  // namespace
