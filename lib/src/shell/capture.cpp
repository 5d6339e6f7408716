// The capture session (log target quendle::shell::transcript_impl): inputs go to a shell line by line,
// its output comes back on a reader thread over a channel, and an input's output counts as complete
// once no line arrives within a time-out.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <debug_text/debug_string.hpp>
#include <fmt/format.h>
#include <tracing/tracing.hpp>
#include <unicode/utf8.hpp>

#include "log_failure.hpp"

#include "quendle/duration.hpp"
#include "quendle/shell/pty_backend.hpp"
#include "quendle/shell/capture.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"
#include "shell/channel.hpp"
#include "shell/line_io.hpp"

namespace quendle::shell {

namespace {

using detail::LineReceiver;
using detail::LineSender;
using detail::LineWriter;
using detail::Received;

constexpr const char* TARGET = "quendle::shell::transcript_impl";

constexpr quendle::detail::FailureLog logged_failure{TARGET};

// The most one input may print without a pause of the I/O time-out: an output that never pauses
// (`yes`) ends the capture with an error soon, rather than growing until memory runs out. Each line
// costs memory of its own on the way, hence a bound on lines beside the one on bytes. No image of
// more could be shown anyway.
constexpr std::size_t MAX_OUTPUT = std::size_t{64} << 20;
constexpr std::size_t MAX_OUTPUT_LINES = std::size_t{1} << 20;

// The error of an output that passed those bounds; `whose` says whose output it was.
IoError output_too_long(std::string_view whose) {
  return IoError(IoErrorKind::InvalidData, fmt::format("the output of {} passed {} lines or {} MiB without a pause",
                                                       whose, MAX_OUTPUT_LINES, MAX_OUTPUT >> 20));
}

// Running out of memory fails a run as any other error does.
template <class Run>
auto or_out_of_memory(Run&& run) -> decltype(run()) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory());
  }
}

void log_received_line(std::string_view line) {
  if (!tracing::enabled(tracing::Level::Debug, TARGET)) return;
  if (unicode::validate_utf8(line)) {
    TRACING_DEBUG(TARGET, "received line", tracing::debug("line_utf8", line));
  } else {
    TRACING_DEBUG(TARGET, "received line");
  }
}

// The waits of one read of output: the first one also allows for the init time-out.
class WaitSequence {
 public:
  WaitSequence(Duration io_timeout, Duration init_timeout)
      : first_(saturating_add(io_timeout, init_timeout)), rest_(io_timeout) {}
  Duration next() { return std::exchange(started_, true) ? rest_ : first_; }

 private:
  Duration first_;
  Duration rest_;
  bool started_ = false;
};

// How much longer than its first wait for output a shell may take to get ready.
constexpr Duration READY_MARGIN = std::chrono::seconds(5);

// What a back end says about its shell: whether output that ends without a line feed is output (in a
// terminal it is the prompt, unless the shell was started without one), and the longest input line the
// shell reads whole.
template <class Command>
bool partial_line_is_output(const ShellSettings& settings) {
  if constexpr (requires { Command::PARTIAL_LINE_IS_OUTPUT; }) {
    return Command::PARTIAL_LINE_IS_OUTPUT || settings.ready_check.has_value();
  } else {
    return true;
  }
}

template <class Command>
constexpr std::size_t max_input_line() {
  if constexpr (requires { Command::MAX_INPUT_LINE; }) {
    return Command::MAX_INPUT_LINE;
  } else {
    return std::numeric_limits<std::size_t>::max();
  }
}

// Sends each line as soon as its line feed is read, and hands the part of a line read so far to the
// channel, where the next line completes it unless the capture has taken it as the end of an output.
// Running out of memory ends the lines as such.
template <class Reader>
void reader_thread(detail::BufferedReader<Reader> reader, LineSender sender) try {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "reader_thread");
  const auto send = [&sender](std::string line) {
    log_received_line(line);
    if (sender.send(std::move(line))) return true;
    TRACING_DEBUG(TARGET, "receiver dropped, breaking reader loop");
    return false;
  };
  // A final line without a line feed is sent before the end of the output.
  const auto send_rest = [&] {
    if (std::string rest = sender.take_partial(); !rest.empty()) send(std::move(rest));
  };
  while (true) {
    std::string piece;
    auto n = reader.read_piece(piece);
    if (!n) {
      TRACING_WARN(TARGET, "error reading shell output", tracing::debug("err", n.error()),
                   tracing::display("msg", n.error().message()));
      send_rest();
      return;
    }
    if (*n == 0) {
      send_rest();
      TRACING_DEBUG(TARGET, "input sender dropped");
      return;
    }
    if (piece.back() != '\n') {
      if (!sender.add_partial(piece)) {
        TRACING_DEBUG(TARGET, "receiver dropped, breaking reader loop");
        return;
      }
      // A line that never ends goes on in pieces, for the bound on an output to see it grow.
      if (sender.partial_size() > MAX_OUTPUT && !send(sender.take_partial())) return;
      continue;
    }
    piece.pop_back();
    std::string line = sender.take_partial();
    if (line.empty()) {
      line = std::move(piece);
    } else {
      line += piece;
    }
    if (!send(std::move(line))) return;
  }
} catch (const std::bad_alloc&) {
  sender.fail_out_of_memory();
}

