#pragma once

// The Handlebars texts built into the library (lib/templates, CR LF line breaks), embedded at
// build time.

#include <string_view>

namespace quendle::svg::embedded {

/// The partial "_helpers": the inline partials both embedded main templates share.
std::string_view helpers_partial();
/// The main template of the default image (HTML inside SVG).
std::string_view default_template();
/// The main template of the pure-SVG image.
std::string_view pure_template();

}  // namespace quendle::svg::embedded
