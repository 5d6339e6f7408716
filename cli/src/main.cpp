#include <fmt/core.h>

#include <new>
#include <string>
#include <vector>

#include "cli.hpp"
#include "destination.hpp"
#include "logging.hpp"
#include "quendle/shell/signals.hpp"

namespace {

// A subscriber installed before ours: a fault of the program itself.
constexpr int LOGGING_FAILURE_STATUS = 70;

// Running out of memory anywhere in a command ends it as any other error does.
std::expected<int, error_chain::Error> run(quendle::cli::Command command) {
  try {
    return std::move(command).run();
  } catch (const std::bad_alloc&) {
    return std::unexpected(error_chain::Error("out of memory"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  quendle::set_up_process_signals();
  // Nothing an input starts outlives the program, also when a signal ends it; nor does a half-written
  // image.
  quendle::own_child_processes(quendle::cli::remove_unfinished_output);
  if (auto logging = quendle::cli::install_logging(); !logging) {
    fmt::print(stderr, "{}\n", logging.error().message());
    return LOGGING_FAILURE_STATUS;
  }
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto cli = quendle::cli::Cli::parse(words);
  // Help, version and usage errors: the parser's text and status.
  if (!cli) cli.error().exit();
  auto result = run(std::move(cli->cmd));
  if (!result) {
    fmt::print(stderr, "Error: {}\n", result.error().report());
    return 1;
  }
  return *result;
}
