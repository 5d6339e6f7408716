#pragma once

// Rendering one template through a strict registry with the program's helpers.

#include <string>
#include <string_view>

#include <handlebars/handlebars.hpp>
#include <json/value.hpp>

#include "svg/helpers/register_helpers.hpp"

namespace helpers_test {

using Json = json::Value;

inline handlebars::Registry make_registry() {
  handlebars::Registry registry;
  registry.set_strict_mode(true);
  quendle::svg::helpers::register_helpers(registry);
  return registry;
}

/// The output, or "error: " and the render error's message.
inline std::string render(std::string_view text, const Json& data = Json::object({})) {
  static const handlebars::Registry registry = make_registry();
  auto tpl = handlebars::Template::compile(text);
  if (!tpl) return "compile error: " + tpl.error().message();
  auto out = registry.render_template_to_string(*tpl, data);
  if (!out) return "error: " + out.error().message();
  return *out;
}

/// One template and what it renders (or "error: " and the message).
struct Case {
  std::string_view tpl;
  std::string_view expected;
};

inline std::string missing(std::string_view helper, int index) {
  return "error: Helper/Decorator " + std::string(helper) + " param at index " + std::to_string(index) +
         " required but not found";
}
inline std::string type_error(std::string_view helper, std::string_view param, std::string_view expected) {
  return "error: Helper/Decorator " + std::string(helper) + " param with name " + std::string(param) +
         " type mismatch for " + std::string(expected);
}

}  // namespace helpers_test
