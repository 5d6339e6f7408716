/*
 * Registers helpers that keep local variables in the engine's current block, and beside them one
 * shared record of which names the innermost `scope` declared and which were assigned. `scope`
 * swaps that record in and out around its block, `set` adds to it and `splat_vars` reads it to
 * merge the declared variables into an object. The numeric and text helpers hold no state.
 */
#pragma once
// Stand-ins for the helpers that the program registers on the engine, for tests of the helper API
// and of template shapes.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <json/builder.hpp>
#include <json/parse.hpp>

#include "handlebars/handlebars.hpp"

namespace handlebars::testing {

using Result = std::expected<json::Value, RenderError>;

// The names the innermost `scope` declared and those `set` assigned since it began.
struct ScopeState {
  std::set<std::string> declared, assigned;
};

// The program's local-variable helpers `scope`, `set` (inline, block and append forms) and
// `splat_vars`, and a few numeric and text helpers, much simplified.
inline void register_stand_ins(Registry& r) {
  // Shared by the three lambdas that capture it, so it outlives this function and belongs to one
  // call of it: registries set up separately don't see each other's names.
  auto state = std::make_shared<ScopeState>();
  r.register_helper("scope", [state](HelperContext& h) -> Result {
    if (!h.has_template()) return std::unexpected(RenderError::block_content_required("scope"));
    // Taken before the hash values are set, so that putting it back later removes them.
    auto saved = h.locals();
    std::set<std::string> declared;
    for (const auto& e : h.hash()) {
      h.set_local(e.key, e.value.value());
      declared.emplace(e.key);
    }
    // The outer scope's names are parked here while the block runs, which lets scopes nest. They
    // return before the block's result is checked, so a failed block leaves the record as it was.
    auto outer_declared = std::exchange(state->declared, declared);
    auto outer_assigned = std::exchange(state->assigned, {});
    auto s = h.render_block();
    state->declared = std::move(outer_declared);
    auto assigned = std::exchange(state->assigned, std::move(outer_assigned));
    // Carries assignments to outer variables past the restore. With `n=0` outside and `m=1`
    // declared here, a block that sets `n` to 5 leaves 5 in the saved locals, while `m` is skipped
    // and vanishes with the scope.
    for (const auto& name : assigned) {
      if (declared.contains(name) || !saved.contains(name)) continue;
      if (const json::Value* now = h.local(name)) saved.set(name, *now);
    }
    h.replace_locals(std::move(saved));
    if (!s) return std::unexpected(s.error());
    return nullptr;
  });
  r.register_helper("set", [state](HelperContext& h) -> Result {
    const handlebars::Param* target = h.param(0);
    if (!target) return std::unexpected(RenderError::missing_param("set", 0));
    std::string_view path = target->path();
    if (!path.starts_with("@")) return std::unexpected(RenderError::param_type("set", "0", "path to local variable"));
    // Tested while the path still has its "@", so the message names the variable as the template
    // wrote it.
    if (target->is_missing()) return std::unexpected(RenderError::missing_variable(std::string(path)));
    path.remove_prefix(1);
    std::size_t level = 0;
    // Each "../" climbs one block: "@../../y_pos" becomes level 2 and name "y_pos".
    for (; path.starts_with("../"); ++level) path.remove_prefix(3);
    const json::Value* old = h.local(path, level);
    // Assignment never creates a variable; it has to exist already at that level.
    if (!old) return std::unexpected(RenderError::other("local var `" + std::string(path) + "` is undefined"));
    json::Value value;
    if (!h.has_block()) {
      if (!h.param(1)) return std::unexpected(RenderError::missing_param("set", 1));
      value = h.param(1)->value();
    } else if (h.has_template()) {
      const handlebars::Param* append = h.hash_param("append");
      auto text = h.render_block_to_string();
      if (!text) return std::unexpected(text.error());
      // Only the JSON value true appends; otherwise the block's text must parse as JSON, so a
      // block that writes 16.8 between line breaks stores a number, and plain words are an error.
      if (append && append->value() == json::Value(true)) {
        if (!old->is_string()) return std::unexpected(RenderError::other("cannot append to a non-string local var"));
        value = json::Value(std::string(old->as_string()) + *text);
      } else {
        auto parsed = json::parse(*text);
        if (!parsed) return std::unexpected(RenderError::json_data(parsed.error().message()));
        value = std::move(*parsed);
      }
    }
    h.set_local(path, std::move(value), level);
    state->assigned.emplace(path);
    return nullptr;
  });
  r.register_helper("splat_vars", [state](HelperContext& h) -> Result {
    if (!h.param(0)) return std::unexpected(RenderError::missing_param("splat_vars", 0));
    if (!h.param(0)->value().is_object()) return std::unexpected(RenderError::param_type("splat_vars", "0", "object"));
    json::Builder copy;
    copy.begin_object();
    for (const json::Member m : h.param(0)->value().members()) copy.key(m.key).value(m.value);
    // Written after the object's own members because the builder keeps the last value of a
    // repeated key: a declared `line_height` of 16.8 replaces a null one from the data.
    for (const auto& name : state->declared)
      if (const json::Value* v = h.local(name)) copy.key(name).value(*v);
    copy.end_object();
    return copy.finish_value();
  });
  auto number = [](const json::Value& v) { return v.to_double(); };
  auto normalise = [](double d) -> json::Value {
    // Whole results go back as integers, so 0 + 1 prints 1 and not the 1.0 that a double gets.
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    return d;
  };
  r.register_helper("add", [=](HelperContext& h) -> Result {
    double sum = 0;
    for (const auto& p : h.params()) sum += number(p.value());
    return normalise(sum);
  });
  r.register_helper("mul", [=](HelperContext& h) -> Result {
    double product = 1;
    for (const auto& p : h.params()) product *= number(p.value());
    return normalise(product);
  });
  r.register_helper("count_lines", [](HelperContext& h) -> Result {
    const std::string_view s = h.param(0)->value().as_string();
    if (s.empty()) return 0;
    // A last line without a break still counts: "a\nb" and "a\nb\n" both give 2.
    return std::count(s.begin(), s.end(), '\n') + (s.ends_with('\n') ? 0 : 1);
  });
  r.register_helper("typeof", [](HelperContext& h) -> Result {
    const json::Value& v = h.param(0)->value();
    return v.is_null()     ? "null"
           : v.is_bool()   ? "bool"
           : v.is_number() ? "number"
           : v.is_string() ? "string"
           : v.is_array()  ? "array"
                           : "object";
  });
}

}  // namespace handlebars::testing
