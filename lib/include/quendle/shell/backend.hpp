#pragma once
// The interfaces through which shell options configure a shell command and through which the capture
// session starts, queries and terminates a shell. Two back ends implement them: processes on pipes
// (quendle/shell/pipe_backend.hpp) and shells in a pseudo-terminal (quendle/shell/pty_backend.hpp).

#include <concepts>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "quendle/duration.hpp"
#include "quendle/shell/fd.hpp"
#include "quendle/io_error.hpp"

namespace quendle::traits {

// What starting a shell yields.
template <class Shell, class Reader, class Writer = OwnedFd>
struct SpawnedShell {
  Shell shell;
  // Everything the shell prints, standard output and standard error together; moved to the reader thread.
  Reader reader;
  // The shell's input; letting go of it tells the shell that no more input comes.
  Writer writer;
  // The capture session reads one line back after every line it writes.
  bool echoing = false;
};

// A byte stream that can be moved to another thread; a read of 0 bytes is the end of the output.
template <class R>
concept OutputReader = std::movable<R> && requires(R& r, std::span<char> buffer) {
  { r.read(buffer) } -> std::same_as<std::expected<std::size_t, IoError>>;
};

// The shell's input: a byte stream written whole, or failing once the shell has taken nothing for the
// stall time-out; destroying it closes the shell's input.
template <class W>
concept InputWriter = std::movable<W> && requires(W& w, std::span<const char> bytes, Duration stall_timeout) {
  { w.write_all(bytes, stall_timeout) } -> std::same_as<std::expected<void, IoError>>;
};

// Ends a reader's output early: once stopped (or destroyed), the reader reports the end of the output
// at its next read, or at once when it waits.
class OutputStop {
 public:
  explicit OutputStop(OwnedFd notice) : notice_(std::move(notice)) {}
  void stop() { notice_.reset(); }

 private:
  OwnedFd notice_;  // the write end of a pipe that the reader watches
};

template <class C>
concept ConfigureCommand = requires(C& c, const std::filesystem::path& dir, std::string_view name,
                                    std::string_view value) {
  c.current_dir(dir);
  c.env(name, value);
};

// `try_wait` polls without waiting and without logging: true once the shell has exited.
template <class S>
concept ShellProcess = std::movable<S> && requires(S& s) {
  { s.check_is_alive() } -> std::same_as<std::expected<void, IoError>>;
  { s.try_wait() } -> std::same_as<std::expected<bool, IoError>>;
  { std::move(s).terminate() } -> std::same_as<std::expected<void, IoError>>;
};

// What starting the command `C` yields.
template <class C>
using SpawnedShellOf = SpawnedShell<typename C::Shell, typename C::Reader, typename C::Writer>;

template <class C>
concept SpawnShell = requires(C& c) {
  typename C::Shell;
  typename C::Reader;
  typename C::Writer;
  { c.spawn_shell() } -> std::same_as<std::expected<SpawnedShellOf<C>, IoError>>;
}
&&ShellProcess<typename C::Shell>&& OutputReader<typename C::Reader>&& InputWriter<typename C::Writer>;

}  // namespace quendle::traits
