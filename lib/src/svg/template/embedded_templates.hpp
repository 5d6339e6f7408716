#pragma once

// The Handlebars texts built into the library (lib/templates, CR LF line breaks), embedded at
// build time, each also in its compiled form (handlebars::Template::serialize), which the program
// loads instead of compiling the text. The texts stay for the tests, which compile them.

#include <string_view>

namespace quendle::svg::embedded {

/// The partial "_helpers": the inline partials both embedded main templates share.
std::string_view helpers_partial();
/// The main template of the default image (HTML inside SVG).
std::string_view default_template();
/// The main template of the pure-SVG image.
std::string_view pure_template();

/// The same three, compiled.
std::string_view compiled_helpers_partial();
std::string_view compiled_default_template();
std::string_view compiled_pure_template();

}  // namespace quendle::svg::embedded
