// Reading a 50 MB SVG written by the default template through an 8 KiB buffer: our pull reader (events only, and events
// with every tag's attributes read) beside expat parsing the same bytes in 8 KiB pieces with empty
// handlers. bytes_per_second counts the document's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "snapshot_document.hpp"

namespace {

void BM_Reader(benchmark::State& state) { bench::read_snapshot_events(state, false); }
void BM_ReaderWithAttributes(benchmark::State& state) { bench::read_snapshot_events(state, true); }

void BM_Expat(benchmark::State& state) {
  const std::string& doc = bench::snapshot_document();
  if (doc.empty()) {
    state.SkipWithError("rendering the snapshot failed");
    return;
  }
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::size_t events = 0;
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(d); },
        [](void* d, const XML_Char*) { ++*static_cast<std::size_t*>(d); });
    XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int) { ++*static_cast<std::size_t*>(d); });
    for (std::size_t at = 0; at < doc.size(); at += 8192) {
      const std::size_t n = std::min<std::size_t>(8192, doc.size() - at);
      if (XML_Parse(parser, doc.data() + at, static_cast<int>(n), at + n == doc.size()) != XML_STATUS_OK) {
        state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
        break;
      }
    }
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace

BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWithAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
