// The language-agnostic mustache suite, for the parts the language shares with it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "handlebars/registry.hpp"

namespace {

using handlebars::Json;

const std::string SUITE_DIR = QUENDLE_SOURCE_DIR "/../shared/conformance/mustache/";

// The cases where the language deliberately differs from mustache (the suite's README names them):
// a missing partial is an error, and a standalone partial indents every line it writes, data included.
const std::set<std::string> SKIPPED = {"partials/Failed Lookup", "partials/Standalone Indentation"};

void run_suite(const std::string& section) {
  std::ifstream in(SUITE_DIR + section + ".json");
  ASSERT_TRUE(in) << "cannot read the suite in " << SUITE_DIR;
  Json suite = Json::parse(in);
  int ran = 0;
  for (const Json& test : suite["tests"]) {
    std::string name = section + "/" + test["name"].get<std::string>();
    if (SKIPPED.contains(name)) continue;
    handlebars::Registry registry;
    // Mustache looks names up through the enclosing contexts.
    registry.set_compat_mode(true);
    if (test.contains("partials")) {
      for (const auto& [pname, text] : test["partials"].items()) {
        auto r = registry.register_partial(pname, text.get<std::string>());
        ASSERT_TRUE(r) << name << ": " << r.error().message();
      }
    }
    auto tpl = handlebars::Template::compile(test["template"].get<std::string>());
    ASSERT_TRUE(tpl) << name << ": " << tpl.error().message();
    auto out = registry.render_template_to_string(*tpl, test["data"]);
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_EQ(*out, test["expected"].get<std::string>()) << name << "\ntemplate: " << test["template"];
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
