#pragma once

// Native renderings of the embedded partials that run once per styled span: they write the same
// bytes as the partials' bodies, without walking them (see native_partials.cpp).

#include <handlebars/registry.hpp>

namespace quendle::svg {

/// Which embedded main template the registry holds as "main", if any.
enum class EmbeddedMain { None, Default, Pure };

/// Registers the native span partials for the registry's "_helpers" (`html_span`,
/// `svg_tspan_attrs`) and for the embedded main template: the default template's `output_line` and
/// `output_lines` (which reads the rendering's session, render_session.hpp), the pure-SVG
/// template's `svg_bg_tspan_attrs` and output partials (pure_output_partials.hpp).
void register_native_partials(handlebars::Registry& registry, EmbeddedMain main);

}  // namespace quendle::svg
