#pragma once
// An environment variable set or unset for a scope, for tests.

#include <optional>
#include <string>

namespace test_kit {

// Sets `name` to `value` (unsets it when there is none) for the life of the value, then gives the variable back
// the value it had, or unsets it again. The environment is the process's: use it from one thread only.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace test_kit
