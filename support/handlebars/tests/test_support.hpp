/*
 * Shortens tests to one call from template text to result. `render` hands failures back as text
 * for the test to compare, whereas `json_of` and `render_error` report an unexpected outcome to
 * gtest themselves and pass on the value or the error.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <json/parse.hpp>

#include "handlebars/registry.hpp"

namespace handlebars::testing {

// A value from JSON text; the test fails when the text is not JSON.
inline json::Value json_of(std::string_view text) {
  auto v = json::parse(text);
  // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
  // that has one to return; the test goes on with a default value.
  EXPECT_TRUE(v) << text << ": " << v.error().message();
  return v ? *v : json::Value();
}

inline const json::Value EMPTY_OBJECT = json::Value::object({});

inline std::expected<std::string, std::string> render(const Registry& registry, std::string_view tpl,
                                                      const json::Value& data = EMPTY_OBJECT) {
  auto compiled = Template::compile(tpl);
  // The prefix tells a template that did not compile from one that failed while rendering.
  if (!compiled) return std::unexpected("compile: " + compiled.error().message());
  auto out = registry.render_template_to_string(*compiled, data);
  if (!out) return std::unexpected(out.error().message());
  return *out;
}

inline std::expected<std::string, std::string> render(std::string_view tpl, const json::Value& data = EMPTY_OBJECT) {
  // A new registry for each call, so no helper, partial or mode carries over from another.
  Registry registry;
  return render(registry, tpl, data);
}

inline RenderError render_error(const Registry& registry, std::string_view tpl,
                                const json::Value& data = EMPTY_OBJECT) {
  auto compiled = Template::compile(tpl);
  EXPECT_TRUE(compiled) << compiled.error().message();
  auto out = registry.render_template_to_string(*compiled, data);
  EXPECT_FALSE(out) << "rendered " << *out;
  // Reached with output only after the check above has failed; the empty error merely gives the
  // caller something to hold.
  return out ? RenderError::other("") : out.error();
}

}  // namespace handlebars::testing
