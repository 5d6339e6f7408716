/*
 * Declares the shell options on a command and later turns its matches into a shell::ShellArgs. The
 * two halves are joined only by the id strings and the value types: each parser given in
 * augment_shell_args decides which type shell_args_from_arg_matches has to ask for. Options with a
 * default and the flag are read as required, while the others may be absent.
 */
#include "shell_args.hpp"

#include <string>

#include "reading.hpp"

namespace quendle::cli {

namespace {

using cli_args::Arg;
using cli_args::Arity;

// Stores a shell::PtySize in the matches, so the value must be read back as exactly that type.
cli_args::ValueParser pty_size_value() {
  return cli_args::typed_value<shell::PtySize>(
      [](std::string_view text) -> std::expected<shell::PtySize, cli_args::ValueError> {
        // Checked first, so that bad bytes get their own error and the size parser sees only valid
        // text.
        if (!cli_args::is_utf8(text)) return std::unexpected(cli_args::ValueError::invalid_utf8());
        auto size = shell::PtySize::from_str(text);
        if (size) return *size;
        // The message with its causes, so that the number's own error shows too.
        std::string message;
        // Joins the chain from the outermost message to the innermost: "a" caused by "b" becomes
        // "a: b".
        for (const auto& e : size.error().chain()) message += (message.empty() ? "" : ": ") + e.message();
        return std::unexpected(cli_args::ValueError::invalid(std::move(message)));
      });
}

}  // namespace

void augment_shell_args(cli_args::Command& command) {
  // Renaming an id here also means renaming it in shell_args_from_arg_matches. The compiler does
  // not check the match: a stale id for a required value turns into a missing-argument error at
  // run time.
  command
      .arg(Arg{.id = "pty",
               .long_name = "pty",
               .value_name = "PTY",
               .arity = Arity::ZeroOrOne,
               .parser = pty_size_value(),
               .help = "Execute shell in a pseudo-terminal (PTY), rather than connecting to it via pipes. PTY size "
                       "can be specified by providing row and column count in a string like 19x80"})
      .arg(Arg{.id = "shell",
               .long_name = "shell",
               .short_name = 's',
               .value_name = "SHELL",
               .parser = cli_args::os_string_value(),
               .help = "Shell command without args (they are supplied separately). If omitted, will be set to the "
                       "default OS shell (`sh` for *NIX, `cmd` for Windows)"})
      .arg(Arg{.id = "echoing",
               .long_name = "echoing",
               .arity = Arity::Flag,
               .help = "Sets the shell as echoing (i.e., one that echoes all inputs to the output)"})
      .arg(Arg{.id = "args",
               .long_name = "args",
               .short_name = 'a',
               .value_name = "args",
               .arity = Arity::Repeated,
               .parser = cli_args::os_string_value(),
               .help = "Arguments to supply to the shell command"})
      .arg(Arg{.id = "init",
               .long_name = "init",
               .value_name = "INIT",
               .arity = Arity::Repeated,
               .parser = cli_args::text_value(),
               .help = "Init commands to run in the shell before any inputs"})
      .arg(Arg{.id = "io-timeout",
               .long_name = "io-timeout",
               .short_name = 'T',
               .value_name = "io-timeout",
               .default_text = "500ms",
               .parser = cli_args::duration_value(),
               .help = "Timeout for I/O operations in milliseconds"})
      .arg(Arg{.id = "init-timeout",
               .long_name = "init-timeout",
               .short_name = 'I',
               .value_name = "init-timeout",
               .default_text = "0ms",
               .parser = cli_args::duration_value(),
               .help = "Additional timeout waiting for the first output line after inputting a new command in "
                       "milliseconds"});
}

std::expected<shell::ShellArgs, cli_args::Error> shell_args_from_arg_matches(const cli_args::ArgMatches& matches) {
  shell::ShellArgs args;
  if (matches.contains("pty")) {
    args.pty.emplace();  // given: present, with a size or without
    // Three cases: without `--pty` the field is left alone, a bare `--pty` keeps the size just
    // default-constructed, and `--pty 19x80` replaces it with the parsed one.
    if (const auto* size = matches.get_one<shell::PtySize>("pty")) *args.pty = *size;
  }
  // Without `--shell` the record keeps its own initial value.
  if (const auto* shell = matches.get_one<std::string>("shell")) args.shell = *shell;
  if (auto e = read_required(matches, "echoing", args.echoing)) return std::unexpected(std::move(*e));
  // Repeated options that were never given have no values to return, which counts as an empty list
  // and not as an error.
  args.shell_args = matches.get_many<std::string>("args").value_or(std::vector<std::string>{});
  args.init = matches.get_many<std::string>("init").value_or(std::vector<std::string>{});
  // Time-outs beyond some 292 years are as good as forever.
  cli_args::Duration timeout;
  // `timeout` serves both options in turn. Each read either overwrites it or leaves the function,
  // so the first value cannot end up in the second field.
  if (auto e = read_required(matches, "io-timeout", timeout)) return std::unexpected(std::move(*e));
  // The default "500ms" becomes 500,000,000 nanoseconds.
  args.io_timeout = timeout.saturating_nanoseconds();
  if (auto e = read_required(matches, "init-timeout", timeout)) return std::unexpected(std::move(*e));
  args.init_timeout = timeout.saturating_nanoseconds();
  return args;
}

}  // namespace quendle::cli
