// Runs that once hung, lost output without an error or left processes running, on both back ends: each
// case gives its inputs, how its options differ from the plain ones, and the transcript or the exact error
// it must end with. Every run is watched: one that outlasts what its time-outs allow is reported as a hang.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_kit/processes.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "quendle/shell/pty_backend.hpp"
#include "quendle/shell/args.hpp"
#include "quendle/shell/capture.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"
#include "capture_support.hpp"
#include "test_support.hpp"

namespace quendle {
namespace {

using namespace std::chrono_literals;
using pty::PtyCommand;
using shell::ShellOptions;
using traits::ProcessCommand;

constexpr auto IO_TIMEOUT = 300ms;

// A shell's output and exit status for one input.
struct Recorded {
  std::string output;
  std::optional<std::int32_t> status;
  friend bool operator==(const Recorded&, const Recorded&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Recorded& r) {
    const std::string shown = r.output.size() > 60 ? r.output.substr(0, 60) + "..." : r.output;
    return os << ::testing::PrintToString(shown) << " (" << r.output.size() << " bytes), status "
              << (r.status ? std::to_string(*r.status) : "none");
  }
};

template <class Command>
struct Case {
  const char* name;
  std::vector<std::string> inputs;
  std::function<void(ShellOptions<Command>&)> adjust = [](ShellOptions<Command>&) {};
  // The transcript, or else the error.
  std::vector<Recorded> transcript = {};
  IoErrorKind error_kind = IoErrorKind::Other;
  std::string error_message = {};
  // Time beyond what the time-outs allow, for runs that do much work.
  std::chrono::milliseconds allowance = std::chrono::milliseconds(0);
};

std::vector<Recorded> recorded(const Transcript& transcript) {
  std::vector<Recorded> out;
  for (const auto& interaction : transcript.interactions()) {
    out.push_back({interaction.output.text(),
                   interaction.exit_status ? std::optional(interaction.exit_status->code()) : std::nullopt});
  }
  return out;
}

// Stopped shells never read the end of their input: once a case is over they are killed.
void kill_stopped_children() {
  for (const auto& child : test_support::children_of_this_process()) {
    if (child.state == 'T') ::kill(child.pid, SIGKILL);
  }
}

// Runs the case on a thread of its own and waits for it no longer than its time-outs allow, with room
// for a loaded machine; a run that takes longer is a hang (and is left behind).
template <class Command>
void check(ShellOptions<Command> options, const Case<Command>& c) {
  SCOPED_TRACE(c.name);
  c.adjust(options);
  const auto waits_per_input = 4 * (options.io_timeout + options.init_timeout);
  const auto bound = 3s + (c.inputs.size() + 2) * waits_per_input + c.allowance;
  auto result = std::make_shared<std::promise<std::expected<Transcript, IoError>>>();
  auto done = result->get_future();
  std::thread([options = std::move(options), inputs = c.inputs, result]() mutable {
    std::vector<UserInput> user_inputs;
    for (auto& text : inputs) user_inputs.push_back(UserInput::command(std::move(text)));
    result->set_value(Transcript::from_inputs(options, std::move(user_inputs)));
  }).detach();
  const bool finished = done.wait_for(bound) == std::future_status::ready;
  kill_stopped_children();
  ASSERT_TRUE(finished) << "the run hangs: it took more than "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(bound).count() << " ms";
  auto transcript = done.get();
  if (c.error_message.empty()) {
    ASSERT_TRUE(transcript) << transcript.error().message();
    EXPECT_THAT(recorded(*transcript), ::testing::ElementsAreArray(c.transcript));
  } else {
    ASSERT_FALSE(transcript) << "no error, " << recorded(*transcript).size() << " interactions";
    EXPECT_EQ(transcript.error().kind(), c.error_kind) << transcript.error().message();
    EXPECT_EQ(transcript.error().message(), c.error_message);
  }
}

// A descriptor of this process without close-on-exec, closed at the end of the scope.
class InheritableFd {
 public:
  InheritableFd() : fd_(::open("/dev/null", O_RDONLY)) {}
  ~InheritableFd() { ::close(fd_); }
  std::string probe() const {
    return "test -e /proc/$$/fd/" + std::to_string(fd_) + " && echo inherited || echo closed";
  }

