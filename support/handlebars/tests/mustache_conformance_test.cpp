// The language-agnostic mustache suite, for the parts the language shares with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <json/parse.hpp>

#include "handlebars/registry.hpp"

namespace {

const std::string SUITE_DIR = QUENDLE_SOURCE_DIR "/../shared/conformance/mustache/";

// The cases where the language deliberately differs from mustache (the suite's README names them):
// a missing partial is an error, and a standalone partial indents every line it writes, data included.
const std::set<std::string> SKIPPED = {"partials/Failed Lookup", "partials/Standalone Indentation"};

void run_suite(const std::string& section) {
  // The suite lives beside the checkout, not in it: a clone on its own still passes everything else.
  if (!std::filesystem::is_directory(SUITE_DIR)) {
    GTEST_SKIP() << "the mustache conformance suite (" << section
                 << ") is not run: " << std::filesystem::path(SUITE_DIR).lexically_normal().string()
                 << " is not beside this checkout";
  }
  std::ifstream in(SUITE_DIR + section + ".json");
  ASSERT_TRUE(in) << "cannot read the suite in " << SUITE_DIR;
  std::stringstream text;
  text << in.rdbuf();
  const auto suite = json::parse(text.str());
  ASSERT_TRUE(suite) << suite.error().message();
  int ran = 0;
  for (const json::Value test : suite->find("tests")->items()) {
    const auto field = [&test](std::string_view key) { return test.find(key).value_or(json::Value()); };
    std::string name = section + "/" + std::string(field("name").as_string());
    if (SKIPPED.contains(name)) continue;
    handlebars::Registry registry;
    // Mustache looks names up through the enclosing contexts.
    registry.set_compat_mode(true);
    for (const json::Member partial : field("partials").members()) {
      auto r = registry.register_partial(std::string(partial.key), partial.value.as_string());
      ASSERT_TRUE(r) << name << ": " << r.error().message();
    }
    auto tpl = handlebars::Template::compile(field("template").as_string());
    ASSERT_TRUE(tpl) << name << ": " << tpl.error().message();
    auto out = registry.render_template_to_string(*tpl, field("data"));
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_EQ(*out, field("expected").as_string()) << name << "\ntemplate: " << field("template").as_string();
    ++ran;
  }
  EXPECT_GT(ran, 0);
}

TEST(MustacheConformance, Comments) { run_suite("comments"); }
TEST(MustacheConformance, Interpolation) { run_suite("interpolation"); }
TEST(MustacheConformance, InvertedSections) { run_suite("inverted"); }
TEST(MustacheConformance, Partials) { run_suite("partials"); }
TEST(MustacheConformance, Sections) { run_suite("sections"); }

}  // namespace
