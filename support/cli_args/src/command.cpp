#include "cli_args/command.hpp"

#include <cstdlib>

namespace cli_args {

EnvFallback EnvFallback::read(std::string name) {
  EnvFallback fallback{std::move(name), std::nullopt};
  const char* value = std::getenv(fallback.name.c_str());
  // A variable set to the empty text is set: its value is parsed like any other.
  if (value != nullptr) fallback.value = value;
  return fallback;
}

const Arg* Command::find_arg(std::string_view id) const {
  for (const Arg& a : args) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

const Command* Command::find_subcommand(std::string_view name) const {
  for (const Command& c : subcommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace cli_args
