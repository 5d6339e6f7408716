#include <fmt/core.h>

#include <string_view>

#include "quendle/version.hpp"

int main(int argc, char** argv) {
  // Full argument handling arrives with the command line; for now only the version is known.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quendle-cli {}\n", quendle::version());
    return 0;
  }
  fmt::print(stderr, "quendle-cli {}\nUsage: quendle-cli --version\n", quendle::version());
  return 2;
}
