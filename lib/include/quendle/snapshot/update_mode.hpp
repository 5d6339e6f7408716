#pragma once
// Whether snapshots may be rewritten, as the environment says. The mode is carried by the test
// configuration only: nothing in the program writes snapshot files.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <console/color_mode.hpp>
#include <error_chain/error.hpp>

namespace quendle::test {

class UpdateMode {
 public:
  enum Value : std::uint8_t { Never = 0, Always = 1 };

  constexpr UpdateMode(Value value) noexcept : value_(value) {}  // NOLINT: implicit, as an enumerator
  constexpr Value value() const noexcept { return value_; }

  // From QUENDLE_UPDATE when it is set: exactly "never" or "always" (any other value, the empty one
  // included, is the error "Cannot read update mode from env variable QUENDLE_UPDATE: `VALUE` is not a
  // valid value (use one of `never` or `always`)", the value made valid UTF-8). Unset: Never when CI is
  // set to anything, else Always.
  static std::expected<UpdateMode, error_chain::Error> from_env(const console::EnvLookup& env);
  static std::expected<UpdateMode, error_chain::Error> from_env() { return from_env(console::process_env()); }

  friend constexpr bool operator==(UpdateMode, UpdateMode) = default;

 private:
  Value value_;
};

inline constexpr std::string_view UPDATE_MODE_VARIABLE = "QUENDLE_UPDATE";

// "Never", "Always"
std::string debug_form(UpdateMode mode);

}  // namespace quendle::test
