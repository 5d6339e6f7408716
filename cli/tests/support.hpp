#pragma once
// Parsing command lines the way the program does, for the tests.

#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"

namespace quendle::cli::testing {

// The parsed command, or the parser's rendered text and status.
struct Parsed {
  std::optional<Command> command;
  std::string text;
  int status = 0;
};

inline Parsed parse_words(const std::vector<std::string>& words) {
  auto cli = Cli::parse(words);
  if (!cli) return {std::nullopt, cli.error().render(), cli.error().exit_code()};
  return {std::move(cli->cmd), {}, 0};
}

// The usage error's first line without "error: ", or the command's debug form.
inline std::string outcome(const std::vector<std::string>& words) {
  Parsed p = parse_words(words);
  if (p.command) return debug_form(*p.command);
  const std::size_t end = p.text.find("\n\nUsage:");
  return p.text.substr(p.text.starts_with("error: ") ? 7 : 0, end == std::string::npos ? std::string::npos : end - 7);
}

}  // namespace quendle::cli::testing
