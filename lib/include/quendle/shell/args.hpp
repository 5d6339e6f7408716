#pragma once
// The command line's shell arguments, and their conversion into shell options.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <error_chain/error.hpp>

#include "quendle/duration.hpp"
#include "quendle/io_error.hpp"
#include "quendle/shell/pty_backend.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/shell/pipe_backend.hpp"
#include "quendle/transcript.hpp"

namespace quendle::shell {

// The terminal size given to `--pty` as ROWSxCOLS.
struct PtySize {
  std::uint16_t rows = 0;
  std::uint16_t cols = 0;

  // "24x100" -> rows 24, cols 100. Each part is an unsigned 16-bit decimal number with an optional '+';
  // 0 is accepted. Fails with "Invalid PTY config, expected a `{rows}x{cols}` string" unless there are
  // exactly two parts around a lower-case 'x', else with "Cannot parse row count in PTY config" or
  // "Cannot parse column count in PTY config" over the number's error.
  static std::expected<PtySize, error_chain::Error> from_str(std::string_view text);

  friend bool operator==(const PtySize&, const PtySize&) = default;
};

// `PtySize { rows: 19, cols: 80 }`
std::string debug_form(const PtySize& size);

struct ShellArgs {
  // Absent: no `--pty`; Some(None): `--pty` without a size; Some(Some(size)): `--pty` with a size.
  std::optional<std::optional<PtySize>> pty;
  // The value of `--shell`, as one whole value (an operating-system string: any bytes).
  std::optional<std::string> shell;
  bool echoing = false;
  // One per `--args`, in order; they reach the shell only together with `shell`.
  std::vector<std::string> shell_args;
  std::vector<std::string> init;
  Duration io_timeout = std::chrono::milliseconds(500);
  Duration init_timeout = Duration::zero();

  // Options for a shell on pipes: `sh` (no arguments) without `shell`; the shell kind is recognised by
  // the whole `shell` value: "sh" and "bash" get the status query "echo $?" with the integer parser,
  // "powershell" and "pwsh" the PowerShell parser and forced echoing, anything else no query.
  ShellOptions<traits::ProcessCommand> into_std_options() &&;
  // Options for a shell in a pseudo-terminal of the `pty` size (19 rows by 80 columns without one): the
  // same program, arguments, status query, init commands and time-outs; `echoing` is not read, since a
  // terminal echoes every line anyway. sh and bash (named, or sh as the default) are made ready without
  // prompts (ShellSettings::ready_check); the default shell writes UTF-8 (LC_CTYPE=C.UTF-8 unless the
  // environment names a UTF-8 locale; an LC_ALL of C or POSIX becomes C.UTF-8).
  ShellOptions<pty::PtyCommand> into_pty_options() &&;

  // Runs `inputs` (each a shell command with the prompt "$", hidden when `hidden`) in a shell in a
  // pseudo-terminal when `pty` is present, else on pipes.
  std::expected<Transcript, IoError> transcript_from_inputs(std::vector<std::string> inputs, bool hidden) &&;

  friend bool operator==(const ShellArgs&, const ShellArgs&) = default;
};

// `ShellArgs { pty: None, shell: Some("bash"), echoing: false, shell_args: [], init: [], io_timeout: 500ms,
// init_timeout: 0ns }`
std::string debug_form(const ShellArgs& args);

}  // namespace quendle::shell
