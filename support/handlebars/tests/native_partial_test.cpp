// Partials rendered natively: only for the calls that reach the very definition they stand for,
// with the caller's context and hash, and when a rendering steps aside its body runs as if the
// native one had never been there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "handlebars/registry.hpp"
#include <json/builder.hpp>
#include "handlebars/writer.hpp"
#include "test_support.hpp"

namespace handlebars {
namespace {

using testing::json_of;

// "item" writes a name and a price in brackets; its native stand-in writes the same, and marks
// the calls it took with `native_calls`. It steps aside for prices it does not know, after
// writing part of its output, so that the engine must drop that part.
constexpr std::string_view MAIN =
    "{{#*inline \"price\"}}{{price}}{{/inline}}"
    "{{#*inline \"item\"}}[{{name}}: {{>price}}]{{/inline}}"
    "{{#each items}}{{>item}}{{/each}}";

int native_calls = 0;

bool native_item(PartialCall& call) {
  const json::Value& c = call.context();
  auto name = c.find("name");
  auto price = c.find("price");
  if (!name || !name->is_string()) return false;
  call.write("[");
  call.write_escaped(name->as_string());
  call.write(": ");
  if (!price || !price->is_unsigned()) return false;  // after writing: the engine drops it
  call.write(std::to_string(price->as_unsigned()));
  call.write("]");
  ++native_calls;
  return true;
}

Registry registry_with(std::string_view main, bool native) {
  Registry r;
  r.register_template("main", *Template::compile(main));
  if (native) {
    const std::array<Registry::PartialName, 1> deps = {Registry::PartialName{"main", "price"}};
    EXPECT_TRUE(r.set_native_partial({"main", "item"}, deps, native_item));
  }
  return r;
}

std::string render_to_string(const Registry& r, const json::Value& data) {
  auto out = r.render_to_string("main", data);
  return out ? *out : "error: " + out.error().message();
}

std::string render_to_writer(const Registry& r, const json::Value& data) {
  std::string text;
  StringWriter writer(text);
  auto status = r.render("main", data, writer);
  return status ? text : "error: " + status.error().message();
}

TEST(NativePartial, WritesWhatTheBodyWritesForTheCallsItTakes) {
  const json::Value data = json_of(R"({"items": [{"name": "a<b", "price": 3}, {"name": "c", "price": "x"},
                                                 {"name": "d", "price": 12}, {"name": 5, "price": 1}]})");
  const std::string body = render_to_string(registry_with(MAIN, false), data);
  ASSERT_EQ(body, "[a&lt;b: 3][c: x][d: 12][5: 1]");
  for (const auto render : {render_to_string, render_to_writer}) {
    native_calls = 0;
    EXPECT_EQ(render(registry_with(MAIN, true), data), body);
    EXPECT_EQ(native_calls, 2);  // "c" stepped aside after writing, 5 before
  }
}

TEST(NativePartial, StandaloneCallsKeepTheirIndentation) {
  const std::string main =
      "{{#*inline \"price\"}}{{price}}{{/inline}}"
      "{{#*inline \"item\"}}[{{name}}: {{>price}}]\n{{/inline}}"
      "{{#each items}}\n  {{>item}}\n{{/each}}";
  const json::Value data = json_of(R"({"items": [{"name": "a", "price": 1}, {"name": "b", "price": "two"}]})");
  const std::string body = render_to_string(registry_with(main, false), data);
  ASSERT_EQ(body, "\n  [a: 1]\n\n  [b: two]\n");
  auto native = [](PartialCall& call) {
    if (!native_item(call)) return false;
    call.write("\n");
    return true;
  };
  Registry r = registry_with(main, false);
  const std::array<Registry::PartialName, 1> deps = {Registry::PartialName{"main", "price"}};
  ASSERT_TRUE(r.set_native_partial({"main", "item"}, deps, native));
  native_calls = 0;
  EXPECT_EQ(render_to_string(r, data), body);
  EXPECT_EQ(render_to_writer(r, data), body);
  EXPECT_EQ(native_calls, 2);
}

TEST(NativePartial, HashAndCallersContextReachIt) {
  const std::string main =
      "{{#*inline \"price\"}}{{price}}{{/inline}}"
      "{{#*inline \"item\"}}[{{name}}: {{>price}}]{{/inline}}"
      "{{>item name=label}}{{>item items.[0] price=9}}";
  const json::Value data = json_of(R"({"label": "L", "price": 4, "items": [{"name": "n", "price": 1}]})");
  native_calls = 0;
  EXPECT_EQ(render_to_string(registry_with(main, true), data), "[L: 4][n: 9]");
  EXPECT_EQ(native_calls, 2);
}

// Another definition of the partial, or of a partial its body calls, is the body's to render.
TEST(NativePartial, OtherDefinitionsGoToTheirBodies) {
  struct Case {
    const char* name;
    std::string main;
    const char* expected;
  };
  const std::string defs =
      "{{#*inline \"price\"}}{{price}}{{/inline}}{{#*inline \"item\"}}[{{name}}: {{>price}}]{{/inline}}";
  const Case cases[] = {
      {"the partial redefined in a block",
       defs + "{{#each items}}{{#*inline \"item\"}}<{{name}}>{{/inline}}{{>item}}{{/each}}", "<a>"},
      {"a dependency redefined in a block",
       defs + "{{#each items}}{{#*inline \"price\"}}${{price}}{{/inline}}{{>item}}{{/each}}", "[a: $1]"},
      {"the definition itself", defs + "{{#each items}}{{>item}}{{/each}}", "[a: 1]"},
  };
  const json::Value data = json_of(R"({"items": [{"name": "a", "price": 1}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native_calls = 0;
    EXPECT_EQ(render_to_string(registry_with(c.main, true), data), c.expected);
    EXPECT_EQ(native_calls, std::string_view(c.name) == "the definition itself" ? 1 : 0);
  }
}

