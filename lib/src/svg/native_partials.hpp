#pragma once

// Native renderings of the embedded partials that run once per styled span: they write the same
// bytes as the partials' bodies, without walking them (see native_partials.cpp).

#include <handlebars/registry.hpp>

namespace quendle::svg {

/// Registers the native span partials for the registry's "_helpers" (`html_span`,
/// `svg_tspan_attrs`) and, with `pure_main`, for the pure-SVG template registered as "main"
/// (`svg_bg_tspan_attrs`).
void register_native_partials(handlebars::Registry& registry, bool pure_main);

}  // namespace quendle::svg
