#include "quendle/snapshot/update_mode.hpp"

#include <unicode/utf8.hpp>

namespace quendle::test {

namespace {

// The value for a message: every unit that is not a well-formed character becomes U+FFFD.
std::string lossy(std::string_view bytes) {
  std::string out;
  for (const unicode::CodePoint c : unicode::code_points(bytes, unicode::Utf8Policy::Lenient)) {
    if (c.well_formed) {
      out.append(bytes.substr(c.offset, c.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace

std::expected<UpdateMode, error_chain::Error> UpdateMode::from_env(const console::EnvLookup& env) {
  if (const auto value = env(UPDATE_MODE_VARIABLE.data())) {
    if (*value == "always") return UpdateMode::Always;
    if (*value == "never") return UpdateMode::Never;
    return std::unexpected(error_chain::Error("Cannot read update mode from env variable " +
                                              std::string(UPDATE_MODE_VARIABLE) + ": `" + lossy(*value) +
                                              "` is not a valid value (use one of `never` or `always`)"));
  }
  return env("CI") ? UpdateMode::Never : UpdateMode::Always;
}

std::string debug_form(UpdateMode mode) { return mode == UpdateMode::Always ? "Always" : "Never"; }

}  // namespace quendle::test
