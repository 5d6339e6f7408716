// `quendle-cli test` as a user runs it: 20 snapshots of 5 inputs each, re-run through sh with a 100 ms
// I/O time-out. Every read of output ends with one full wait by design, so the figure that matters is
// the time per input beyond those waits.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quendle/shell/capture.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "smoke.hpp"

extern char** environ;

namespace {

const int FILES = bench::workload(20, 1);
constexpr int INPUTS = 5;
constexpr double TIMEOUT_S = 0.1;

// The five inputs recorded through sh and rendered as the default image, as `exec` writes it.
std::string snapshot() {
  using namespace std::chrono_literals;
  quendle::shell::ShellOptions<> options;
  options.io_timeout = 100ms;
  options.init_timeout = 0ms;
  std::vector<quendle::UserInput> inputs;
  for (const char* input : {"echo hello", "printf '\\033[1;32mok\\033[0m and \\033[41mbad\\033[0m\\n'", "seq 1 30",
                            "printf 'a\\tb\\n' && echo done", "false"}) {
    inputs.push_back(quendle::UserInput::command(input));
  }
  auto transcript = quendle::Transcript::from_inputs(options, std::move(inputs));
  if (!transcript) return {};
  std::string svg;
  handlebars::StringWriter out(svg);
  if (!quendle::svg::Template(quendle::svg::TemplateOptions{}).render(*transcript, out)) return {};
  return svg;
}

// Runs the program with its output thrown away; its exit status.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_TestCommand(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("quendle_test_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> args = {
      QUENDLE_BINARY_DIR "/cli/quendle-cli", "test", "-s", "sh", "-T", "100ms", "-c", "never"};
  const std::string svg = snapshot();
  if (svg.empty()) {
    state.SkipWithError("recording the snapshot failed");
    return;
  }
  for (int i = 0; i < FILES; ++i) {
    const auto path = dir / ("snapshot" + std::to_string(i) + ".svg");
    std::ofstream(path) << svg;
    args.push_back(path.string());
  }
  double wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = run(args);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("the snapshots did not pass");
      break;
    }
  }
  std::filesystem::remove_all(dir);
  // Per file: the start-up drain, two reads per input (output and exit status), a quarter of the
  // time-out before the shell is ended.
  const double waits = FILES * TIMEOUT_S * (1 + 2 * INPUTS + 0.25);
  const double runs = static_cast<double>(state.iterations());
  state.counters["overhead_ms_per_input"] = (wall / runs - waits) / (FILES * INPUTS) * 1e3;
  state.counters["waits_s"] = waits;
}

BENCHMARK(BM_TestCommand)->Iterations(bench::iterations(3))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