 private:
  int fd_;
};

template <class Command>
std::vector<Case<Command>> option_cases() {
  using Options = ShellOptions<Command>;
  const auto invalid = IoErrorKind::InvalidInput;
  return {
      {"an environment name with =",
       {"true"},
       [](Options& o) { o.command.env("HOME=x", "y"); },
       {},
       invalid,
       R"(the environment variable name "HOME=x" holds "=")"},
      {"an empty environment name",
       {"true"},
       [](Options& o) { o.command.env("", "y"); },
       {},
       invalid,
       "an environment variable has an empty name"},
      {"a NUL byte in a value",
       {"true"},
       [](Options& o) { o.command.env("A", std::string("x\0y", 3)); },
       {},
       invalid,
       R"(the value of the environment variable "A" holds a NUL byte)"},
      {"a NUL byte in an argument",
       {"true"},
       [](Options& o) { o.command.arg(std::string("-\0c", 3)); },
       {},
       invalid,
       R"(an argument holds a NUL byte: "-\0c")"},
      {"a path addition with :",
       {"true"},
       [](Options& o) { o.path_additions.push_back("/a:/b"); },
       {},
       invalid,
       R"(the path addition "/a:/b" holds ":")"},
      {"an empty path addition",
       {"true"},
       [](Options& o) { o.path_additions.push_back(""); },
       {},
       invalid,
       "a path addition is empty"},
  };
}

// `sh` with its exit-status query and short time-outs. In a terminal sh is interactive: its start-up
// output is waited for long enough that a slow start on a loaded machine cannot put its first prompt
// into the output of the first input.
template <class Command>
ShellOptions<Command> sh_options() {
  Command command("sh");
  command.env("TERM", "dumb");
  ShellOptions<Command> options(std::move(command));
  options.io_timeout = IO_TIMEOUT;
  options.init_timeout = std::is_same_v<Command, PtyCommand> ? 2000ms : 0ms;
  options.status_check = shell::StatusCheck::posix();
  return options;
}

void no_status_check(auto& options) { options.status_check.reset(); }

// The options the command line makes for `shell` (none: the default shell), with a short I/O time-out
// and no init time-out.
template <class Command>
ShellOptions<Command> command_line_options(std::optional<std::string> shell) {
  shell::ShellArgs args;
  args.shell = std::move(shell);
  args.io_timeout = IO_TIMEOUT;
  if constexpr (std::is_same_v<Command, PtyCommand>) {
    args.pty = std::optional<shell::PtySize>();
    return std::move(args).into_pty_options();
  } else {
    return std::move(args).into_std_options();
  }
}

constexpr const char* TOO_LONG = "the output of an input passed 1048576 lines or 64 MiB without a pause";
// A million lines take their time in a sanitizer build.
constexpr auto MILLION_LINES = std::chrono::milliseconds(120'000);

// `count` lines of "y".
std::string many_lines(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "y" : "\ny";
  return out;
}

// The back ends a fault case runs on.
enum class On { Both, Pipes, Terminal };

// A fault case and the back ends it runs on.
template <class Command>
struct Fault {
  On on;
  Case<Command> c;
};

// One table for both back ends. Where they differ, the inputs or the outcome are picked by back end:
// `in_terminal ? terminal : pipes`.
template <class Command>
std::vector<Case<Command>> fault_cases(const InheritableFd& inheritable) {
  using Options = ShellOptions<Command>;
  using Inputs = std::vector<std::string>;
  constexpr bool in_terminal = std::is_same_v<Command, PtyCommand>;
  const auto keep = [](Options&) {};
  // 21 KB in lines short enough for the terminal: with the shell stopped, the terminal echoes what fits
  // its line buffer, so the second line's echo stays incomplete, and no write waits for the shell.
  const std::string terminal_line = ": " + std::string(2998, 'x');
  std::string terminal_lines = terminal_line;
  for (int i = 1; i < 7; ++i) terminal_lines += "\n" + terminal_line;
  const std::string longest = "echo " + std::string(PtyCommand::MAX_INPUT_LINE - 5, 'a');
  std::vector<Fault<Command>> faults = {
      // Writes give up on a shell that reads nothing instead of blocking for ever: on pipes they time
      // out; a terminal echoes what its line buffer holds, and the rest of the echo never comes.
      {On::Both,
       {"more input than the pipe or the terminal holds for a stopped shell",
        {"kill -STOP $$", in_terminal ? terminal_lines : std::string(70'000, ':')},
        keep,
        {},
        in_terminal ? IoErrorKind::BrokenPipe : IoErrorKind::TimedOut,
        in_terminal ? "could not read all input `" + terminal_line + "` back from an echoing terminal"
                    : "the shell took none of its input for 300ms (the I/O time-out)"}},
      // The canonical-mode line limit: the longest line passes whole, a longer one is refused.
      {On::Terminal, {"the longest line a terminal passes on", {longest}, keep, {{longest.substr(5), 0}}}},
      {On::Terminal,
       {"a line over the terminal's limit",
        {"echo fine", "echo " + std::string(PtyCommand::MAX_INPUT_LINE - 4, 'a')},
        keep,
        {},
        IoErrorKind::InvalidInput,
        "an input line of 4095 bytes is longer than the 4094 bytes that a terminal passes on whole"}},
      // Output without a final line feed is the output of its input on pipes; in a terminal the prompt
      // arrives without a line feed too, so such output is not the input's.
      {On::Both,
       {"a last line without a line feed", in_terminal ? Inputs{"printf abc"} : Inputs{"printf abc", "printf 'x\\ny'"},
        keep, in_terminal ? std::vector<Recorded>{{"", 0}} : std::vector<Recorded>{{"abc", 0}, {"x\ny", 0}}}},
      {On::Pipes,
       {"without a status query",
        {"printf abc", "echo after"},
        no_status_check<Options>,
        {{"abc", {}}, {"after", {}}}}},
      {On::Pipes,
       {"a long last line without a line feed",
        {"head -c 50000000 /dev/zero | tr '\\0' a"},
        keep,
        {{std::string(50'000'000, 'a'), 0}}}},
      // An output that never pauses ends the run with an error before memory runs out: at 2^20 lines,
      // or 64 MiB in a line that never ends.
      {On::Pipes,
       {"as many lines as an output may hold",
        {"yes | head -n 1048576"},
        keep,
        {{many_lines(1 << 20), 0}},
        IoErrorKind::Other,
        {},
        MILLION_LINES}},
      {On::Pipes, {"one more", {"yes | head -n 1048577"}, keep, {}, IoErrorKind::InvalidData, TOO_LONG, MILLION_LINES}},
      {On::Both, {"an output that never pauses", {"yes"}, keep, {}, IoErrorKind::InvalidData, TOO_LONG, MILLION_LINES}},
      {On::Pipes, {"a line that never ends", {"tr '\\0' a < /dev/zero"}, keep, {}, IoErrorKind::InvalidData, TOO_LONG}},
      {On::Pipes,
       {"an init command whose output never pauses",
        {"echo never"},
        [](Options& options) { options.init_commands = {"yes"}; },
        {},
        IoErrorKind::InvalidData,
        "the output of start-up or init passed 1048576 lines or 64 MiB without a pause",
        MILLION_LINES}},
      // The shell ending during the last input ends the run; no status is asked of it.
      {On::Both, {"a shell that exits on the last input", {"echo bye; exit 3"}, keep, {{"bye", {}}}}},
      {On::Both,
       {"and one that exits before it",
        {"exit 3", "echo never"},
        keep,
        {},
        IoErrorKind::BrokenPipe,
        in_terminal ? "Shell process has prematurely exited with non-zero exit status"
                    : "Shell process has prematurely exited: exit code: 3"}},
      // A background job that keeps the output open does not hold up the end of the run.
      {On::Both, {"a background job", {"sleep 10 &", "echo done"}, keep, {{"", 0}, {"done", 0}}}},
      // ... also when the shell ends on the last input: the job holds its output open, and the shell is
      // asked for no status all the same.
      {On::Both,
       {"a shell that exits on the last input beside a background job",
        {"sleep 10 &", "echo bye; exit 3"},
        keep,
        {{"", 0}, {"bye", {}}}}},
      // The shell inherits no descriptor of this process but the standard streams.
      {On::Both, {"an inheritable descriptor of the caller", {inheritable.probe()}, keep, {{"closed", 0}}}},
  };
  std::vector<Case<Command>> cases;
  for (auto& fault : faults) {
    if (fault.on == On::Both || (fault.on == On::Terminal) == in_terminal) cases.push_back(std::move(fault.c));
  }
  for (auto& c : option_cases<Command>()) cases.push_back(std::move(c));
  return cases;
}

TEST(CaptureFaults, OverPipes) {
  const InheritableFd inheritable;
  for (const auto& c : fault_cases<ProcessCommand>(inheritable)) check(sh_options<ProcessCommand>(), c);
}

TEST(CaptureFaults, InATerminal) {
  const InheritableFd inheritable;
  for (const auto& c : fault_cases<PtyCommand>(inheritable)) check(sh_options<PtyCommand>(), c);
}

// How outputs end, for sh and bash (named, or sh as the default shell): a terminal records what the pipes
// record. Without prompts, what ends without a line feed is output, and a line that grows keeps its
// output going however slowly it grows.
template <class Command>
void check_output_endings(std::optional<std::string> shell) {
  using Options = ShellOptions<Command>;
  const test_support::TempDir home;
  // No start-up file of the user's: what a shell prints at start-up is covered by its own test.
  const auto at_home = [&home](Options& o) { o.command.env("HOME", home.path().string()); };
  const std::string long_line(1'000'000, 'a');
  const std::vector<Case<Command>> cases = {
      {"a last line without a line feed", {"printf 'abc\\ndef'", "echo next"}, at_home, {{"abc\ndef", 0}, {"next", 0}}},
      {"a last carriage return", {"printf 'done\\r'", "echo next"}, at_home, {{"done", 0}, {"next", 0}}},
      {"a line slower than the I/O time-out",
       {"for i in 1 2 3 4 5 6 7 8; do printf .; sleep 0.1; done; echo done", "echo next"},
       at_home,
       {{"........done", 0}, {"next", 0}}},
      {"a heredoc", {"cat <<EOF\nfirst\n  second\nEOF", "echo next"}, at_home, {{"first\n  second", 0}, {"next", 0}}},
      {"a long line without breaks", {"head -c 1000000 /dev/zero | tr '\\0' a"}, at_home, {{long_line, 0}}},
      {"an unfinished escape sequence",
       {"printf '\\033[31'"},
       at_home,
       {},
       IoErrorKind::InvalidData,
       "Unfinished ANSI escape sequence"},
  };
  for (const auto& c : cases) check(command_line_options<Command>(shell), c);
}

TEST(CaptureFaults, OutputEndingsOfTheDefaultShellOverPipes) { check_output_endings<ProcessCommand>(std::nullopt); }
TEST(CaptureFaults, OutputEndingsOfTheDefaultShellInATerminal) { check_output_endings<PtyCommand>(std::nullopt); }
TEST(CaptureFaults, OutputEndingsOfShOverPipes) { check_output_endings<ProcessCommand>("sh"); }
TEST(CaptureFaults, OutputEndingsOfShInATerminal) { check_output_endings<PtyCommand>("sh"); }
TEST(CaptureFaults, OutputEndingsOfBashOverPipes) { check_output_endings<ProcessCommand>("bash"); }
TEST(CaptureFaults, OutputEndingsOfBashInATerminal) { check_output_endings<PtyCommand>("bash"); }

// Processes that inputs start end with their run, however it ends. Each input writes the pids of what it
// starts to a file; once the run is over, none of them runs any more.
template <class Command>
std::vector<Case<Command>> leftover_cases(const std::string& pids, bool adopting) {
  using Options = ShellOptions<Command>;
  const std::string note = " >> " + pids;
  const std::string shell = "echo $$" + note + "; ";
  std::vector<Case<Command>> cases = {
      {"a foreground command still running when its output ends",
       {shell + "sh -c 'echo $$" + note + "; exec sleep 300'", "echo next"},
       [](Options&) {},
       {{"", {}}, {"", {}}}},
      {"a busy one", {shell + "sh -c 'echo $$" + note + "; exec yes' > /dev/null"}, [](Options&) {}, {{"", {}}}},
      {"a background job",
       {shell + "sleep 300 & echo $!" + note, "echo done"},
       [](Options&) {},
       {{"", 0}, {"done", 0}}},
      {"an orphan", {shell + "(sleep 300 & echo $!" + note + ")"}, [](Options&) {}, {{"", 0}}},
      {"a failed run",
       {shell + "sleep 300 & echo $!" + note, "printf '\\377\\n'"},
       [](Options&) {},
       {},
       IoErrorKind::InvalidData,
       "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  // What made a session of its own is found through its parent, or once that is gone (the shell too
  // ends at the end of its input) only by a process that takes in orphans.
  if (adopting) {
    cases.push_back({"a job in a session of its own",
                     {shell + "setsid -w sh -c 'echo $$" + note + "; exec sleep 300' &"},
                     [](Options&) {},
                     {{"", 0}}});
    cases.push_back(
        {"a daemon", {shell + "setsid -f sh -c 'echo $$" + note + "; exec sleep 300'"}, [](Options&) {}, {{"", 0}}});
  }
  return cases;
}

// This process takes in orphaned descendants for the scope, as the program does.
class AdoptingOrphans {
 public:
  AdoptingOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptingOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  AdoptingOrphans(const AdoptingOrphans&) = delete;
  AdoptingOrphans& operator=(const AdoptingOrphans&) = delete;
};

template <class Command>
void check_nothing_left(bool adopting) {
  std::optional<AdoptingOrphans> adopt;
  if (adopting) adopt.emplace();
  const test_support::TempDir dir;
  const std::string pids = (dir.path() / "pids").string();
  for (const auto& c : leftover_cases<Command>(pids, adopting)) {
    std::filesystem::remove(pids);
    check(command_line_options<Command>(std::nullopt), c);
    SCOPED_TRACE(c.name);
    const auto started = test_kit::pids_in_file(pids);
    // The shell and what it started, each noted once.
    EXPECT_EQ(started.size(), 2u);
    for (const pid_t pid : started) {
      EXPECT_TRUE(test_kit::eventually([pid] { return !test_kit::process_runs(pid); }))
          << "pid " << pid << " still runs";
      if (test_kit::process_runs(pid)) ::kill(pid, SIGKILL);
    }
  }
}

TEST(CaptureFaults, NothingLeftOverPipes) { check_nothing_left<ProcessCommand>(false); }
TEST(CaptureFaults, NothingLeftInATerminal) { check_nothing_left<PtyCommand>(false); }
TEST(CaptureFaults, NothingLeftOverPipesTakingInOrphans) { check_nothing_left<ProcessCommand>(true); }
TEST(CaptureFaults, NothingLeftInATerminalTakingInOrphans) { check_nothing_left<PtyCommand>(true); }

}  // namespace
}  // namespace quendle
