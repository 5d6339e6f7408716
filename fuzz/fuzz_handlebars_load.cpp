// Loads the input as the compiled form of a template (Template::serialize): damaged bytes are an
// error value, never a fault, and what loads renders over small data without a fault and serializes
// to bytes that load back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <json/parse.hpp>

#include "handlebars/handlebars.hpp"

namespace {

const json::Value& data() {
  static const json::Value d = *json::parse(R"({
    "title": "a <b> & \"c\"", "n": 3, "yes": true, "no": false, "nil": null, "s": "",
    "list": [1, "two", {"k": "v", "list": [3]}], "obj": {"a": {"b": [true, null]}, "k": 7}
  })");
  return d;
}

struct LimitedWriter : handlebars::Writer {
  std::size_t written = 0;
  std::expected<void, std::string> write(std::string_view bytes) override {
    written += bytes.size();
    if (written > (1u << 20)) return std::unexpected(std::string("enough"));
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 16384) return 0;
  auto tpl = handlebars::Template::load(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!tpl) {
    (void)tpl.error().message();
    return 0;
  }
  const std::string again = tpl->serialize();
  auto reloaded = handlebars::Template::load(again);
  if (!reloaded || reloaded->serialize() != again) std::abort();
  handlebars::Registry registry;
  registry.set_limits({.max_nesting = 64, .max_partial_depth = 8, .max_steps = 20000});
  (void)registry.register_partial("q", "[{{title}}{{#each list}}{{> @partial-block}}{{/each}}]");
  registry.register_template("self", *tpl);
  LimitedWriter out;
  if (auto r = registry.render("self", data(), out); !r) (void)r.error().message();
  return 0;
}
