#pragma once

// The trace span "call" that every program helper but `debug` runs in.

#include <string>
#include <utility>

#include <handlebars/helper.hpp>
#include <json/value.hpp>
#include <handlebars/registry.hpp>

namespace quendle::svg::helpers {

using Result = std::expected<json::Value, handlebars::RenderError>;

/// The debug form of the positional parameters: their values as a list.
std::string params_debug_form(const handlebars::HelperContext& h);

/// Registers `helper` under `name`, each call inside the TRACE span "call" (target quendle::svg)
/// with the fields `name`, `params` (only when there are some) and `hash` (only when not empty).
void register_traced(handlebars::Registry& registry, std::string name, handlebars::Helper helper);

}  // namespace quendle::svg::helpers
