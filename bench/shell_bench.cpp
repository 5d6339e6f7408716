// Capture time is bounded by the I/O time-out by design: every read of output ends with one full wait.
// This measures what a capture costs beyond those waits, and how much CPU the capturing process burns
// while it waits (none of it should be busy waiting).

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "quendle/shell/pty_backend.hpp"
#include "quendle/shell/capture.hpp"
#include "quendle/shell/options.hpp"
#include "quendle/transcript.hpp"
#include "smoke.hpp"

namespace {

using namespace std::chrono_literals;
using quendle::Transcript;
using quendle::UserInput;

const int INPUTS = bench::workload(20, 2);
constexpr auto TIMEOUT = 50ms;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class Command>
void capture_true(benchmark::State& state, Command command) {
  const bool status_check = state.range(0) != 0;
  double wall = 0, cpu = 0, waits = 0;
  for (auto _ : state) {
    quendle::shell::ShellOptions<Command> options(command);
    if (status_check) options.status_check = quendle::shell::StatusCheck::posix();
    options.io_timeout = TIMEOUT;
    options.init_timeout = 0ms;
    std::vector<UserInput> inputs(INPUTS, UserInput::command("true"));

    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    auto transcript = Transcript::from_inputs(options, std::move(inputs));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!transcript || transcript->size() != static_cast<std::size_t>(INPUTS)) {
      state.SkipWithError("capture failed");
      return;
    }
    wall += elapsed.count();
    cpu += cpu_seconds() - cpu_before;
    // By design: the start-up drain, one wait per read of output (two per input with the status query),
    // and a quarter of the time-out before the shell is terminated.
    const double reads = INPUTS * (status_check ? 2 : 1);
    waits += std::chrono::duration<double>(TIMEOUT).count() * (1 + reads + 0.25);
    benchmark::DoNotOptimize(transcript);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["overhead_ms_per_input"] = (wall - waits) / runs / INPUTS * 1e3;
  state.counters["cpu_percent_of_wall"] = cpu / wall * 100;
}

void BM_CapturePipes(benchmark::State& state) { capture_true(state, quendle::traits::ProcessCommand("sh")); }
void BM_CapturePty(benchmark::State& state) {
  quendle::pty::PtyCommand command("sh");
  command.env("TERM", "dumb");
  capture_true(state, command);
}

BENCHMARK(BM_CapturePipes)
    ->ArgName("status_check")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(bench::iterations(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CapturePty)
    ->ArgName("status_check")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(bench::iterations(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
