// Compiles the input as a template and renders it over small data, with partials that include the
// template itself, helpers that use the block API, and both strict and lenient lookups. Every
// template that compiles loads from its compiled form, which is a fixed point of loading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <json/parse.hpp>

#include "handlebars/handlebars.hpp"

namespace {

// Parsed once and shared by all runs. It mixes empty, null, nested and scalar values so that
// lookups and loops take different paths; "which" holds the name of the partial "q".
const json::Value& data() {
  static const json::Value d = *json::parse(R"({
    "title": "a <b> & \"c\"", "n": 3, "x": 1.5, "neg": -2, "yes": true, "no": false, "nil": null, "s": "",
    "list": [1, "two", {"k": "v", "list": [3]}], "empty": [], "obj": {"a": {"b": {"c": [true, null]}}, "k": 7},
    "people": [{"name": "Ann", "tags": ["x"]}, {"name": "Bob", "tags": []}], "which": "q"
  })");
  return d;
}

// Discards the output and only counts it. Rendering gets an error once the total passes 1,048,576
// bytes, which bounds templates that multiply their own output.
struct LimitedWriter : handlebars::Writer {
  std::size_t written = 0;
  std::expected<void, std::string> write(std::string_view bytes) override {
    written += bytes.size();
    if (written > (1u << 20)) return std::unexpected(std::string("enough"));
    return {};
  }
};

handlebars::Registry make_registry(bool strict) {
  using handlebars::HelperContext;
  using handlebars::RenderError;
  using Result = std::expected<json::Value, RenderError>;
  handlebars::Registry r;
  r.set_strict_mode(strict);
  r.set_compat_mode(!strict);
  // The template can include itself as "self", so these limits are what ends such a recursion.
  r.set_limits({.max_nesting = 64, .max_partial_depth = 8, .max_steps = 20000});
  (void)r.register_partial("q", "[{{title}}{{#each list}}{{> @partial-block}}{{/each}}]");
  r.register_helper("capture", [](HelperContext& h) -> Result {
    auto text = h.render_block_to_string();
    if (!text) return std::unexpected(text.error());
    return *text;
  });
  r.register_helper("scope", [](HelperContext& h) -> Result {
    auto saved = h.locals();
    for (const auto& e : h.hash()) h.set_local(e.key, e.value.value());
    auto s = h.render_block();
    // Restored before the error check, so a failed block does not leak its locals either.
    h.replace_locals(std::move(saved));
    if (!s) return std::unexpected(s.error());
    return nullptr;
  });
  r.register_helper("set", [](HelperContext& h) -> Result {
    if (h.params().size() < 2) return std::unexpected(RenderError::missing_param("set", h.params().size()));
    std::string_view path = h.params()[0].path();
    if (!path.starts_with("@")) return std::unexpected(RenderError::param_type("set", "0", "path to local variable"));
    path.remove_prefix(1);
    std::size_t level = 0;
    // Each "../" goes one level further out: "@../../n" becomes level 2 and the name "n".
    for (; path.starts_with("../"); ++level) path.remove_prefix(3);
    h.set_local(path, h.params()[1].value(), level);
    return nullptr;
  });
  // A computed collection, for lookups and iterations over values that belong to a call.
  r.register_helper("list", [](HelperContext& h) -> Result {
    std::vector<json::Value> out;
    for (const auto& p : h.params()) out.push_back(p.value());
    return json::Value::array(out);
  });
  r.register_helper("over", [](HelperContext& h) -> Result {
    const handlebars::Param* p = h.param(0);
    // A missing or non-array parameter renders nothing and is not an error.
    if (!p || !p->value().is_array()) return nullptr;
    for (const json::Value item : p->value().items()) {
      // The item is both the block's context and its first block parameter.
      const json::Value bps[] = {item};
      if (auto s = h.render_block_with(item, bps); !s) return std::unexpected(s.error());
    }
    return nullptr;
  });
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // A leading "!" selects strict mode, so the fuzzer reaches both modes; it also stays in the
  // template as text.
  bool strict = !text.empty() && text[0] == '!';
  handlebars::Registry registry = make_registry(strict);
  auto tpl = handlebars::Template::compile(text, "fuzz");
  if (!tpl) {
    (void)tpl.error().message();
    return 0;
  }
  const std::string compiled = tpl->serialize();
  auto loaded = handlebars::Template::load(compiled);
  // Loading and serializing again must give the same bytes.
  if (!loaded || loaded->serialize() != compiled) std::abort();
  registry.register_template("self", *tpl);
  LimitedWriter out;
  // A render error is a valid result; its message and debug form are still built to exercise them.
  auto r = registry.render("self", data(), out);
  if (!r) {
    (void)r.error().message();
    (void)debug_form(r.error());
  }
  return 0;
}
