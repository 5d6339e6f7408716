/*
 * Checks the colour rules against a table of made-up environments, then the explicit modes on a
 * descriptor that is no terminal. Only the last check depends on the real environment.
 */
#include "console/color_mode.hpp"

#include <map>

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(AutoColors, FirstRuleThatAppliesDecides) {
  struct Case {
    std::map<std::string, std::string> env;
    bool terminal;
    bool colors;
  };
  // Rows with two variables pin the order of the rules, such as NO_COLOR beating CLICOLOR_FORCE.
  // An empty value counts as unset for those two, but an empty CI still counts as set.
  for (const auto& c : {
           Case{{}, true, true},
           Case{{}, false, false},
           Case{{{"NO_COLOR", "1"}}, true, false},
           Case{{{"NO_COLOR", ""}}, true, true},
           Case{{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, false},
           Case{{{"CLICOLOR_FORCE", "1"}}, false, true},
           Case{{{"CLICOLOR_FORCE", ""}}, false, false},
           Case{{{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, true, true},
           Case{{{"CLICOLOR", "0"}}, true, false},
           Case{{{"CLICOLOR", "00"}}, true, true},
           Case{{{"CLICOLOR", "1"}}, false, false},
           Case{{{"TERM", "dumb"}}, true, false},
           Case{{{"TERM", "dumb"}, {"CI", ""}}, true, true},
           Case{{{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true, true},
           Case{{{"TERM", "dumb"}, {"CI", "true"}}, false, false},
           Case{{{"TERM", "dumb-ish"}}, true, true},
           Case{{{"TERM", "xterm-256color"}}, true, true},
       }) {
    std::string trace;
    for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
    SCOPED_TRACE(trace + (c.terminal ? "terminal" : "pipe"));
    // Keeps unset and empty apart, as the rules treat them differently.
    EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(auto_colors(env, c.terminal), c.colors);
  }
}

TEST(ColorsEnabled, ExplicitModesIgnoreTheDescriptor) {
  // Descriptor -1 is no terminal: only Auto looks at it.
  EXPECT_TRUE(colors_enabled(ColorMode::Ansi, -1));
  EXPECT_TRUE(colors_enabled(ColorMode::Always, -1));
  EXPECT_FALSE(colors_enabled(ColorMode::Never, -1));
  // A non-empty CLICOLOR_FORCE turns colours on even without a terminal, so the check holds only
  // when the variable is absent.
  if (std::getenv("CLICOLOR_FORCE") == nullptr) {
    EXPECT_FALSE(colors_enabled(ColorMode::Auto, -1));
  }
}

}  // namespace
}  // namespace console
