// The compiled form of a template: a template loaded from it renders exactly as the one compiled
// from the text, serializing a loaded template gives the same bytes again, and bytes that are not
// a whole compiled form are an error value: when loaded, or, for the bodies of blocks and inline
// partials, which are read when first rendered, when rendered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <json/parse.hpp>

#include "differential_corpus.hpp"
#include "handlebars/registry.hpp"
#include "mustache_suite.hpp"
#include "test_support.hpp"

namespace handlebars {
namespace {

using testing::json_of;

// What a rendering gives: its output, or its error with where it happened.
std::string outcome(const std::expected<std::string, RenderError>& r) {
  if (r) return "ok: " + *r;
  std::string text = "error: " + r.error().message();
  if (const auto& at = r.error().location())
    text += " at " + std::to_string(at->line) + ":" + std::to_string(at->column);
  return text;
}

Template round_trip(const Template& compiled) {
  auto loaded = Template::load(compiled.serialize());
  EXPECT_TRUE(loaded) << loaded.error().message();
  if (!loaded) return compiled;
  EXPECT_EQ(loaded->serialize(), compiled.serialize()) << "serializing a loaded template changes its bytes";
  return *loaded;
}

// Renders the template and its partials compiled, and loaded from their compiled forms, and expects
// the same outcome. False when the template does not compile.
bool renders_alike(std::string_view name, std::string_view tpl, const std::map<std::string, std::string>& partials,
                   const json::Value& data, bool compat = false, bool strict = false) {
  auto compiled = Template::compile(tpl);
  if (!compiled) return false;
  Registry from_text, from_bytes;
  for (Registry* r : {&from_text, &from_bytes}) {
    r->set_compat_mode(compat);
    r->set_strict_mode(strict);
  }
  for (const auto& [k, v] : partials) {
    auto partial = Template::compile(v);
    EXPECT_TRUE(partial) << name << ": " << partial.error().message();
    if (!partial) return false;
    from_text.register_template(k, *partial);
    from_bytes.register_template(k, round_trip(*partial));
  }
  EXPECT_EQ(outcome(from_bytes.render_template_to_string(round_trip(*compiled), data)),
            outcome(from_text.render_template_to_string(*compiled, data)))
      << name << "\ntemplate: " << tpl;
  return true;
}

TEST(CompiledForm, DifferentialCorpusRendersAlike) {
  int compiled = 0;
  for (const testing::Case& c : testing::CORPUS) compiled += renders_alike(c.name, c.tpl, c.partials, json_of(c.data));
  // The corpus ends with templates that do not compile.
  EXPECT_GT(compiled, 100);
}

TEST(CompiledForm, MustacheSuiteRendersAlike) {
  if (!testing::mustache_suite_present()) GTEST_SKIP() << "the mustache conformance suite is not beside this checkout";
  for (const char* section : testing::MUSTACHE_SECTIONS) {
    const auto suite = testing::read_mustache_suite(section);
    ASSERT_TRUE(suite) << section;
    for (const json::Value test : suite->find("tests")->items()) {
      const auto field = [&test](std::string_view key) { return test.find(key).value_or(json::Value()); };
      std::map<std::string, std::string> partials;
      for (const json::Member p : field("partials").members()) partials.emplace(p.key, p.value.as_string());
      EXPECT_TRUE(
          renders_alike(field("name").as_string(), field("template").as_string(), partials, field("data"), true))
          << section << "/" << field("name").as_string();
    }
  }
}

// What the corpora above do not reach: render errors and their positions (counted in the text the
// compiled form carries), every literal, names that are read specially, standalone indentation,
// and the deepest nesting a template may have.
TEST(CompiledForm, RendersAlikeWhereTheCorporaDoNot) {
  const json::Value data = json_of(R"({"a": {"b": [1, 2]}, "list": ["x", "y"], "s": "<s>"})");
  // As deep as compiling allows: 512 open blocks, an else chain of 511 links, 100 subexpressions.
  std::string deep_blocks, deep_chain = "{{#if a}}", deep_sexpr = "{{lookup ";
  for (int i = 0; i < 512; ++i) deep_blocks += "{{#with a}}";
  deep_blocks += "{{b.length}}";
  for (int i = 0; i < 512; ++i) deep_blocks += "{{/with}}";
  for (int i = 0; i < 511; ++i) deep_chain += "{{else if s}}" + std::to_string(i);
  deep_chain += "{{{{raw}}}}{{/if}}{{{{/raw}}}}{{/if}}";
  for (int i = 0; i < 100; ++i) deep_sexpr += "(lookup ";
  deep_sexpr += "a";
  for (int i = 0; i < 100; ++i) deep_sexpr += " 'k')";
  deep_sexpr += " 'k'}}";
  const std::pair<const char*, std::string> cases[] = {
      {"render error position", "line 1\r\nline 2 é {{#each list}}\n  {{nohelper 1}}{{/each}}"},
      {"strict error position", "ab\n  {{#with a}}{{missing}}{{/with}}"},
      {"literals",
       "{{lookup a 'b'}} {{eq 1 1.0}} {{eq -3 -3}} {{lookup a.b 1}} {{#if true}}t{{/if}}{{#if false}}f{{/if}}"
       "{{#if null}}n{{/if}}{{#if undefined}}u{{/if}} {{lookup list 18446744073709551615}} {{-9.5e-3}}"},
      {"literal heads", "{{'s'}}{{\"this\"}}{{#'a'}}[{{b}}]{{/'a'}}{{[a].b}}"},
      {"special names", "{{#each list}}{{@index}}{{@root.s}}{{@../missing}}{{this}}{{./this}}{{/each}}{{a.b.length}}"},
      {"partial blocks and inline partials",
       "{{#*inline \"row\"}}<{{.}}>{{/inline}}{{#> frame x=s}}{{#each list}}{{> row}}{{/each}}{{/frame}}"},
      {"standalone partial indented", "a\r\n    {{> frame}}\r\nb"},
      {"whitespace control", "  {{~#each list~}}  {{.}}  {{~/each~}}  \n{{~s}}"},
      {"raw block", "{{{{raw}}}}{{s}}{{{{/raw}}}}{{{s}}}{{&s}}"},
      {"deepest blocks", deep_blocks},
      {"longest else chain", deep_chain},
      {"deepest subexpressions", deep_sexpr},
  };
  const std::map<std::string, std::string> partials = {{"frame", "[{{x}}\n{{> @partial-block}}]\n"}};
  for (const auto& [name, tpl] : cases) {
    const bool strict = std::string_view(name).starts_with("strict");
    EXPECT_TRUE(renders_alike(name, tpl, partials, data, false, strict)) << name << " does not compile";
  }
}

TEST(CompiledForm, NativePartialsReachLoadedDefinitions) {
  auto compiled = Template::compile("{{#*inline \"p\"}}body{{/inline}}{{> p}}");
  ASSERT_TRUE(compiled);
  Registry r;
  r.register_template("main", round_trip(*compiled));
  ASSERT_TRUE(r.set_native_partial({"main", "p"}, {}, [](PartialCall& call) {
    call.write("native");
    return true;
  }));
  EXPECT_EQ(outcome(r.render_to_string("main", testing::EMPTY_OBJECT)), "ok: native");
}

// The compiled form of `{{x}}`, spelt out: header, name, text, then the root program.
const std::string GOLDEN = std::string("HBSC\x01", 5) + std::string("\x00", 1) + "\x05{{x}}" +
                           std::string("\x00\x00\x01", 3) +      // no flags or block params, one node
                           std::string("\x01\x00\x01\x01", 4) +  // a mustache at 0, escaped, helper or value
                           std::string("\x00\x02\x01x\x00\x00\x01\x01x\x00\x00", 11) +  // its head: the path `x` at 2
                           std::string("\x00\x00\x00", 3);  // no parameters, no hash, no indent

TEST(CompiledForm, HasTheDocumentedLayout) {
  auto compiled = Template::compile("{{x}}");
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->serialize(), GOLDEN);
  auto loaded = Template::load(GOLDEN);
  ASSERT_TRUE(loaded) << loaded.error().message();
  Registry r;
  EXPECT_EQ(outcome(r.render_template_to_string(*loaded, json_of(R"({"x": "<&>"})"))), "ok: &lt;&amp;&gt;");
}

std::string with(std::string bytes, std::size_t at, std::string_view replacement, std::size_t length = 1) {
  return bytes.replace(at, length, replacement);
}
std::string replaced(std::string bytes, std::string_view from, std::string_view to) {
  const std::size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from << " in the bytes";
  return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}
std::string serialized(std::string_view tpl) {
  auto compiled = Template::compile(tpl);
  EXPECT_TRUE(compiled) << compiled.error().message();
  return compiled ? compiled->serialize() : std::string();
}

// Programs nested `levels` deep, each a partial block `{{#> x}}` around the next (their bodies are
// read at once, as the root's).
std::string nested_blocks(int levels) {
  std::string node = std::string("\x00\x00\x01x", 4);  // the innermost: a text
  for (int i = 0; i < levels; ++i) {
    node = std::string("\x04\x00\x02\x02", 4) + std::string("\x00\x00\x01x\x00\x00\x01\x01x\x00\x00", 11) +
           std::string("\x00\x00\x00", 3) + std::string("\x00\x00\x01", 3) + node;
  }
  return std::string("HBSC\x01\x00\x00", 7) + std::string("\x00\x00\x01", 3) + node;
}

// `{{x}}` whose head is subexpressions nested `levels` deep around the path `x`.
std::string nested_subexpressions(int levels) {
  std::string expr("\x00\x00\x01x\x00\x00\x01\x01x\x00\x00", 11);
  for (int i = 0; i < levels; ++i) expr = std::string("\x02\x00\x00\x02", 4) + expr + std::string("\x00\x00", 2);
  return std::string("HBSC\x01\x00\x00", 7) + std::string("\x00\x00\x01", 3) + std::string("\x01\x00\x01\x02", 4) +
         expr + std::string("\x00\x00\x00", 3);
}

TEST(CompiledForm, DamagedBytesAreErrors) {
  const std::string inf_bits("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8);
  const struct {
    const char* what;
    std::string bytes;
    std::string_view reason;
    std::size_t offset;
  } cases[] = {
      {"nothing", "", "not a compiled template", 0},
      {"another format", with(GOLDEN, 0, "X"), "not a compiled template", 0},
      {"another version", with(GOLDEN, 4, "\x02"), "format version 2 (this engine reads 1)", 4},
      {"bytes after the end", GOLDEN + "x", "bytes after the end", GOLDEN.size()},
      {"a text longer than the bytes", with(GOLDEN, 6, "\x7f"), "count beyond the end", 7},
      {"a number of more than 64 bits", with(GOLDEN, 6, std::string(10, '\xff') + "\x01"), "number too large", 6},
      {"a comment node", with(GOLDEN, 15, "\x05"), "unknown node kind", 15},
      {"an unknown node kind", with(GOLDEN, 15, "\x09"), "unknown node kind", 15},
      {"unknown node flags", with(GOLDEN, 17, "\x09"), "unknown node flags", 17},
      {"an unknown head kind", with(GOLDEN, 18, "\x03"), "unknown head kind", 18},
      {"a mustache with a body", with(GOLDEN, 17, "\x03"), "blocks on a node that has none", 15},
      {"a helper call on a data path", with(GOLDEN, 23, "\x01"), "a helper call without a name", 15},
      {"an unknown expression kind", with(GOLDEN, 19, "\x03"), "unknown expression kind", 19},
      {"unknown path flags", with(GOLDEN, 23, "\x04"), "unknown path flags", 23},
      {"a number that is not finite",
       replaced(serialized("{{x 1.5}}"), std::string("\x06\x00\x00\x00\x00\x00\x00\xf8\x3f", 9), "\x06" + inf_bits),
       "a number that is not finite", 0},
      {"a negative number that is not",
       replaced(serialized("{{x -1}}"), std::string("-1\x05\x00", 4), "-1\x05" + std::string(9, '\x80') + "\x01"),
       "a negative number that is not", 0},
      {"hash keys out of order",
       replaced(serialized("{{x a=1 b=2}}"), std::string("\x01") + "b\x01", std::string("\x01") + "a\x01"),
       "hash keys out of order", 0},
      {"blocks nested too deeply", nested_blocks(2000), "blocks nested too deeply", 0},
      {"subexpressions nested too deeply", nested_subexpressions(200), "subexpressions nested too deeply", 0},
  };
  for (const auto& c : cases) {
    auto loaded = Template::load(c.bytes);
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error().reason(), c.reason) << c.what;
    if (c.offset) {
      EXPECT_EQ(loaded.error().offset(), c.offset) << c.what;
    }
  }
  EXPECT_TRUE(Template::load(nested_blocks(600))) << "as deep as a compiled template may be";
  EXPECT_TRUE(Template::load(nested_subexpressions(100)));
  EXPECT_EQ(Template::load(with(GOLDEN, 4, "\x02")).error().message(),
            "cannot load the compiled template: format version 2 (this engine reads 1) at byte 4");
}

// A root program with an inline partial "p" whose body has the compiled form `body`, then, when
// `call`, the call `{{> p}}`.
std::string with_partial(std::string_view body, bool call) {
  const std::string head("\x00\x00\x06inline\x00\x00\x01\x06inline\x00\x00", 21);
  const std::string name("\x01\x00\x01p\x07\x01p", 7);
  std::string bytes = std::string("HBSC\x01\x00\x00", 7) + std::string("\x00\x00", 2) + (call ? "\x02" : "\x01");
  bytes += std::string("\x06\x00\x02\x02", 4) + head + "\x01" + name + std::string("\x00\x00", 2);
  // Its program: no flags or block params, a lazy body numbering no sites.
  bytes += std::string("\x00\x00\x00\x00", 4) + static_cast<char>(body.size()) + std::string(body);
  if (call) bytes += std::string("\x03\x00\x00\x02\x00\x00\x01p\x00\x00\x01\x01p\x00\x00\x00\x00\x00", 18);
  return bytes;
}

TEST(CompiledForm, BodiesAreReadWhenFirstRendered) {
  Registry r;
  const auto render = [&r](const std::string& bytes) {
    auto tpl = Template::load(bytes);
    EXPECT_TRUE(tpl) << tpl.error().message();
    return tpl ? outcome(r.render_template_to_string(*tpl, testing::EMPTY_OBJECT)) : std::string();
  };
  const std::string text_body("\x01\x00\x00\x02hi", 6);
  const std::string damaged_body("\x01\x09", 2);
  EXPECT_EQ(render(with_partial(text_body, true)), "ok: hi");
  // A damaged body fails the rendering that uses it, each time, and only that.
  EXPECT_EQ(render(with_partial(damaged_body, false)), "ok: ");
  auto tpl = Template::load(with_partial(damaged_body, true));
  ASSERT_TRUE(tpl);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(outcome(r.render_template_to_string(*tpl, testing::EMPTY_OBJECT)),
              "error: cannot load the compiled template: unknown node kind at byte 51 at 1:1");
  }
  // Its compiled form is kept as it was read.
  EXPECT_EQ(tpl->serialize(), with_partial(damaged_body, true));
  // A body that declares other sites than it has.
  std::string miscounted = with_partial(text_body, true);
  miscounted[47] = '\x01';
  EXPECT_EQ(render(miscounted),
            "error: cannot load the compiled template: a body with other sites than declared at byte 50 at 1:1");
}

