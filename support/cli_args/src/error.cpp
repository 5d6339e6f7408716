#include "cli_args/error.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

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

namespace {

// Writes all of `text`, repeating short and interrupted writes: 0, or the error number of the failed write.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::error_code Error::print() const {
  if (const int e = write_all(use_stderr() ? STDERR_FILENO : STDOUT_FILENO, render())) {
    return {e, std::generic_category()};
  }
  return {};
}

void Error::exit() const {
  const std::error_code failed = print();
  if (failed && !use_stderr()) {
    // Help or version that never reached standard output is no success; standard error may still be read.
    write_all(STDERR_FILENO, "error: failed printing to stdout: " + failed.message() + " (os error " +
                                 std::to_string(failed.value()) + ")\n");
    std::exit(1);
  }
  std::exit(exit_code());
}

}  // namespace cli_args
