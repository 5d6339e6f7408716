#pragma once

// Native renderings of the pure-SVG template's output partials (`output_backgrounds`,
// `output_wrap_marks`, `output_texts`): each walks an interaction's output lines and writes what
// the partial's body writes (see pure_output_partials.cpp).

#include <handlebars/registry.hpp>

namespace quendle::svg::detail {

/// Registers them for the pure-SVG template registered as "main" (with "_helpers").
void register_pure_output_partials(handlebars::Registry& registry);

}  // namespace quendle::svg::detail
