// Our output compared byte for byte with the reference JavaScript engine's, run with node, over a
// corpus of templates and data. Cases where the two deliberately differ are tested elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <json/parse.hpp>
#include <json/writer.hpp>

#include "handlebars/registry.hpp"

namespace {

// One comparison: a template, the data it is rendered with and the partials registered for it.
// `name` is used only in the messages of failed checks. A case and its result are paired by
// position, so a name can be changed or repeated without affecting the comparison.
struct Case {
  const char* name;
  const char* tpl;
  // JSON text, kept as a string so that our parser reads it once and both engines then work from
  // that same parse.
  const char* data;
  // Empty by default, so an entry without partials can end after `data`. The map sorts by name,
  // which makes the order of registration, and of the keys in the cases file, independent of how
  // an entry lists them.
  std::map<std::string, std::string> partials = {};
};

// Data shared by many cases, so changing a member changes what all its users exercise. `title` and
// `html` hold characters that need escaping; `zero`, `nothing`, `no`, `blank` and `empty` feed the
// conditions; only the last of the `people` has a `boss`. The strings in `keys` are member names
// of `map`: looping over `keys` with `lookup ../map this` looks up "x" and then "y", which gives
// "ex" and "why". The outer `name` differs from each person's, so a name found in the wrong
// context shows in the output.
const char* PEOPLE = R"({"title": "People <&>", "people": [
  {"name": "Ann", "age": 31, "tags": ["a", "b"], "admin": true},
  {"name": "Bob \"B\"", "age": 0, "tags": [], "admin": false},
  {"name": "Cy", "age": 7.5, "tags": ["c"], "boss": {"name": "Ann"}}],
  "empty": [], "zero": 0, "nothing": null, "yes": true, "no": false, "str": "text", "blank": "",
  "obj": {"a": 1, "b": {"c": "deep"}, "list": [10, 20, 30]}, "html": "<b>x</b> & 'y' `z` =",
  "nums": [1, 2.5, -3, 2.5e-7, 0.1], "nested": [[1, 2], [3]], "weird key": "w", "a.b": "dotted",
  "map": {"x": "ex", "y": "why"}, "keys": ["x", "y"], "name": "root name"})";

