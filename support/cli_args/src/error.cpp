/*
 * Carries the outcome of a failed or help-style parse to the terminal: the kind alone decides the
 * exit code, the code decides the stream, and rendering adds the error prefix and usage where they
 * apply.
 */
#include "cli_args/error.hpp"

#include <unistd.h>

#include <cstdlib>

namespace cli_args {

Error::Error(Kind kind, std::string text, std::string usage)
    : kind_(kind), text_(std::move(text)), usage_(std::move(usage)) {}

// DisplayHelpOnEmpty yields 2, so its help text goes to standard error.
int Error::exit_code() const noexcept { return kind_ == Kind::DisplayHelp || kind_ == Kind::DisplayVersion ? 0 : 2; }

bool Error::use_stderr() const noexcept { return exit_code() != 0; }

std::string Error::render() const {
  switch (kind_) {
    case Kind::DisplayHelp:
    case Kind::DisplayVersion:
    case Kind::DisplayHelpOnEmpty: return text_;
    default: break;
  }
  std::string out = "error: " + text_ + "\n";
  if (!usage_.empty()) out += "\n" + usage_ + "\n\nFor more information, try '--help'.\n";
  return out;
}

void Error::exit() const {
  const std::string text = render();
  const int fd = use_stderr() ? STDERR_FILENO : STDOUT_FILENO;
  std::string_view rest = text;
  // write may accept only part of the text, so the rest is offered again; a failed write still
  // ends in the same exit code.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::exit(exit_code());
}

}  // namespace cli_args
