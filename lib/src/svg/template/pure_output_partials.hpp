#pragma once

// Native renderings of the pure-SVG template's partials that walk every output line: the layout
// (`compute_layout`), the line numbers (`number_lines`) and the output layers
// (`output_backgrounds`, `output_wrap_marks`, `output_texts`). Each writes what the partial's body
// writes (see pure_output_partials.cpp).

#include <handlebars/registry.hpp>

namespace quendle::svg::detail {

/// Registers them for the pure-SVG template registered as "main" (with "_helpers").
void register_pure_output_partials(handlebars::Registry& registry);

}  // namespace quendle::svg::detail