// No entry states what it should produce: the reference's result is the expectation, be it text or
// a failure. The loop treats the entries under "Failures" like the others, so a new case needs
// only its template, data and partials, at whatever position suits. Backslashes are doubled for
// C++: `\\{{title}}` written here reaches the engines as `\{{title}}`, and `\\\\{{title}}` as
// `\\{{title}}`.
const Case CORPUS[] = {
    // Text, escaping, comments.
    {"plain text", "Hello, world!\n", "{}"},
    {"escaped", "{{html}}", PEOPLE},
    {"triple", "{{{html}}}", PEOPLE},
    {"ampersand", "{{&html}}", PEOPLE},
    {"escaped mustache", "\\{{title}} {{title}} \\\\{{title}} \\{{", PEOPLE},
    {"escaped mustache at end", "a \\{{x}}", "{}"},
    {"comments", "a{{! one }}b{{!-- two }} --}}c{{!--x--}}d", "{}"},
    {"standalone comment crlf", "a\r\n  {{! note }}\r\nb\r\n", "{}"},
    {"multiline comment", "x\n{{!--\n  {{long}}\n--}}\ny", "{}"},
    // Values.
    {"numbers", "{{#each nums}}[{{this}}]{{/each}} {{zero}} {{obj.a}}", PEOPLE},
    {"booleans and null", "[{{yes}}|{{no}}|{{nothing}}|{{missing}}]", PEOPLE},
    {"arrays and objects", "{{nested}}|{{obj}}|{{obj.list}}|{{empty}}", PEOPLE},
    {"literals as params", "{{#each (lookup obj \"list\")}}{{.}}{{/each}}{{lookup nums 1}}", PEOPLE},
    {"literal heads", "{{\"weird key\"}}|{{[weird key]}}|{{[a.b]}}", PEOPLE},
    // Paths.
    {"dotted and slashed", "{{obj.b.c}} {{obj/b/c}} {{obj.list.[1]}} {{this.str}} {{./str}}", PEOPLE},
    {"array length", "{{people.length}} {{empty.length}} {{str.length}}", PEOPLE},
    {"this and dot", "{{#with obj}}{{this.a}}{{./a}}{{#with b}}{{.}}{{c}}{{/with}}{{/with}}", PEOPLE},
    {"parent paths", "{{#each people}}{{../title}}:{{name}};{{/each}}", PEOPLE},
    {"two levels up", "{{#each people}}{{#each tags}}{{../../title}}-{{../name}}-{{.}};{{/each}}{{/each}}", PEOPLE},
    {"root", "{{#each people}}{{@root.title}}{{#with boss}}{{@root.str}}{{/with}}{{/each}}", PEOPLE},
    {"missing paths", "[{{a.b.c}}{{obj.nope.x}}{{people.9.name}}{{str.x}}]", PEOPLE},
    // Blocks and sections.
    {"if else", "{{#if yes}}Y{{else}}N{{/if}}{{#if no}}Y{{else}}N{{/if}}{{#if empty}}Y{{else}}E{{/if}}", PEOPLE},
    {"if values",
     "{{#if zero}}0{{/if}}{{#if blank}}b{{/if}}{{#if obj}}o{{/if}}{{#if str}}s{{/if}}{{#if missing}}m{{/if}}", PEOPLE},
    {"if includeZero", "{{#if zero includeZero=true}}zero{{/if}}{{#if nothing includeZero=true}}null{{/if}}", PEOPLE},
    {"unless", "{{#unless no}}A{{/unless}}{{#unless yes}}B{{else}}C{{/unless}}", PEOPLE},
    {"inverse tag", "{{#if no}}y{{^}}n{{/if}}", PEOPLE},
    {"else chain", "{{#if no}}1{{else if zero}}2{{else if str}}3{{else}}4{{/if}}", PEOPLE},
    {"else chain to else", "{{#if no}}1{{else if zero}}2{{else}}4{{/if}}", PEOPLE},
    {"else each", "{{#if no}}x{{else each people}}{{name}},{{/if}}", PEOPLE},
    {"else with", "{{#if no}}x{{else with obj}}{{a}}{{/if}}", PEOPLE},
    {"else unless", "{{#if no}}x{{else unless no}}u{{/if}}", PEOPLE},
    {"inverse sections", "{{^empty}}E{{/empty}}{{^people}}P{{/people}}{{^missing}}M{{/missing}}{{^zero}}Z{{/zero}}",
     PEOPLE},
    {"inverse section with else", "{{^yes}}a{{else}}b{{/yes}}", PEOPLE},
    {"section on object", "{{#obj}}{{a}}-{{b.c}}{{/obj}}", PEOPLE},
    {"section on array", "{{#people}}{{name}}{{@index}};{{/people}}", PEOPLE},
    {"section on scalars", "{{#str}}[{{.}}]{{/str}}{{#zero}}[{{.}}]{{/zero}}{{#blank}}[{{.}}]{{/blank}}", PEOPLE},
    {"section on booleans", "{{#yes}}[{{str}}]{{/yes}}{{#no}}x{{else}}not{{/no}}{{#nothing}}x{{/nothing}}", PEOPLE},
    {"section with else", "{{#empty}}x{{else}}none{{/empty}}", PEOPLE},
    {"nested sections", "{{#obj}}{{#b}}{{c}}{{../a}}{{/b}}{{/obj}}", PEOPLE},
    // each.
    {"each array",
     "{{#each people}}{{@index}}:{{name}}{{#if @first}}(first){{/if}}{{#if @last}}(last){{/if}} {{/each}}", PEOPLE},
    {"each object", "{{#each map}}{{@key}}={{this}}@{{@index}}{{#if @first}}F{{/if}}{{#if @last}}L{{/if}};{{/each}}",
     PEOPLE},
    {"each key on arrays", "{{#each keys}}{{@key}}{{/each}}", PEOPLE},
    {"each else",
     "{{#each empty}}x{{else}}empty{{/each}}{{#each str}}x{{else}}s{{/each}}{{#each missing}}x{{else}}m{{/each}}",
     PEOPLE},
    {"each nested data", "{{#each nested}}{{#each this}}{{@../index}}.{{@index}}={{this}} {{/each}}{{/each}}", PEOPLE},
    {"each block params", "{{#each people as |person i|}}{{i}}={{person.name}};{{/each}}", PEOPLE},
    {"each object block params", "{{#each map as |value key|}}{{key}}:{{value}};{{/each}}", PEOPLE},
    {"nested block params", "{{#each people as |p|}}{{#each p.tags as |t|}}{{p.name}}/{{t}} {{/each}}{{/each}}",
     PEOPLE},
    {"block params shadow", "{{#each keys as |name|}}{{name}}{{#with ../map}}{{name}}{{/with}};{{/each}}", PEOPLE},
    {"each this", "{{#each obj.list}}{{this}}+{{/each}}", PEOPLE},
    {"each over each", "{{#each people}}{{#each tags}}{{.}}{{else}}-{{/each}}|{{/each}}", PEOPLE},
    // with, lookup.
    {"with", "{{#with obj.b}}{{c}}{{/with}}{{#with missing}}x{{else}}none{{/with}}{{#with zero}}[{{.}}]{{/with}}",
     PEOPLE},
    {"with block param", "{{#with obj as |o|}}{{o.a}}{{o.b.c}}{{/with}}", PEOPLE},
    {"lookup", "{{lookup map \"x\"}} {{lookup obj.list 2}} {{#each keys}}{{lookup ../map this}}{{/each}}", PEOPLE},
    {"lookup subexpr", "{{#with (lookup people 0)}}{{name}}{{/with}}{{lookup (lookup obj \"b\") \"c\"}}", PEOPLE},
    {"lookup misses", "[{{lookup map \"q\"}}{{lookup missing \"x\"}}{{lookup zero \"x\"}}]", PEOPLE},
    // Extra built-ins.
    {"comparisons",
     "{{eq 1 1}}{{eq str \"text\"}}{{ne 1 2}}{{gt 2 1}}{{gte 2 2}}{{lt 1 2}}{{lte 3 2}}{{gt \"b\" \"a\"}}{{lt 1 "
     "\"a\"}}",
     PEOPLE},
    {"comparisons in if", "{{#if (gt people.length 2)}}many{{/if}}{{#if (eq zero 0)}}z{{/if}}", PEOPLE},
    {"logic",
     "{{and yes str}}{{and yes no}}{{or no zero}}{{or no 1}}{{not no}}{{not obj}}{{not empty}}{{and yes str 1}}",
     PEOPLE},
    {"len", "{{len people}}{{len obj}}{{len str}}{{len empty}}{{len \"héllo\"}}", PEOPLE},
    {"eq deep", "{{eq obj.list obj.list}}{{eq nothing missing}}{{eq 1 \"1\"}}", PEOPLE},
    {"raw block", "{{{{raw}}}} {{title}} {{#if}} {{{{/raw}}}}|{{{{raw}}}}a{{{{raw}}}}b{{{{/raw}}}}c{{{{/raw}}}}",
     PEOPLE},
    {"log writes nothing", "a{{log \"message\" str level=\"warn\"}}b", PEOPLE},
    // Subexpressions and hashes.
    {"subexpressions", "{{#if (and (gt 3 2) (not no))}}ok{{/if}} {{len (lookup obj \"list\")}}", PEOPLE},
    {"hash literals", "{{#each people}}{{#if admin includeZero=false}}{{name}}{{/if}}{{/each}}", PEOPLE},
    // Partials.
    {"partial", "[{{> item}}]", PEOPLE, {{"item", "{{title}}"}}},
    {"partial with context", "{{#each people}}{{> item this}}{{/each}}", PEOPLE, {{"item", "<{{name}}>"}}},
    {"partial with path context", "{{> item obj.b}}", PEOPLE, {{"item", "{{c}}"}}},
    {"partial with hash", "{{> item extra=\"E\" title=\"T\"}}", PEOPLE, {{"item", "{{title}}{{extra}}{{str}}"}}},
    {"partial with context and hash", "{{> item obj x=1}}", PEOPLE, {{"item", "{{a}}{{x}}{{str}}"}}},
    {"partial data vars", "{{#each keys}}{{> item}}{{/each}}", PEOPLE, {{"item", "{{@index}}{{this}}{{@root.title}}"}}},
    {"partial no parent access", "{{#with obj}}{{> item}}{{/with}}", PEOPLE, {{"item", "[{{../title}}|{{a}}]"}}},
    {"dynamic partial", "{{> (lookup . \"which\")}}", R"({"which": "b"})", {{"a", "A"}, {"b", "B"}}},
    {"partial names",
     "{{> my-partial}}{{> \"quoted name\"}}{{> dir/file}}",
     "{}",
     {{"my-partial", "1"}, {"quoted name", "2"}, {"dir/file", "3"}}},
    {"nested partials", "{{> outer}}", PEOPLE, {{"outer", "({{> inner}})"}, {"inner", "{{str}}"}}},
    {"recursive partial",
     "{{> node}}",
     R"({"v": 1, "kids": [{"v": 2, "kids": [{"v": 3, "kids": []}]}, {"v": 4, "kids": []}]})",
     {{"node", "{{v}}[{{#each kids}}{{> node}}{{/each}}]"}}},
    {"partial block", "{{#> layout}}body {{str}}{{/layout}}", PEOPLE, {{"layout", "<{{> @partial-block}}>"}}},
    {"partial block as a value",
     "{{#> layout}}x{{/layout}}{{> layout}}",
     "{}",
     {{"layout", "{{#if @partial-block}}has {{> @partial-block}}{{else}}none{{/if}};"}}},
    {"partial block slots",
     "{{#> layout}}{{#*inline \"title\"}}T{{str}}{{/inline}}body{{/layout}}",
     PEOPLE,
     {{"layout", "<h1>{{> title}}</h1>{{> @partial-block}}"}}},
    {"partial block fallback", "{{#> missing}}fallback {{str}}{{/missing}}", PEOPLE},
    {"partial block context",
     "{{#> layout obj}}{{a}}{{/layout}}",
     PEOPLE,
     {{"layout", "[{{b.c}}|{{> @partial-block}}]"}}},
    {"nested partial blocks",
     "{{#> outer}}IN{{/outer}}",
     PEOPLE,
     {{"outer", "O({{#> inner}}{{> @partial-block}}{{/inner}})"}, {"inner", "I({{> @partial-block}})"}}},
    {"partial block block params",
     "{{#each keys as |k|}}{{#> layout}}{{k}}{{/layout}}{{/each}}",
     PEOPLE,
     {{"layout", "<{{> @partial-block}}>"}}},
    {"inline partial", "{{#*inline \"item\"}}<{{name}}>{{/inline}}{{#each people}}{{> item}}{{/each}}", PEOPLE},
    {"inline partial used before definition", "{{> p}}{{#*inline \"p\"}}P{{/inline}}", "{}"},
    {"inline partial overrides", "{{#*inline \"item\"}}inline{{/inline}}{{> item}}", "{}", {{"item", "global"}}},
    {"inline partials from a partial",
     "{{#> defs}}{{/defs}}",
     "{}",
     {{"defs", "{{#*inline \"x\"}}X{{/inline}}{{> x}}"}}},
    // Standalone lines and whitespace control.
    {"standalone blocks", "a\n{{#if yes}}\n  b\n{{/if}}\nc\n", PEOPLE},
    {"standalone blocks crlf", "a\r\n{{#if yes}}\r\n  b\r\n{{else}}\r\n  c\r\n{{/if}}\r\nd\r\n", PEOPLE},
    {"standalone indented", "a\n  {{#each keys}}\n  - {{.}}\n  {{/each}}\nb", PEOPLE},
    {"standalone else chain", "{{#if no}}\nx\n{{else if yes}}\ny\n{{else}}\nz\n{{/if}}\nafter", PEOPLE},
    {"standalone else chain crlf", "{{#if no}}\r\nx\r\n{{else if yes}}\r\ny\r\n{{/if}}\r\nafter", PEOPLE},
    {"standalone at start and end", "{{#if yes}}\nx\n{{/if}}", PEOPLE},
    {"not standalone", "a {{#if yes}}b{{/if}} c\n  {{#if yes}} x {{/if}}\n", PEOPLE},
    {"standalone partial indent", "a\n  {{> item}}\nb\n", PEOPLE, {{"item", "one\ntwo\n\nthree\n"}}},
    {"standalone partial indent crlf", "a\r\n\t{{> item}}\r\nb", PEOPLE, {{"item", "x\r\ny\r\n"}}},
    {"standalone partial indents data", "  {{> item}}\n", PEOPLE, {{"item", "{{{text}}}\n"}}},
    {"nested standalone partials",
     "  {{> outer}}\n",
     "{}",
     {{"outer", "o\n  {{> inner}}\no\n"}, {"inner", "i1\ni2\n"}}},
    {"inline partial standalone", "{{#*inline \"p\"}}\n  line\n{{/inline}}\n  {{> p}}\nend", "{}"},
    {"tilde", "a  {{~yes~}}  b {{~#if yes~}} c {{~/if~}} d", PEOPLE},
    {"tilde else", "{{#if no~}} x {{~else~}} y {{~/if}}", PEOPLE},
    {"tilde comment and partial", "a \n {{~! c ~}} \n b {{~> item ~}} \n c", PEOPLE, {{"item", "P"}}},
    {"tilde unescaped", "x {{~{html}~}} y", PEOPLE},
    {"tilde newlines", "<\n\n  {{~str}}\n\n>", PEOPLE},
    {"tilde raw block", "a {{{{~raw~}}}} x {{{{/raw}}}} b", PEOPLE},
    {"spaces inside tags", "{{ str }}{{# if yes }}Y{{/ if }}{{> item }}", PEOPLE, {{"item", "i"}}},
    {"unicode", "{{#each keys}}→{{.}}←{{/each}} ünïcödé {{str}}", PEOPLE},
    {"unicode space stripping", "a\u00a0\u3000{{~str~}}\u2003b", PEOPLE},
    {"standalone raw", "x\n{{{{raw}}}}\n  a\n{{{{/raw}}}}\ny", "{}"},
    {"else with spaces", "{{#if no}}a{{ else }}b{{/if}}{{#if no}}a{{~ else ~}}b{{/if}}", PEOPLE},
    {"elsewhere is a name", "{{elsewhere}}", R"({"elsewhere": "E"})"},
    {"data helpers", "{{#each people}}{{#if @last}}{{@index}}{{/if}}{{/each}}", PEOPLE},
    // More interplay of whitespace rules, partials and blocks.
    {"standalone each else",
     "<ul>\n  {{#each empty}}\n  <li>{{.}}</li>\n  {{else}}\n  <li>none</li>\n  {{/each}}\n</ul>\n", PEOPLE},
    {"standalone partial block",
     "a\n  {{#> layout}}\n  body\n  {{/layout}}\nb\n",
     PEOPLE,
     {{"layout", "<\n{{> @partial-block}}\n>\n"}}},
    {"standalone partial-block call indents",
     "{{#> layout}}x\ny\n{{/layout}}",
     "{}",
     {{"layout", "[\n    {{> @partial-block}}\n]"}}},
    {"standalone inverse section", "a\n{{^empty}}\n  none\n{{/empty}}\nb", PEOPLE},
    {"standalone chain of three", "{{#if no}}\n1\n{{else if zero}}\n2\n{{else if yes}}\n3\n{{else}}\n4\n{{/if}}\n",
     PEOPLE},
    {"tilde around else chain", "{{#if no}} 1 {{~else if yes~}} 2 {{~else~}} 3 {{~/if}}", PEOPLE},
    {"standalone comment block", "a\n  {{!-- c\n  c --}}\nb", "{}"},
    {"partial inside each standalone", "{{#each keys}}\n  {{> item}}\n{{/each}}", PEOPLE, {{"item", "<{{.}}>\n"}}},
    {"mustache standalone is kept", "a\n  {{str}}\nb", PEOPLE},
    {"whitespace only template", "  \n  \n", "{}"},
    {"standalone with trailing tabs", "a\n\t{{#if yes}}\t\n\tb\n\t{{/if}}\t\nc", PEOPLE},
    {"cr only is not a line break", "a\r{{#if yes}}\rb\r{{/if}}\rc", PEOPLE},
    {"partial context this", "{{#each people}}{{> item .}}{{/each}}", PEOPLE, {{"item", "{{name}}{{../title}}"}}},
    {"partial hash only", "{{> item a=1 b=(lookup map \"x\")}}", PEOPLE, {{"item", "{{a}}{{b}}{{title}}"}}},
    {"partial with literal context", "{{> item \"str\"}}{{> item 5}}", "{}", {{"item", "[{{.}}]"}}},
    {"dynamic partial from subexpression helper", "{{> (lookup map \"x\")}}", PEOPLE, {{"ex", "EX"}}},
    {"each with @root and block params",
     "{{#each map as |v k|}}{{#each @root.keys as |kk|}}{{#if (eq k kk)}}{{v}}{{/if}}{{/each}}{{/each}}", PEOPLE},
    {"block params in else are not visible", "{{#each empty as |x|}}{{x}}{{else}}[{{x}}]{{/each}}", R"({"x": "ctx"})"},
    {"data in nested helpers", "{{#each people}}{{#each tags}}{{@../index}}{{@index}}{{@../first}}{{/each}};{{/each}}",
     PEOPLE},
    {"key of nested objects", "{{#each obj}}{{@key}}:{{#each this}}{{@key}},{{/each}};{{/each}}", PEOPLE},
    {"whitespace in paths", "{{  obj.a  }}{{{  str  }}}{{#  each  keys  }}{{  .  }}{{/  each  }}", PEOPLE},
    {"brackets with escapes", "{{[weird key]}}{{obj.[a]}}", PEOPLE},
    {"single quoted strings", "{{lookup map 'x'}}{{#if (eq str 'text')}}q{{/if}}", PEOPLE},
    {"escaped quotes in strings", "{{> item v=\"a \\\"q\\\" b\"}}", "{}", {{"item", "{{v}}"}}},
    {"negative and decimal literals", "{{lt -1 0}}{{gt 2.5 2}}{{lookup nums -1}}", PEOPLE},
    {"null and undefined literals", "[{{lookup map null}}{{eq null undefined}}{{#if undefined}}x{{/if}}]", PEOPLE},
    {"helper missing in subexpression without params", "[{{#if (nohelper)}}x{{else}}y{{/if}}]", "{}"},
    // Failures (only failing at all is compared).
    {"missing helper", "{{nohelper 1}}", "{}"},
    {"missing partial", "{{> nope}}", "{}"},
    {"if needs one argument", "{{#if}}x{{/if}}", "{}"},
    {"if takes one argument", "{{#if yes no}}x{{/if}}", PEOPLE},
    {"unless takes one argument", "{{#unless yes no}}x{{/unless}}", PEOPLE},
    {"with takes one argument", "{{#with obj map}}x{{/with}}", PEOPLE},
    {"each takes one iterator", "{{#each people title}}x{{/each}}", PEOPLE},
    {"lookup takes two arguments", "{{lookup map 'x' 'extra'}}", PEOPLE},
    {"lookup block takes two arguments", "{{#lookup map 'x' 'extra'}}{{/lookup}}", PEOPLE},
    {"unclosed block", "{{#if x}}", "{}"},
    {"mismatched close", "{{#if x}}{{/each}}", "{}"},
    {"bad path", "{{foo/../bar}}", "{}"},
    {"unclosed mustache", "{{foo", "{}"},
    {"unclosed comment", "{{!-- x }}", "{}"},
    {"bad close", "{{{foo}}", "{}"},
    {"lonely else", "{{else}}", "{}"},
    {"too many partial args", "{{> p a b}}", "{}", {{"p", "x"}}},
    {"invalid token", "{{foo bar=}}", "{}"},
};

