// Reading a 50 MB snapshot written by the default template back into a transcript through an 8 KiB
// buffer, beside the bare XML reader pulling the same bytes (the floor). bytes_per_second counts
// the document's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include <quendle/snapshot/parse_error.hpp>
#include <quendle/transcript.hpp>
#include <xml/reader.hpp>

#include "snapshot_document.hpp"

namespace {

void BM_FromSvg(benchmark::State& state) {
  const std::string& doc = bench::snapshot_document();
  if (doc.empty()) {
    state.SkipWithError("rendering the snapshot failed");
    return;
  }
  std::size_t interactions = 0;
  for (auto _ : state) {
    xml::MemorySource source(doc);
    xml::BufferedReader input(source);
    auto transcript = quendle::Transcript::from_svg(input);
    if (!transcript) {
      state.SkipWithError(transcript.error().message().c_str());
      return;
    }
    interactions = transcript->size();
    benchmark::DoNotOptimize(transcript);
  }
  state.counters["interactions"] = static_cast<double>(interactions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_XmlReaderAlone(benchmark::State& state) { bench::read_snapshot_events(state, false); }

}  // namespace

BENCHMARK(BM_FromSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReaderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
