#include <fmt/core.h>

#include <string>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto cli = quendle::cli::Cli::parse(words);
  // Help, version and usage errors: the parser's text and status.
  if (!cli) cli.error().exit();
  auto result = std::move(cli->cmd).run();
  if (!result) {
    fmt::print(stderr, "Error: {}\n", result.error().report());
    return 1;
  }
  return 0;
}
