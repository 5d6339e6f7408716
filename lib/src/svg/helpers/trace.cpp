/*
 * Wraps template helpers so that each call runs inside a trace span, and writes a call's
 * positional parameters as one JSON list for that span. The wrapper returns the helper's result
 * unchanged, errors included.
 */
#include "svg/helpers/trace.hpp"

#include <vector>

#include <json/writer.hpp>
#include <tracing/tracing.hpp>

namespace quendle::svg::helpers {

std::string params_debug_form(const handlebars::HelperContext& h) {
  std::string out = "[";
  for (const handlebars::Param& p : h.params()) {
    if (out.size() > 1) out += ", ";
    out += json::to_json_text(p.value());
  }
  return out + "]";
}

void register_traced(handlebars::Registry& registry, std::string name, handlebars::Helper helper) {
  registry.register_helper(std::move(name), [helper = std::move(helper)](handlebars::HelperContext& h) -> Result {
    // The span is a named local so that it lasts until helper(h) has returned.
    const tracing::Span span(tracing::Level::Trace, "quendle::svg", "call", [&] {
      std::vector<tracing::Field> fields;
      fields.push_back(tracing::display("name", h.name()));
      if (!h.params().empty()) fields.push_back(tracing::Field{"params", params_debug_form(h)});
      if (!h.hash().empty()) fields.push_back(tracing::Field{"hash", handlebars::debug_form(h.hash())});
      return fields;
    });
    return helper(h);
  });
}

}  // namespace quendle::svg::helpers
