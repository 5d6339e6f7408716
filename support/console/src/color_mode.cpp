/*
 * Decides whether a stream gets colours, from an explicit mode or from environment variables and
 * the kind of descriptor; the lookup is a parameter, so the rules can run without the real
 * environment.
 */
#include "console/color_mode.hpp"

#include <unistd.h>

#include <cstdlib>

namespace console {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

bool auto_colors(const EnvLookup& env, bool is_terminal) {
  const auto non_empty = [&env](const char* name) {
    auto value = env(name);
    return value && !value->empty();
  };
  if (non_empty("NO_COLOR")) return false;
  if (non_empty("CLICOLOR_FORCE")) return true;
  const auto clicolor = env("CLICOLOR");
  if (clicolor && *clicolor == "0") return false;
  if (!is_terminal) return false;
  const auto term = env("TERM");
  // Being set is enough here, even to an empty value, unlike the first two rules.
  if (term && *term == "dumb") return clicolor.has_value() || env("CI").has_value();
  return true;
}

bool colors_enabled(ColorMode mode, int fd) {
  switch (mode) {
    case ColorMode::Ansi:
    case ColorMode::Always: return true;
    case ColorMode::Never: return false;
    // `isatty` returns 0 on errors too, so an invalid descriptor counts as no terminal.
    case ColorMode::Auto: return auto_colors(process_env(), ::isatty(fd) == 1);
  }
  return false;
}

}  // namespace console
