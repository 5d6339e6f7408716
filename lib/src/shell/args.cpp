#include "quendle/shell/args.hpp"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>
#include <integer/parse.hpp>
#include <tracing/tracing.hpp>

#include "quendle/shell/capture.hpp"
#include "shell/shell_kind.hpp"

namespace quendle::shell {

namespace {

// What the two conversions share: the status query of the shell kind, the init commands and the
// time-outs; the echoing flag is for the pipe road alone.
ShellSettings shared_settings(ShellArgs& args, ShellKind kind) {
  ShellSettings settings;
  settings.status_check = status_check_for(kind);
  settings.init_commands = std::move(args.init);
  settings.io_timeout = args.io_timeout;
  settings.init_timeout = args.init_timeout;
  return settings;
}

// Whether a locale's name says UTF-8 for its character set ("C.UTF-8", "en_US.utf8").
bool names_utf8(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string charset;
  for (char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
    if (c != '-') charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return charset == "utf8";
}

// The default shell in a terminal writes UTF-8: when the environment names no UTF-8 locale for the
// character type, C.UTF-8 does, also over an LC_ALL of C or POSIX (any other LC_ALL is the user's).
void use_utf8_character_type(pty::PtyCommand& command) {
  const auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  const std::string_view all = variable("LC_ALL");
  std::string_view in_effect = all;
  for (const char* name : {"LC_CTYPE", "LANG"}) {
    if (in_effect.empty()) in_effect = variable(name);
  }
  if (names_utf8(in_effect)) return;
  if (all.empty()) {
    command.env("LC_CTYPE", "C.UTF-8");
  } else if (all == "C" || all == "POSIX") {
    command.env("LC_ALL", "C.UTF-8");
  }
}

}  // namespace

std::expected<PtySize, error_chain::Error> PtySize::from_str(std::string_view text) {
  std::size_t x = text.find('x');
  if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos) {
    return std::unexpected(error_chain::Error("Invalid PTY config, expected a `{rows}x{cols}` string"));
  }
  const auto rows = integer::parse<std::uint16_t>(text.substr(0, x));
  if (!rows) {
    return std::unexpected(
        error_chain::Error("Cannot parse row count in PTY config", error_chain::Error(rows.error().message())));
  }
  const auto cols = integer::parse<std::uint16_t>(text.substr(x + 1));
  if (!cols) {
    return std::unexpected(
        error_chain::Error("Cannot parse column count in PTY config", error_chain::Error(cols.error().message())));
  }
  return PtySize{*rows, *cols};
}

std::string debug_form(const PtySize& size) {
  return fmt::format("PtySize {{ rows: {}, cols: {} }}", size.rows, size.cols);
}

std::string debug_form(const ShellArgs& args) {
  using debug_text::debug_string;
  return fmt::format(
      "ShellArgs {{ pty: {}, shell: {}, echoing: {}, shell_args: {}, init: {}, io_timeout: {}, init_timeout: {} }}",
      debug_string(args.pty), debug_string(args.shell), args.echoing, debug_string(args.shell_args),
      debug_string(args.init), debug_string(args.io_timeout), debug_string(args.init_timeout));
}

ShellOptions<traits::ProcessCommand> ShellArgs::into_std_options() && {
  const ShellKind kind = shell_kind(shell);
  traits::ProcessCommand command(shell.value_or(std::string(DEFAULT_SHELL)));
  // `--args` only ever go to a shell that was named.
  if (shell) {
    for (auto& value : shell_args) command.arg(std::move(value));
  }
  ShellOptions<traits::ProcessCommand> options(std::move(command), shared_settings(*this, kind));
  // PowerShell counts as echoing even without the flag, so the capture reads one line back for
  // each line it sends.
  options.echoing = echoing || kind == ShellKind::PowerShell;
  return options;
}

ShellOptions<pty::PtyCommand> ShellArgs::into_pty_options() && {
  const ShellKind kind = shell_kind(shell);
  pty::PtyCommand command;
  if (shell) {
    command = pty::PtyCommand(*shell);
    for (auto& value : shell_args) command.arg(std::move(value));
  } else {
    use_utf8_character_type(command);
  }
  if (pty && *pty) command.with_size((*pty)->rows, (*pty)->cols);
  ShellSettings settings = shared_settings(*this, kind);
  // sh and bash, named or the default, are started without prompts and known to be ready by a mark.
  settings.ready_check = ReadyCheck::for_shell(shell.value_or(std::string(DEFAULT_SHELL)));
  return ShellOptions<pty::PtyCommand>(std::move(command), std::move(settings));
}

std::expected<Transcript, IoError> ShellArgs::transcript_from_inputs(std::vector<std::string> inputs, bool hidden) && {
  std::vector<UserInput> user_inputs;
  user_inputs.reserve(inputs.size());
  // The one hidden flag and the same prompt apply to all inputs, whose order is kept.
  for (auto& text : inputs) user_inputs.emplace_back(std::move(text), std::string(SHELL_PROMPT), hidden);
  if (pty) {
    auto options = std::move(*this).into_pty_options();
    return Transcript::from_inputs(options, std::move(user_inputs));
  }
  auto options = std::move(*this).into_std_options();
  return Transcript::from_inputs(options, std::move(user_inputs));
}

}  // namespace quendle::shell