template <class Command>
class Session {
 public:
  using Shell = typename Command::Shell;
  using Writer = LineWriter<typename Command::Writer>;

  Session(ShellOptions<Command>& options, Shell shell, Writer writer, bool echoing, LineReceiver receiver)
      : options_(options),
        shell_(std::move(shell)),
        writer_(std::move(writer)),
        echoing_(echoing),
        partial_is_output_(partial_line_is_output<Command>(options)),
        receiver_(std::move(receiver)) {}

  std::expected<void, IoError> push_init_commands() {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "push_init_commands",
                 tracing::debug("options.init_commands", options_.init_commands));
    if (options_.ready_check) {
      if (auto ready = await_ready(*options_.ready_check); !ready) return logged_failure(ready.error());
    } else if (auto drained = drain(); !drained) {
      return drained;
    }
    for (const auto& command : options_.init_commands) {
      if (auto sent = send_line(command); !sent) return logged_failure(sent.error());
      if (auto drained = drain(); !drained) return drained;
    }
    return {};
  }

  std::expected<Interaction, IoError> record_interaction(UserInput input) {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "record_interaction", tracing::debug("input", input));
    auto interaction = record(std::move(input));
    if (!interaction) return logged_failure(interaction.error());
    TRACING_DEBUG(TARGET, "returned", tracing::debug("return", *interaction));
    return interaction;
  }

  // Closes the shell's input, gives the shell a quarter of the I/O time-out, then terminates it.
  std::expected<void, IoError> finish() {
    (void)writer_.close();
    std::this_thread::sleep_for(options_.io_timeout / 4);
    return std::move(shell_).terminate();
  }

  // After the shell has gone, whether its output ends within one I/O time-out more: a background job
  // of the shell may hold it open for as long as it runs. What arrives meanwhile is no one's output.
  bool output_ends_soon() {
    const auto deadline = saturating_deadline(std::chrono::steady_clock::now(), options_.io_timeout);
    std::string line;
    while (!output_ended_) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      (void)receive(deadline - now, line);
    }
    return true;
  }

  // A failed run: the input is closed, then the shell and everything it started are ended, so that
  // nothing of the run goes on once its error is known.
  void abandon() {
    (void)writer_.close();
    (void)std::move(shell_).terminate();
  }

 private:
  // Once the shell's output has ended, the shell is gone or about to be. The end can be seen a moment
  // before the shell can be waited for (a dying process lets go of its output before it is reaped),
  // and an input written in that moment would be lost with no error: give the shell up to one I/O
  // time-out to finish exiting. A shell that closed its output and runs on is taken as running.
  std::expected<void, IoError> check_is_alive() {
    auto alive = shell_.check_is_alive();
    if (!alive || !output_ended_) return alive;
    const auto deadline = saturating_deadline(std::chrono::steady_clock::now(), options_.io_timeout);
    for (auto pause = std::chrono::milliseconds(1); std::chrono::steady_clock::now() < deadline;
         pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
      std::this_thread::sleep_for(pause);
      alive = shell_.check_is_alive();
      if (!alive) return alive;
    }
    return alive;
  }

  // A poll that fails counts as a running shell: the query is then sent as ever.
  bool has_exited() {
    auto exited = shell_.try_wait();
    return exited && *exited;
  }

  // A receive that notes the end of the output.
  Received receive(Duration timeout, std::string& line) {
    Received received = receiver_.receive(timeout, line);
    if (received == Received::Closed) output_ended_ = true;
    return received;
  }

  std::expected<Interaction, IoError> record(UserInput input) {
    if (auto alive = check_is_alive(); !alive) return std::unexpected(alive.error());

    // A line too long for the shell to read whole is refused before anything of the input is written.
    for (const std::string_view line : std::views::split(std::string_view(input.text), '\n') |
                                           std::views::transform([](auto r) { return std::string_view(r); })) {
      if (auto fits = check_line_length(line); !fits) return std::unexpected(fits.error());
    }

    // Every line, including an empty last one: "a\n" is "a" and "".
    std::string_view rest = input.text;
    while (true) {
      std::size_t newline = rest.find('\n');
      if (auto sent = send_line(rest.substr(0, newline)); !sent) return std::unexpected(sent.error());
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }

    auto output = read_styled_output();
    if (!output) return std::unexpected(output.error());

    // A shell whose output has ended is gone or going, and one that has exited while a background job
    // holds its output open is gone: no status query, and the next input (if any) finds it gone.
    std::optional<ExitStatus> exit_status;
    if (options_.status_check && !output_ended_ && !has_exited()) {
      if (auto sent = send_line(options_.status_check->command()); !sent) return std::unexpected(sent.error());
      auto reply = read_styled_output();
      if (!reply) return std::unexpected(reply.error());
      exit_status = options_.status_check->check(reply->as_str());
    }

    trim_trailing_newlines(*output);
    return Interaction(std::move(input), std::move(*output), exit_status);
  }

  std::expected<styled_text::StyledString, IoError> read_styled_output() {
    auto text = read_output();
    if (!text) return std::unexpected(text.error());
    auto styled = styled_text::StyledString::from_ansi(*text);
    if (!styled) return std::unexpected(IoError(IoErrorKind::InvalidData, styled.error().message()));
    return std::move(*styled);
  }

  std::expected<void, IoError> check_line_length(std::string_view line) const {
    constexpr std::size_t LIMIT = max_input_line<Command>();
    if (line.size() <= LIMIT) return {};
    return std::unexpected(IoError(IoErrorKind::InvalidInput,
                                   fmt::format("an input line of {} bytes is longer than the {} bytes that a terminal "
                                               "passes on whole",
                                               line.size(), LIMIT)));
  }

  // Writes one line and, for an echoing shell, reads its echo back.
  std::expected<void, IoError> send_line(std::string_view line) {
    if (auto fits = check_line_length(line); !fits) return logged_failure(fits.error());
    if (auto written = write_line(line); !written) return written;
    if (echoing_) return read_echo(line);
    return {};
  }

  std::expected<void, IoError> write_line(std::string_view line) {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "write_line", tracing::debug("line", line));
    std::string bytes;
    bytes.reserve(line.size() + LINE_TERMINATOR.size());
    bytes.append(line).append(LINE_TERMINATOR);
    if (auto written = writer_.write(bytes); !written) return logged_failure(written.error());
    return {};
  }

  std::expected<void, IoError> read_echo(std::string_view line) {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "read_echo", tracing::debug("input_line", line),
                 tracing::debug("io_timeout", options_.io_timeout));
    std::string echoed;
    if (receive(options_.io_timeout, echoed) == Received::Line) {
      log_received_line(echoed);
      return {};
    }
    return logged_failure(IoError(
        IoErrorKind::BrokenPipe, "could not read all input `" + std::string(line) + "` back from an echoing terminal"));
  }

  // After a wait that timed out, the part of a line read so far ends the output it belongs to.
  bool take_partial_line(Received received, std::string& line) {
    return partial_is_output_ && received == Received::Timeout && receiver_.take_partial(line);
  }

  // Sends the ready line and drops everything the shell prints up to the line that ends with the marker:
  // the start-up output, prompts printed before the line took effect, and the line's own echo. A shell
  // that ends first is found gone by the first input.
  std::expected<void, IoError> await_ready(const ReadyCheck& ready) {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "await_ready", tracing::debug("marker", ready.marker));
    if (auto written = write_line(ready.command); !written) return written;
    const Duration bound = saturating_add(saturating_add(options_.io_timeout, options_.init_timeout), READY_MARGIN);
    const auto deadline = saturating_deadline(std::chrono::steady_clock::now(), bound);
    std::string line;
    while (true) {
      const Received received = receiver_.receive_by(deadline, line);
      if (received == Received::Closed) {
        output_ended_ = true;
        return {};
      }
      if (received == Received::Timeout) {
        return logged_failure(
            IoError(IoErrorKind::TimedOut,
                    fmt::format("the shell was not ready within {} (the I/O and init time-outs and {})",
                                debug_text::duration_debug(bound), debug_text::duration_debug(READY_MARGIN))));
      }
      log_received_line(line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.ends_with(ready.marker)) return {};
    }
  }

  // Drops start-up or init output, which is bounded as an input's is: one that never pauses would keep
  // the capture here for ever.
  std::expected<void, IoError> drain() {
    WaitSequence waits(options_.io_timeout, options_.init_timeout);
    std::string line;
    Received received;
    std::size_t lines = 0;
    std::size_t bytes = 0;
    while ((received = receive(waits.next(), line)) == Received::Line) {
      bytes += line.size() + 1;
      if (++lines > MAX_OUTPUT_LINES || bytes > MAX_OUTPUT) return logged_failure(output_too_long("start-up or init"));
    }
    (void)take_partial_line(received, line);
    return {};
  }

  std::expected<std::string, IoError> read_output() {
    TRACING_SPAN(span, tracing::Level::Debug, TARGET, "read_output");
    WaitSequence waits(options_.io_timeout, options_.init_timeout);
    std::string text;
    std::string line;
    std::size_t lines = 0;
    for (bool more = true; more;) {
      const Received received = receive(waits.next(), line);
      if (received != Received::Line) {
        if (!take_partial_line(received, line)) break;
        more = false;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      log_received_line(line);
      auto mapped = options_.line_decoder(line);
      if (!mapped) return logged_failure(mapped.error());
      TRACING_DEBUG(TARGET, "mapped received line", tracing::debug("mapped_line", *mapped));
      text += *mapped;
      text += '\n';
      if (++lines > MAX_OUTPUT_LINES || text.size() > MAX_OUTPUT) {
        return logged_failure(output_too_long("an input"));
      }
    }
    if (output_ended_ && receiver_.out_of_memory()) return logged_failure(IoError::out_of_memory());
    TRACING_DEBUG(TARGET, "returned", tracing::debug("return", text));
    return text;
  }

  ShellOptions<Command>& options_;
  Shell shell_;
  Writer writer_;
  bool echoing_;
  const bool partial_is_output_;
  LineReceiver receiver_;
  bool output_ended_ = false;
};

}  // namespace

