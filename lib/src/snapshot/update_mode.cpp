/*
 * Picks the snapshot update mode from the environment: a set variable decides on its own, and `CI`
 * is consulted only when it is absent.
 */
#include "quendle/snapshot/update_mode.hpp"

#include <unicode/utf8.hpp>

namespace quendle::test {

std::expected<UpdateMode, error_chain::Error> UpdateMode::from_env(const console::EnvLookup& env) {
  if (const auto value = env(UPDATE_MODE_VARIABLE.data())) {
    // The comparison is exact, so `Always` is an error, not a fallback to the CI rule.
    if (*value == "always") return UpdateMode::Always;
    if (*value == "never") return UpdateMode::Never;
    return std::unexpected(
        error_chain::Error("Cannot read update mode from env variable " + std::string(UPDATE_MODE_VARIABLE) + ": `" +
                           unicode::to_lossy_utf8(*value) + "` is not a valid value (use one of `never` or `always`)"));
  }
  // Only presence counts: CI=false also gives Never.
  return env("CI") ? UpdateMode::Never : UpdateMode::Always;
}

std::string debug_form(UpdateMode mode) { return mode == UpdateMode::Always ? "Always" : "Never"; }

}  // namespace quendle::test
