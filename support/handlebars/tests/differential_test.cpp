// Our output compared byte for byte with the reference JavaScript engine's, run with node, over a
// corpus of templates and data. Cases where the two deliberately differ are tested elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <json/parse.hpp>
#include <json/writer.hpp>

#include "differential_corpus.hpp"
#include "handlebars/registry.hpp"

namespace {

using handlebars::testing::Case;
using handlebars::testing::CORPUS;

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string,
// which the caller then sees as a JSON parse error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Differential, CorpusMatchesTheReferenceEngine) {
  const std::string ref = QUENDLE_SOURCE_DIR "/support/handlebars/reference";
  ASSERT_TRUE(std::ifstream(ref + "/node_modules/handlebars/package.json"))
      << "the reference engine is not installed; run scripts/setup";
  // Kept in corpus order, so data[i], CORPUS[i] and the i-th result belong together.
  std::vector<json::Value> data;
  std::string cases;
  {
    // The writer appends to `cases` and lives only in this scope, so it is gone before the text is
    // saved.
    json::Writer w(cases);
    w.begin_array();
    for (const Case& c : CORPUS) {
      auto d = json::parse(c.data);
      ASSERT_TRUE(d) << c.name << ": " << d.error().message();
      data.push_back(*d);
      // The data is written in our key order, so both engines iterate objects alike.
      w.begin_object().key("template").string(c.tpl).key("data").value(*d).key("partials").begin_object();
      for (const auto& [k, v] : c.partials) w.key(k).string(v);
      w.end_object().end_object();
    }
    w.end_array();
  }
  const std::string in_path = QUENDLE_BINARY_DIR "/handlebars_differential_cases.json";
  const std::string out_path = QUENDLE_BINARY_DIR "/handlebars_differential_results.json";
  std::ofstream(in_path, std::ios::binary) << cases;
  std::string cmd = "node '" + ref + "/render.js' '" + in_path + "' '" + out_path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const auto results = json::parse(slurp(out_path));
  ASSERT_TRUE(results) << results.error().message();
  // The loop below indexes the results by corpus position, so a short or long answer has to stop
  // the test here.
  ASSERT_EQ(results->size(), std::size(CORPUS));

  for (std::size_t i = 0; i < std::size(CORPUS); ++i) {
    const Case& c = CORPUS[i];
    const json::Value expected = (*results)[i];
    // A key that the result lacks reads as a default Value instead of failing on an empty
    // optional.
    const auto field = [&expected](std::string_view key) { return expected.find(key).value_or(json::Value()); };
    // A new registry for each case keeps the partials of one case from being found by the next.
    handlebars::Registry registry;
    for (const auto& [k, v] : c.partials) ASSERT_TRUE(registry.register_partial(k, v)) << c.name;
    std::string ours;
    bool ok = false;
    std::string error;
    // Compile and render failures both end up in `error` with `ok` false. The two engines must
    // agree on whether a case fails; the wording of the errors is printed but not compared.
    if (auto tpl = handlebars::Template::compile(c.tpl)) {
      auto out = registry.render_template_to_string(*tpl, data[i]);
      ok = out.has_value();
      if (ok)
        ours = *out;
      else
        error = out.error().message();
    } else {
      error = tpl.error().message();
    }
    if (field("ok") == json::Value(true)) {
      EXPECT_TRUE(ok) << c.name << ": we fail with: " << error;
      if (ok) {
        EXPECT_EQ(ours, field("output").as_string()) << c.name << "\ntemplate: " << c.tpl;
      }
    } else {
      EXPECT_FALSE(ok) << c.name << ": the reference fails (" << field("error").as_string() << ") but we render "
                       << json::to_json_text(json::Value(ours));
    }
  }
}

}  // namespace