template <class Command>
std::expected<Transcript, IoError> capture(ShellOptions<Command>& options, std::vector<UserInput> inputs) {
  TRACING_SPAN(span, tracing::Level::Info, TARGET, "from_inputs",
               tracing::debug("options.io_timeout", options.io_timeout),
               tracing::debug("options.init_timeout", options.init_timeout),
               tracing::debug("options.path_additions", options.path_additions),
               tracing::debug("options.init_commands", options.init_commands));

  auto spawned = options.spawn_shell();
  if (!spawned) return logged_failure(spawned.error());

  // Where a part of a line is output, its growth keeps a wait going as a line would: a long last line
  // without a line feed is read whole.
  auto [sender, receiver] = detail::make_line_channel(partial_line_is_output<Command>(options));
  // Ends the output once the shell has gone, also when its background jobs hold it open; it stops the
  // reader when it goes with this call, so no reader thread outlives a failed run for long either.
  std::optional<traits::OutputStop> stop_output;
  if constexpr (requires { spawned->reader.stopper(); }) stop_output = spawned->reader.stopper();
  Session<Command> session(options, std::move(spawned->shell),
                           LineWriter(std::move(spawned->writer), options.io_timeout), spawned->echoing,
                           std::move(receiver));
  std::thread reader;
  try {
    reader =
        std::thread(reader_thread<typename Command::Reader>,
                    detail::BufferedReader<typename Command::Reader>(std::move(spawned->reader)), std::move(sender));
  } catch (const std::system_error& error) {
    session.abandon();
    return logged_failure(IoError(IoErrorKind::Other,
                                  fmt::format("cannot start reading the shell's output: {}", error.code().message())));
  } catch (const std::bad_alloc&) {
    session.abandon();
    return logged_failure(IoError::out_of_memory());
  }

  auto run = [&]() -> std::expected<Transcript, IoError> {
    if (auto init = session.push_init_commands(); !init) return std::unexpected(init.error());
    Transcript transcript;
    for (auto& input : inputs) {
      auto interaction = session.record_interaction(std::move(input));
      if (!interaction) return std::unexpected(interaction.error());
      transcript.add_interaction(std::move(*interaction));
    }
    return transcript;
  };

  auto transcript = or_out_of_memory(run);
  if (!transcript) {
    // The reader thread ends by itself: at the end of the output, or at its next line now that the
    // receiver goes with the session. A thread must not be destroyed while joinable, so let it go.
    session.abandon();
    reader.detach();
    return logged_failure(transcript.error());
  }
  if (auto terminated = session.finish(); !terminated) {
    reader.detach();
    return logged_failure(terminated.error());
  }
  if (!session.output_ends_soon() && stop_output) stop_output->stop();
  reader.join();
  return transcript;
}

template std::expected<Transcript, IoError> capture(ShellOptions<traits::ProcessCommand>&, std::vector<UserInput>);
template std::expected<Transcript, IoError> capture(ShellOptions<pty::PtyCommand>&, std::vector<UserInput>);

}  // namespace quendle::shell
