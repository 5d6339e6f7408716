// Image cases that fail today; not in the build list until they are mended.
#include <gtest/gtest.h>

#include <string>

#include "../fixture.hpp"
#include "quendle/svg/template.hpp"
#include "support.hpp"

namespace {

using quendle::svg::Template;
using quendle::svg::TemplateOptions;

// The user's style sheet is CSS, and CSS may hold "&" (nesting) or "<" (in strings): the image must
// stay well-formed XML all the same (references are decoded back before the CSS is read).
TEST(UserStyles, KeepBothImagesWellFormed) {
  const quendle::Transcript t = svg_test::transcript({template_test::step("ls", "a")});
  for (const char* css : {".output { & span { color: red; } }", ".x::before { content: \"<\"; }", "a\x07"}) {
    SCOPED_TRACE(css);
    TemplateOptions options;
    options.additional_styles = css;
    TemplateOptions pure_options;
    pure_options.additional_styles = css;
    // render() checks every image with xmllint.
    EXPECT_FALSE(template_test::render(Template(std::move(options)), t).starts_with("error: "));
    EXPECT_FALSE(template_test::render(Template::pure(std::move(pure_options)), t).starts_with("error: "));
  }
}

// An empty input is shown as one line (its prompt), so it is measured as one: today the content
// height leaves it out and the default image cuts off the last line of the console, while the
// pure-SVG image draws no prompt and a background 4 pixels high.
TEST(EmptyInput, TakesOneLine) {
  const quendle::Transcript t = svg_test::transcript({template_test::step("", "one\ntwo\nthree")});
  const std::string svg = template_test::render(Template(TemplateOptions{}), t);
  // 4 lines, one margin, one input's padding.
  EXPECT_EQ(template_test::find(svg, R"re(<foreignObject width="720" height="([^"]*)")re"), "77.2");
  const std::string pure = template_test::render(Template::pure(TemplateOptions{}), t);
  EXPECT_EQ(template_test::find(pure, R"re(<g class="input-bg"><rect x="0" y="0" width="100%" height="([^"]*)")re"), "20.8");
  EXPECT_NE(pure.find(R"re(<text class="prompt" textLength="8">$</text>)re"), std::string::npos);
}

}  // namespace
