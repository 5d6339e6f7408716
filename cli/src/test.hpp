#pragma once
// `test`: runs the inputs of saved snapshots again and compares the outputs.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <cli_args/command.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "color_preference.hpp"
#include "quendle/shell/args.hpp"

namespace quendle::cli {

// How a `test` run that reached its totals came out.
enum class TestOutcome {
  Passed,
  // A file could not be tested or an input did not pass: the process ends with status 1.
  Failed,
};

struct Test {
  shell::ShellArgs shell;
  // In command-line order.
  std::vector<std::filesystem::path> svg_paths;
  bool verbose = false;
  bool precise = false;
  ColorPreference color = ColorPreference::Auto;

  static cli_args::Command definition();
  static std::expected<Test, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  // Tests each file in order and prints "Testing file" before it, "Error testing file" for a file that
  // could not be read or run (then goes on with the next), the per-input report, and the totals. Fails,
  // before any file, on an invalid QUENDLE_UPDATE, and at once when a line of its own cannot be written.
  std::expected<TestOutcome, error_chain::Error> run() &&;

  friend bool operator==(const Test&, const Test&) = default;
};

// "Test { shell: ShellArgs { ... }, svg_paths: [\"a.svg\"], verbose: false, precise: false, color: Auto }"
std::string debug_form(const Test& test);

}  // namespace quendle::cli
