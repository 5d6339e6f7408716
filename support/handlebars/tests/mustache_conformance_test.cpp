// The language-agnostic mustache suite, for the parts the language shares with it.
#include <gtest/gtest.h>

#include <filesystem>
#include "handlebars/registry.hpp"
#include "mustache_suite.hpp"

namespace {

using handlebars::testing::MUSTACHE_SKIPPED;
using handlebars::testing::MUSTACHE_SUITE_DIR;

// Returns void because GTEST_SKIP and the ASSERT macros leave the function with a plain return.
// Each TEST body is this one call, so leaving here also ends the test.
void run_suite(const std::string& section) {
  // The suite lives beside the checkout, not in it: a clone on its own still passes everything else.
  if (!handlebars::testing::mustache_suite_present()) {
    GTEST_SKIP() << "the mustache conformance suite (" << section
                 << ") is not run: " << std::filesystem::path(MUSTACHE_SUITE_DIR).lexically_normal().string()
                 << " is not beside this checkout";
  }
  const auto suite = handlebars::testing::read_mustache_suite(section);
  ASSERT_TRUE(suite) << "cannot read the suite in " << MUSTACHE_SUITE_DIR;
  int ran = 0;
  for (const json::Value test : suite->find("tests")->items()) {
    const auto field = [&test](std::string_view key) { return test.find(key).value_or(json::Value()); };
    // The section prefix matches the form of the skip list's entries, such as "partials/Failed
    // Lookup".
    std::string name = section + "/" + std::string(field("name").as_string());
    if (MUSTACHE_SKIPPED.contains(name)) continue;
    // A new registry for each case, so a partial registered by one case cannot resolve in the
    // next.
    handlebars::Registry registry;
    // Mustache looks names up through the enclosing contexts.
    registry.set_compat_mode(true);
    for (const json::Member partial : field("partials").members()) {
      auto r = registry.register_partial(std::string(partial.key), partial.value.as_string());
      ASSERT_TRUE(r) << name << ": " << r.error().message();
    }
    auto tpl = handlebars::Template::compile(field("template").as_string());
    // A template that does not compile ends the whole section, while a wrong output below is
    // recorded and the loop goes on.
    ASSERT_TRUE(tpl) << name << ": " << tpl.error().message();
    auto out = registry.render_template_to_string(*tpl, field("data"));
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_EQ(*out, field("expected").as_string()) << name << "\ntemplate: " << field("template").as_string();
    ++ran;
  }
  // Without this, a section whose list is empty or wholly skipped would pass having compared
  // nothing.
  EXPECT_GT(ran, 0);
}

TEST(MustacheConformance, Comments) { run_suite("comments"); }
TEST(MustacheConformance, Interpolation) { run_suite("interpolation"); }
// The argument is the stem of the file to read, here inverted.json, so it need not match the
// test's name.
TEST(MustacheConformance, InvertedSections) { run_suite("inverted"); }
TEST(MustacheConformance, Partials) { run_suite("partials"); }
TEST(MustacheConformance, Sections) { run_suite("sections"); }

}  // namespace
