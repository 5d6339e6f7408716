#pragma once
// How a shell is started and driven during one capture: the command, echoing, PATH additions, init
// commands, the exit-status query, time-outs and the decoding of output lines.

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tracing/tracing.hpp>

#include "quendle/duration.hpp"
#include "quendle/io_error.hpp"
#include "quendle/shell/backend.hpp"
#include "quendle/shell/pipe_backend.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_str.hpp"

namespace quendle::shell {

// What follows every line written to a shell. Not "\r\n": through a pipe the shell would read the '\r'
// as part of the command, and a terminal turns "\r\n" into two line ends.
inline constexpr std::string_view LINE_TERMINATOR = "\n";

// Turns the bytes of one output line (without its line break and one trailing '\r') into text.
using LineDecoder = std::move_only_function<std::expected<std::string, IoError>(std::string_view)>;

// The default decoder: the bytes as they are when they are valid UTF-8, else an invalid-data error with
// the UTF-8 error's message ("invalid utf-8 sequence of 1 bytes from index 0").
LineDecoder strict_utf8_decoder();
std::expected<std::string, IoError> decode_utf8_line(std::string_view bytes);

// The reply parsers: a signed decimal exit code (POSIX shells), and "True" for 0 / "False" for 1
// (PowerShell). Both read only the text, trimmed of Unicode white space; an unreadable reply is none.
std::optional<ExitStatus> parse_integer_status(const styled_text::StyledStr& reply);
std::optional<ExitStatus> parse_powershell_status(const styled_text::StyledStr& reply);

// The command sent after each input to learn its exit status, and the parser of the reply.
class StatusCheck {
 public:
  using Parser = std::move_only_function<std::optional<ExitStatus>(const styled_text::StyledStr&)>;

  // A command holding '\n' or '\r' is a programming error: the program stops with
  // "`command` contains a newline character ('\n' or '\r')".
  StatusCheck(std::string command, Parser parser);

  // "echo $?" read as a decimal code.
  static StatusCheck posix();
  // "echo $?" read as "True" or "False".
  static StatusCheck powershell();

  const std::string& command() const noexcept { return command_; }
  std::optional<ExitStatus> check(const styled_text::StyledStr& reply) { return parser_(reply); }

 private:
  std::string command_;
  Parser parser_;
};

// `StatusCheck { command: "echo $?", .. }`
std::string debug_form(const StatusCheck& check);

// How a shell in a terminal is known to be ready: the line that turns its prompts off and then prints
// `marker` on a line of its own. Everything the shell prints before the marker is start-up output. Such a
// shell prints no prompt afterwards, so a line without a line feed is output, as on pipes.
struct ReadyCheck {
  std::string command;
  std::string marker;

  // For sh (the default shell in a terminal) and for bash, by name; none for other shells.
  static std::optional<ReadyCheck> for_shell(std::string_view program);
};

// How a capture drives its shell, whatever the back end: plain settings with their defaults.
struct ShellSettings {
  // The shell writes every input line back; the capture then reads one line back after each line written.
  bool echoing = false;
  // Appended to the shell's PATH when it is spawned.
  std::vector<std::filesystem::path> path_additions;
  // Run once, in order, before the first input; their output is discarded.
  std::vector<std::string> init_commands;
  std::optional<StatusCheck> status_check;
  // Sent first instead of waiting out the start-up output (shells in a terminal).
  std::optional<ReadyCheck> ready_check;
  // The wait for each further output line and for each echoed line.
  Duration io_timeout = std::chrono::milliseconds(500);
  // Added to `io_timeout` for the first wait of every read of output.
  Duration init_timeout = std::chrono::milliseconds(1500);
  LineDecoder line_decoder = strict_utf8_decoder();
};

// The back end's command with the settings of the capture.
template <class Command = traits::ProcessCommand>
class ShellOptions : public ShellSettings {
 public:
  using Spawned = traits::SpawnedShellOf<Command>;

  // Options over `command`; the command's working directory is set to the current directory of the
  // process when that can be read.
  explicit ShellOptions(Command command, ShellSettings settings = {})
      : ShellSettings(std::move(settings)), command(std::move(command)) {
    std::error_code error;
    auto dir = std::filesystem::current_path(error);
    if (!error) this->command.current_dir(dir);
  }

  // The default options: `sh` without arguments, with the exit-status query "echo $?".
  ShellOptions() requires std::is_same_v<Command, traits::ProcessCommand> : ShellOptions(traits::ProcessCommand("sh")) {
    status_check = StatusCheck::posix();
  }

  ShellOptions(ShellOptions&&) noexcept = default;
  ShellOptions& operator=(ShellOptions&&) noexcept = default;

  // Applies the path additions to the command and starts it. The process's own PATH followed by the
  // additions, joined with ":", replaces the command's PATH, so spawning again does not add them twice.
  std::expected<Spawned, IoError> spawn_shell() {
    TRACING_SPAN(span, tracing::Level::Debug, "quendle::shell", "spawn_shell",
                 tracing::debug("self.path_additions", path_additions));
    auto spawned = [&]() -> std::expected<Spawned, IoError> {
      if (auto valid = check_path_additions(path_additions); !valid) return std::unexpected(valid.error());
      if (!path_additions.empty()) command.env("PATH", extended_path(path_additions));
      return command.spawn_shell();
    }();
    if (!spawned) {
      TRACING_ERROR("quendle::shell", "failed", tracing::display("error", spawned.error().message()));
      return std::unexpected(std::move(spawned.error()));
    }
    spawned->echoing = spawned->echoing || echoing;
    return spawned;
  }

  // The back end's command: program, arguments, environment settings and working directory.
  Command command;

 private:
  // An empty addition would add the current directory, one holding ":" two entries.
  static std::expected<void, IoError> check_path_additions(const std::vector<std::filesystem::path>& additions) {
    for (const auto& dir : additions) {
      if (dir.empty()) return std::unexpected(IoError(IoErrorKind::InvalidInput, "a path addition is empty"));
      if (dir.native().find(':') != std::string::npos) {
        return std::unexpected(IoError(IoErrorKind::InvalidInput,
                                       "the path addition " + debug_text::quoted(dir.native()) + " holds \":\""));
      }
    }
    return {};
  }

  static std::string extended_path(const std::vector<std::filesystem::path>& additions) {
    std::string value;
    if (const char* own = std::getenv("PATH"); own && *own) {
      value = own;
      value += ':';
    }
    for (std::size_t i = 0; i < additions.size(); ++i) {
      if (i > 0) value += ':';
      value += additions[i].native();
    }
    return value;
  }
};

}  // namespace quendle::shell
