#pragma once
// What parsing ends with when it yields no matches: help or version to show, or a usage error.

#include <string>
#include <system_error>

namespace cli_args {

class Error {
 public:
  enum class Kind {
    // Help or version text: printed to standard output, status 0.
    DisplayHelp,
    DisplayVersion,
    // The help shown because the command was called without arguments: standard error, status 2.
    DisplayHelpOnEmpty,
    // Usage errors: "error: " and the message, the usage line, standard error, status 2.
    UnknownArgument,
    InvalidSubcommand,
    MissingSubcommand,
    InvalidValue,
    InvalidUtf8,
    MissingValue,
    UnexpectedValue,
    UsedTwice,
    ArgumentConflict,
    MissingRequiredArgument,
  };

  // `text` is the whole text for the three display kinds, else the message after "error: ". `usage` is
  // the usage line ("Usage: ...") of the command at fault; may be empty.
  Error(Kind kind, std::string text, std::string usage = {});

  Kind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return text_; }
  // 0 for help and version, 2 for everything else.
  int exit_code() const noexcept;
  bool use_stderr() const noexcept;
  // What is printed, newline included: "error: MESSAGE\n\nUsage: ...\n\nFor more information, try
  // '--help'.\n" for a usage error.
  std::string render() const;
  // Writes `render()` whole to its stream (standard output for help and version, else standard error),
  // repeating interrupted writes; the error of the write that failed, if one did.
  std::error_code print() const;
  // Prints and ends the process with `exit_code()`; help or version that cannot be written ends it with
  // status 1 instead, after "error: failed printing to stdout: " and the reason on standard error.
  [[noreturn]] void exit() const;

 private:
  Kind kind_;
  std::string text_;
  std::string usage_;
};

}  // namespace cli_args