// An exception that passes through a rendering (an allocation that failed) leaves the renderer as it
// was before the call it passed through: a helper that catches it renders on with the right context,
// output, template, block contexts and depth counts, however often it happens. "boom" throws for the
// items named "bad" from the partial of another template, inside a block of its own.
TEST(NativePartial, AnExceptionPassingThroughLeavesTheRendererAsItWas) {
  Registry r;
  r.register_template("lib", *Template::compile("{{#*inline \"boom\"}}x{{/inline}}{{#with this}}{{>boom}}{{/with}}"));
  r.register_template(
      "main", *Template::compile("{{#each items}}{{#try}}<{{>lib}}>{{else}}[{{name}} {{@index}}]{{/try}}{{/each}}"));
  ASSERT_TRUE(r.set_native_partial({"lib", "boom"}, {}, [](PartialCall& call) {
    if (call.context().find("name")->as_string() == "bad") throw std::bad_alloc();
    call.write("ok");
    return true;
  }));
  // Renders its block, or, when an allocation fails in it, its inverse in its place.
  r.register_helper("try", [](HelperContext& h) -> std::expected<json::Value, RenderError> {
    std::string text;
    try {
      if (auto s = h.render_block_into(text); !s) return std::unexpected(s.error());
    } catch (const std::bad_alloc&) {
      if (auto s = h.render_inverse(); !s) return std::unexpected(s.error());
      return nullptr;
    }
    if (auto s = h.write(text); !s) return std::unexpected(s.error());
    return nullptr;
  });
  // Far more failures than the nesting and partial limits allow levels.
  json::Builder items;
  std::string expected;
  items.begin_object().key("items").begin_array();
  for (int i = 0; i < 1000; ++i) {
    const bool good = i % 100 == 7;
    items.begin_object().key("name").string(good ? "good" : "bad").end_object();
    expected += good ? "<ok>" : "[bad " + std::to_string(i) + "]";
  }
  items.end_array().end_object();
  const json::Document data = items.finish();
  EXPECT_EQ(render_to_string(r, data.root()), expected);
  EXPECT_EQ(render_to_writer(r, data.root()), expected);
}

// Keeps each piece it is handed.
class PieceWriter : public Writer {
 public:
  std::expected<void, std::string> write(std::string_view piece) override {
    pieces.emplace_back(piece);
    return {};
  }
  std::vector<std::string> pieces;
};

// A call that commits writes straight into the output: a writer is handed its pieces (of at most
// 16 KiB) while the call runs, and the body no longer runs, whatever the call returns. What it
// writes, before and after committing, reads as the body's text would, indented alike.
TEST(NativePartial, ACommittedCallWritesStraightThrough) {
  std::string text = "head <&>\n";
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  json::Builder b;
  b.begin_object().key("text").string(text).end_object();
  const json::Document data = b.finish();
  const std::string head = text.substr(0, text.find('\n') + 1);
  for (const char* main : {"[{{>item}}]", "<\n  {{>item}}\n>"}) {
    for (const bool returns : {true, false}) {
      SCOPED_TRACE(std::string(main) + (returns ? ", returns true" : ", returns false"));
      const std::string defs = "{{#*inline \"item\"}}{{text}}{{/inline}}";
      const std::string body = render_to_string(registry_with(defs + main, false), data.root());
      PieceWriter writer;
      std::size_t pieces_while_called = 0;
      Registry r = registry_with(defs + main, false);
      ASSERT_TRUE(r.set_native_partial({"main", "item"}, {}, [&](PartialCall& call) {
        std::string_view rest = call.context().find("text")->as_string();
        call.write_escaped(head);
        EXPECT_FALSE(call.committed());
        call.commit();
        EXPECT_TRUE(call.committed());
        for (rest.remove_prefix(head.size()); !rest.empty();
             rest.remove_prefix(std::min<std::size_t>(rest.size(), 100)))
          call.write(rest.substr(0, 100));
        pieces_while_called = writer.pieces.size();
        return returns;
      }));
      ASSERT_TRUE(r.render("main", data.root(), writer));
      std::string joined;
      for (const std::string& piece : writer.pieces) {
        EXPECT_LE(piece.size(), 16u * 1024);
        joined += piece;
      }
      EXPECT_EQ(joined, body);
      EXPECT_GE(pieces_while_called, 2u);
      EXPECT_EQ(render_to_string(r, data.root()), body);
    }
  }
}

TEST(NativePartial, RegistrationNeedsTheDefinitionsAndEndsWithTheTemplate) {
  Registry r = registry_with(MAIN, false);
  const std::array<Registry::PartialName, 1> missing = {Registry::PartialName{"main", "nope"}};
  EXPECT_FALSE(r.set_native_partial({"main", "item"}, missing, native_item));
  EXPECT_FALSE(r.set_native_partial({"other", "item"}, {}, native_item));
  EXPECT_FALSE(r.set_native_partial({"main", "nope"}, {}, native_item));
  ASSERT_TRUE(r.set_native_partial({"main", "item"}, {}, native_item));
  const json::Value data = json_of(R"({"items": [{"name": "a", "price": 1}]})");
  native_calls = 0;
  EXPECT_EQ(render_to_string(r, data), "[a: 1]");
  EXPECT_EQ(native_calls, 1);
  r.register_template("main", *Template::compile(MAIN));
  native_calls = 0;
  EXPECT_EQ(render_to_string(r, data), "[a: 1]");
  EXPECT_EQ(native_calls, 0);
}

}  // namespace
}  // namespace handlebars
