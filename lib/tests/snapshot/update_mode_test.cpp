/*
 * Checks how the update mode is chosen from QUENDLE_UPDATE and CI, mostly through a lookup built
 * from a map, so that the real environment has no influence. One last test sets the real variable
 * to cover the overload without arguments.
 */
#include "quendle/snapshot/update_mode.hpp"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quendle::test {
namespace {

// The lookup owns its copy of the map, and keeps a variable that is unset (nullopt) apart from one
// that is empty.
console::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  };
}

std::string error_for(std::string_view shown) {
  return "Cannot read update mode from env variable QUENDLE_UPDATE: `" + std::string(shown) +
         "` is not a valid value (use one of `never` or `always`)";
}

TEST(UpdateMode, ReadFromTheEnvironment) {
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<UpdateMode> mode;
    // The default lets rows that expect a mode leave the error out.
    std::string error = {};
  } cases[] = {
      {"nothing set", {}, UpdateMode::Always},
      {"CI set to anything", {{"CI", "true"}}, UpdateMode::Never},
      {"CI set to the empty value", {{"CI", ""}}, UpdateMode::Never},
      {"always wins over CI", {{"QUENDLE_UPDATE", "always"}, {"CI", "1"}}, UpdateMode::Always},
      {"never", {{"QUENDLE_UPDATE", "never"}}, UpdateMode::Never},
      {"case counts", {{"QUENDLE_UPDATE", "Always"}}, std::nullopt, error_for("Always")},
      {"nothing is trimmed", {{"QUENDLE_UPDATE", " never"}}, std::nullopt, error_for(" never")},
      {"the empty value is not unset", {{"QUENDLE_UPDATE", ""}, {"CI", ""}}, std::nullopt, error_for("")},
      {"bytes that are not UTF-8",
       {{"QUENDLE_UPDATE",
         "a\xff\xfe"
         "b"}},
       std::nullopt,
       error_for("a\xEF\xBF\xBD\xEF\xBF\xBD"
                 "b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mode = UpdateMode::from_env(env_of(c.env));
    // A row without a mode expects an error. Each byte that is not UTF-8 shows as one U+FFFD, so
    // two bad bytes give two.
    if (c.mode) {
      ASSERT_TRUE(mode) << mode.error().message();
      EXPECT_EQ(*mode, *c.mode);
    } else {
      ASSERT_FALSE(mode);
      EXPECT_EQ(mode.error().message(), c.error);
      EXPECT_EQ(mode.error().cause(), nullptr);
    }
  }
}

TEST(UpdateMode, ReadsTheProcessEnvironment) {
  ::setenv("QUENDLE_UPDATE", "bogus", 1);
  // The variable is removed again before the assertions, since a failing ASSERT returns at once
  // and would leave it set for later tests.
  auto mode = UpdateMode::from_env();
  ::unsetenv("QUENDLE_UPDATE");
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error().message(), error_for("bogus"));
}

}  // namespace
}  // namespace quendle::test
