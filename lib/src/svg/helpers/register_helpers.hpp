#pragma once

// The program's own template helpers, on top of the engine's built-in ones.

#include <handlebars/registry.hpp>

namespace quendle::svg::helpers {

/// Registers, in this order: add, sub, mul, div, min, max, round, range, count_lines,
/// split_lines, tab_runs, repeat, trim, char_width, css_escape, typeof, scope, set, splat_vars, debug.
void register_helpers(handlebars::Registry& registry);

}  // namespace quendle::svg::helpers