TEST(CompiledForm, ThreadsRenderingOneLoadedTemplateBuildItsPartialsOnce) {
  auto compiled = Template::compile(
      "{{#*inline \"a\"}}<{{.}}>{{/inline}}{{#*inline \"b\"}}{{> a}}{{> a}}{{/inline}}"
      "{{#each list}}{{> b}}{{/each}}");
  ASSERT_TRUE(compiled);
  const json::Value data = json_of(R"({"list": [1, 2, 3]})");
  Registry r;
  const std::string expected = *r.render_template_to_string(*compiled, data);
  const Template loaded = round_trip(*compiled);
  std::vector<std::string> outputs(4);
  std::vector<std::thread> threads;
  for (std::string& out : outputs) {
    threads.emplace_back([&] { out = outcome(r.render_template_to_string(loaded, data)); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& out : outputs) EXPECT_EQ(out, "ok: " + expected);
}

TEST(CompiledForm, EveryCutOrChangedByteIsAnErrorOrStillRenders) {
  // A template with every kind of node, expression and literal.
  const std::string bytes = serialized(
      "{{#*inline \"p\"}}[{{.}}]{{/inline}}t {{! c }}{{s}}{{{s}}} {{#each list as |v i|}}{{> p v}}{{@index}}{{else}}"
      "e{{/each}}{{#if (eq 1 -2.5)}}y{{else if null}}n{{^}}u{{/if}}{{#> p x=undefined}}b{{/p}}{{lookup ../a 'k'}}"
      "{{{{raw}}}}{{r}}{{{{/raw}}}}\n  {{> (lookup . 'n') true}}\n");
  Registry r;
  ASSERT_TRUE(r.register_partial("q", "{{> @partial-block}}"));
  const json::Value data = json_of(R"({"s": "<>", "list": [1, "two"], "n": "q"})");
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(Template::load(std::string_view(bytes).substr(0, cut))) << "cut at " << cut;
  int loaded = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (char b : {'\x00', '\x01', '\x02', '\x7f', '\x80', '\xff'}) {
      if (bytes[at] == b) continue;
      auto tpl = Template::load(with(bytes, at, std::string(1, b)));
      if (!tpl) continue;
      ++loaded;
      // Whatever it renders, or fails with, it does without a fault.
      (void)r.render_template_to_string(*tpl, data);
    }
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace handlebars
