// The text diff report of two long outputs that differ in 1% of their lines, as a failed snapshot test
// prints it (width 4, right aligned). Peak memory is the process's, fixture included.
#include <sys/resource.h>

#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "styled_text/text_diff.hpp"

using namespace styled_text;

namespace {

struct Outputs {
  std::string recorded;
  std::string rerun;
};

Outputs outputs(int lines) {
  std::mt19937 rng{42};
  Outputs out;
  for (int i = 0; i < lines; ++i) {
    const std::string line = fmt::format("12:{:02}:{:02} INFO worker-{} processed item {} in {} ms", i / 60 % 60,
                                         i % 60, rng() % 32, rng() % 1'000'000, rng() % 500);
    out.recorded += line;
    out.recorded += '\n';
    if (rng() % 100 == 0) {
      std::string changed = line;
      changed[changed.size() - 4] = static_cast<char>('0' + rng() % 10);
      changed += " (retried)";
      out.rerun += changed;
    } else {
      out.rerun += line;
    }
    out.rerun += '\n';
  }
  return out;
}

void report(benchmark::State& state) {
  const Outputs texts = outputs(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    TextDiff{texts.recorded, texts.rerun}.append_to(out, {.width = 4, .align = TextDiffLayout::Align::Right});
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["report_bytes"] = static_cast<double>(bytes);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

// 100 000 lines take the linear-space search; 3 000 lines (9 million cells) still fill the table.
BENCHMARK(report)->Name("TextDiff/1pc_changed")->Arg(100'000)->Arg(3'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
