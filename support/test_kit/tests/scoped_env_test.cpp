/*
 * Drives the scope guard over a variable that starts unset, empty or filled, checking the process
 * environment inside the scope and after it. An optional carries the value throughout, so unset
 * and empty stay distinct.
 */
#include "test_kit/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Copies the value, since a later setenv or unsetenv may invalidate the pointer from getenv.
std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(ScopedEnv, SetsForTheScopeAndRestoresWhatWasThere) {
  constexpr const char* NAME = "TEST_KIT_SCOPED";
  struct Case {
    std::optional<std::string> before;
    std::optional<std::string> during;
  };
  // Empty counts as a value: a variable that was "" must return to "", not become unset.
  for (const Case& c : {Case{std::nullopt, "new"}, Case{"old", "new"}, Case{"old", std::nullopt},
                        Case{std::nullopt, std::nullopt}, Case{"", "x"}, Case{"old", ""}}) {
    SCOPED_TRACE(c.before.value_or("(unset)") + " -> " + c.during.value_or("(unset)"));
    put(NAME, c.before);
    {
      test_kit::ScopedEnv scoped(NAME, c.during);
      EXPECT_EQ(get(NAME), c.during);
      // Changes made inside the scope are undone too.
      ::setenv(NAME, "changed inside", 1);
    }
    EXPECT_EQ(get(NAME), c.before);
  }
  ::unsetenv(NAME);
}

TEST(ScopedEnv, NestedScopesUnwindInTurn) {
  constexpr const char* NAME = "TEST_KIT_NESTED";
  ::unsetenv(NAME);
  {
    test_kit::ScopedEnv outer(NAME, "outer");
    {
      // Its saved value is "outer", which must return before the outer guard unsets the variable.
      test_kit::ScopedEnv inner(NAME, std::nullopt);
      EXPECT_EQ(get(NAME), std::nullopt);
    }
    EXPECT_EQ(get(NAME), "outer");
  }
  EXPECT_EQ(get(NAME), std::nullopt);
}

}  // namespace
