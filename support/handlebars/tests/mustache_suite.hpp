#pragma once
// The language-agnostic mustache suite, which lives beside the checkout (not in it).

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <json/parse.hpp>

namespace handlebars::testing {

inline const std::string MUSTACHE_SUITE_DIR = QUENDLE_SOURCE_DIR "/../shared/conformance/mustache/";

// The sections of the suite.
inline const char* const MUSTACHE_SECTIONS[] = {"comments", "interpolation", "inverted", "partials", "sections"};

// The cases where the language deliberately differs from mustache (the suite's README names them):
// a missing partial is an error, and a standalone partial indents every line it writes, data included.
inline const std::set<std::string> MUSTACHE_SKIPPED = {"partials/Failed Lookup", "partials/Standalone Indentation"};

inline bool mustache_suite_present() { return std::filesystem::is_directory(MUSTACHE_SUITE_DIR); }

// One section of the suite as JSON; nothing when it cannot be read or is not JSON.
inline std::optional<json::Value> read_mustache_suite(const std::string& section) {
  std::ifstream in(MUSTACHE_SUITE_DIR + section + ".json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto suite = json::parse(text.str());
  if (!suite) return std::nullopt;
  return *suite;
}

}  // namespace handlebars::testing
