#pragma once

#include <gtest/gtest.h>

#include <string>

#include "handlebars/registry.hpp"

namespace handlebars::testing {

inline std::expected<std::string, std::string> render(const Registry& registry, std::string_view tpl,
                                                      const Json& data = Json::object()) {
  auto compiled = Template::compile(tpl);
  if (!compiled) return std::unexpected("compile: " + compiled.error().message());
  auto out = registry.render_template_to_string(*compiled, data);
  if (!out) return std::unexpected(out.error().message());
  return *out;
}

inline std::expected<std::string, std::string> render(std::string_view tpl, const Json& data = Json::object()) {
  Registry registry;
  return render(registry, tpl, data);
}

inline RenderError render_error(const Registry& registry, std::string_view tpl, const Json& data = Json::object()) {
  auto compiled = Template::compile(tpl);
  EXPECT_TRUE(compiled) << compiled.error().message();
  auto out = registry.render_template_to_string(*compiled, data);
  EXPECT_FALSE(out) << "rendered " << *out;
  return out ? RenderError::other("") : out.error();
}

}  // namespace handlebars::testing