// Reads a whole file as bytes; binary mode keeps line ends as they were written. A file that
// cannot be opened yields an empty string and no error, so the caller notices it only when it
// parses the text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The whole corpus goes through a single node process: the cases are written to one JSON file, the
// script answers with one array of results, and the second loop renders each case here and
// compares. The order of these steps is fixed, since each reads what the one before it left.
// ASSERT checks guard the setup and end the test at once; the EXPECT checks on the outcomes let
// the remaining cases run, so one run reports every mismatch it reaches.
TEST(Differential, CorpusMatchesTheReferenceEngine) {
  // The directory macro has to expand to a string literal, because it is joined to the rest of the
  // path by standing next to it.
  const std::string ref = QUENDLE_SOURCE_DIR "/support/handlebars/reference";
  // Looked for before anything is written or run, so that a missing install is named as such
  // instead of showing up as a failed node command. The test fails here and is not skipped, which
  // keeps the comparison from dropping out unnoticed.
  ASSERT_TRUE(std::ifstream(ref + "/node_modules/handlebars/package.json"))
      << "the reference engine is not installed; run scripts/setup";
  // The parsed data in corpus order: `data[i]` belongs to `CORPUS[i]`, and the second loop relies
  // on that. Each pass of the first loop must therefore add exactly one value.
  std::vector<json::Value> data;
  std::string cases;
  {
    // The writer fills `cases`, and its block ends before that string is saved, so no writer is
    // still at work on it by then.
    json::Writer w(cases);
    w.begin_array();
    for (const Case& c : CORPUS) {
      auto d = json::parse(c.data);
      // The text after `<<` is evaluated only when the check fails, so `error()` is not called on
      // a successful parse. Broken data is a mistake in the corpus and not a result to compare,
      // hence the stop.
      ASSERT_TRUE(d) << c.name << ": " << d.error().message();
      // Copied and not moved, because `*d` is still needed to write the same value into the cases
      // file.
      data.push_back(*d);
      // The data is written in our key order, so both engines iterate objects alike.
      w.begin_object().key("template").string(c.tpl).key("data").value(*d).key("partials").begin_object();
      // `partials` is written even when there are none, so all cases have the same three keys.
      // "inline partial overrides" gets `{"item": "global"}` here, while "plain text" gets `{}`.
      for (const auto& [k, v] : c.partials) w.key(k).string(v);
      // The first call closes `partials`, the second the case itself; the array stays open for the
      // next case.
      w.end_object().end_object();
    }
    w.end_array();
  }
  // Both files have fixed names in the build directory. A later run overwrites them, and nothing
  // here removes them, so they can be looked at after a mismatch.
  const std::string in_path = QUENDLE_BINARY_DIR "/handlebars_differential_cases.json";
  const std::string out_path = QUENDLE_BINARY_DIR "/handlebars_differential_results.json";
  // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
  // the file. A named stream could still hold part of the text in its buffer when node opens the
  // file.
  std::ofstream(in_path, std::ios::binary) << cases;
  // The script takes the input path first and the output path second. The single quotes keep a
  // path with spaces together as one argument in the shell.
  std::string cmd = "node '" + ref + "/render.js' '" + in_path + "' '" + out_path + "'";
  // Any status other than 0 ends the test, and the message shows the command so that it can be run
  // by hand. A template the reference rejects must therefore not make the script exit with an
  // error: it has to come back as a result of its own, or no case would be compared.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const auto results = json::parse(slurp(out_path));
  ASSERT_TRUE(results) << results.error().message();
  // Results carry no check of which case they answer, so pairing them by index is only sound when
  // there are exactly as many as there are cases. The script has to keep their order too.
  ASSERT_EQ(results->size(), std::size(CORPUS));

  for (std::size_t i = 0; i < std::size(CORPUS); ++i) {
    const Case& c = CORPUS[i];
    const json::Value expected = (*results)[i];
    // A key the result lacks reads as a default `json::Value`, so looking up `output` or `error`
    // in a result without it needs no check beforehand.
    const auto field = [&expected](std::string_view key) { return expected.find(key).value_or(json::Value()); };
    // A new registry for each case keeps their partials apart. Many cases register an `item` with
    // a text of its own, and one left over from an earlier case could also make a call succeed
    // that is meant to find no partial.
    handlebars::Registry registry;
    // A partial that is refused stops the test as a faulty entry; it does not count as our failure
    // to render. A case about failing thus has to fail through its template, as "too many partial
    // args" does with its valid partial `p`.
    for (const auto& [k, v] : c.partials) ASSERT_TRUE(registry.register_partial(k, v)) << c.name;
    std::string ours;
    bool ok = false;
    std::string error;
    // Compiling and rendering can both fail, and either way `ok` stays false and `error` holds the
    // message. The stage makes no difference to the comparison: a missing helper, for one, is
    // found only while rendering, yet counts the same as a template that does not compile.
    if (auto tpl = handlebars::Template::compile(c.tpl)) {
      auto out = registry.render_template_to_string(*tpl, data[i]);
      ok = out.has_value();
      if (ok)
        ours = *out;
      else
        error = out.error().message();
    } else {
      error = tpl.error().message();
    }
    // Four outcomes are possible. If both engines render, the outputs must be equal; if both fail,
    // the case passes whatever the messages say; if just one of them fails, the case is reported
    // along with that engine's message. Only the boolean `true` counts as success of the
    // reference.
    if (field("ok") == json::Value(true)) {
      EXPECT_TRUE(ok) << c.name << ": we fail with: " << error;
      // Without output of our own there is nothing to compare, and the check above has already
      // reported the case; comparing anyway would report it twice.
      if (ok) {
        // Nothing is trimmed or normalized before comparing, and the cases on whitespace depend on
        // that: a single `\r` lost from "standalone blocks crlf" is a mismatch.
        EXPECT_EQ(ours, field("output").as_string()) << c.name << "\ntemplate: " << c.tpl;
      }
    } else {
      // Our unexpected output is shown as JSON text, which keeps it on one line with its line
      // breaks and quotes visible as escapes.
      EXPECT_FALSE(ok) << c.name << ": the reference fails (" << field("error").as_string() << ") but we render "
                       << json::to_json_text(json::Value(ours));
    }
  }
}

}  // namespace
