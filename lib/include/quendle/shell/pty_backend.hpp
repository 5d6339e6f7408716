#pragma once
// The pseudo-terminal back end: a shell in a fresh terminal of its own, which echoes every line written
// to it and joins standard output and standard error on its one output stream.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"
#include "quendle/shell/backend.hpp"
#include "quendle/shell/pipe_backend.hpp"

namespace quendle::pty {

class PtyShell;
class PtyReader;
class PtyWriter;

// The size of a terminal in character cells; the pixel sizes stay 0.
struct TerminalSize {
  std::uint16_t rows = 19;
  std::uint16_t cols = 80;
  std::uint16_t pixel_width = 0;
  std::uint16_t pixel_height = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// `TerminalSize { rows: 19, cols: 80, pixel_width: 0, pixel_height: 0 }`
std::string debug_form(const TerminalSize& size);

// A shell in a terminal: the command description and the terminal's size.
class PtyCommand : public traits::CommandBuilder<PtyCommand> {
 public:
  using Shell = PtyShell;
  using Reader = PtyReader;
  using Writer = PtyWriter;

  // The shell's prompt ends without a line feed, so what arrives that way is no output of its own;
  // unless the shell was made ready without prompts (ShellSettings::ready_check).
  static constexpr bool PARTIAL_LINE_IS_OUTPUT = false;
  // A terminal in canonical mode keeps 4095 bytes of a line together with its line feed: a longer line
  // reaches a shell that reads whole lines cut short.
  static constexpr std::size_t MAX_INPUT_LINE = 4094;

  // The default command: `sh` in a terminal of 19 rows by 80 columns.
  PtyCommand() : PtyCommand("sh") {}
  // `program` without arguments.
  explicit PtyCommand(std::string program) : CommandBuilder(std::move(program)) {}

  // Not validated here: a size the system rejects fails when the shell is spawned.
  PtyCommand& with_size(std::uint16_t rows, std::uint16_t cols) &;
  PtyCommand&& with_size(std::uint16_t rows, std::uint16_t cols) && { return std::move(with_size(rows, cols)); }

  // The program first, then its arguments.
  std::vector<std::string> args() const { return description().argv(); }
  const TerminalSize& pty_size() const { return pty_size_; }

  // SpawnShell: opens a terminal pair of `pty_size` and starts the program on it in a session of its
  // own, with the terminal as its controlling terminal. The command stays usable.
  std::expected<traits::SpawnedShell<PtyShell, PtyReader, PtyWriter>, IoError> spawn_shell();

 private:
  TerminalSize pty_size_;
};

// `PtyCommand { args: ["sh"], env: {}, current_dir: None, pty_size: TerminalSize { .. } }`
std::string debug_form(const PtyCommand& command);

// The terminal's output. It ends when every process on the terminal has let go of it (the system then
// reports EIO, which is the end here, not an error), or when the shell is released: releasing the
// shell hangs the terminal up, as closing it does elsewhere, even while this reader still runs.
class PtyReader {
 public:
  PtyReader(OwnedFd master, OwnedFd released);
  std::expected<std::size_t, IoError> read(std::span<char> buffer);

 private:
  OwnedFd master_;
  OwnedFd released_;  // becomes readable (hung up) once the shell is released
};

// The terminal's input. Closing the master end does not end the input of the programs on the terminal,
// so letting go of the writer sends the terminal's end-of-file character: the shell then reads the end
// of its input, as it would from a closed pipe.
class PtyWriter {
 public:
  explicit PtyWriter(OwnedFd master) : master_(std::move(master)) {}
  PtyWriter(PtyWriter&&) noexcept = default;
  PtyWriter& operator=(PtyWriter&& other) noexcept;
  ~PtyWriter() { close(); }

  std::expected<void, IoError> write_all(std::span<const char> bytes, Duration stall_timeout) {
    return master_.write_all(bytes, stall_timeout);
  }

 private:
  void close();
  OwnedFd master_;
};

// How a shell in a terminal ended: successful without a signal and with code 0.
struct PtyExitStatus {
  std::uint32_t code = 0;
  std::optional<std::string> signal;

  bool success() const { return !signal && code == 0; }
  static PtyExitStatus from_wait_status(int wait_status);
};

// `PtyExitStatus { code: 0, signal: None }`
std::string debug_form(const PtyExitStatus& status);

// A running shell in a terminal: the child and the terminal's master end, released together.
class PtyShell {
 public:
  PtyShell(traits::ChildProcess child, OwnedFd master, OwnedFd release_notice);
  PtyShell(PtyShell&&) noexcept = default;
  PtyShell& operator=(PtyShell&&) noexcept = default;

  const traits::ChildProcess& child() const { return child_; }

  // ShellProcess: Ok while the shell runs; once it has exited, a broken-pipe error
  // "Shell process has prematurely exited with zero exit status" (or "non-zero").
  std::expected<void, IoError> check_is_alive();
  // Polls without waiting: true once the shell has exited.
  std::expected<bool, IoError> try_wait() { return child_.try_wait(); }
  // Ends the shell's session (the shell unless it has exited already, and everything it started), and
  // releases it.
  std::expected<void, IoError> terminate() &&;

 private:
  // Released in reverse order: the child is let go first, then the terminal is hung up.
  OwnedFd release_notice_;
  OwnedFd master_;
  traits::ChildProcess child_;
};

// `PtyShell { child: ChildProcess { pid: 42, status: None }, .. }`
std::string debug_form(const PtyShell& shell);

static_assert(traits::SpawnShell<PtyCommand>);
static_assert(traits::ConfigureCommand<PtyCommand>);

}  // namespace quendle::pty
