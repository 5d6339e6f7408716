// Building, line splitting, ANSI parsing and writing of styled text.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "styled_text/ansi_writer.hpp"
#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"

using namespace styled_text;

namespace {

// Measures styled text at scale: assembling it from runs, cutting it into lines, parsing it from
// ANSI and writing it back. The large inputs sit in function-local statics, so each is generated
// on first use and then shared by the benchmarks that need it. Their random generators have fixed
// seeds, which keeps the inputs the same from run to run and the figures comparable. Benchmarks
// fetch their input before the timed loop, so generating it is not measured.
const TextStyle RED{.fg = ColorSpec::ansi(1)};
const TextStyle BOLD_BLUE{.fg = ColorSpec::indexed(33), .effects = EffectFlags::BOLD};

// One million short runs, the style alternating between them.
void BM_BuildAlternatingRuns(benchmark::State& state) {
  constexpr int runs = 1'000'000;
  for (auto _ : state) {
    StyledStringBuilder builder;
    for (int i = 0; i < runs; ++i) {
      // Neighbouring runs differ in colour and in effects, so no two of them can be joined into
      // one span.
      builder.set_style((i & 1) != 0 ? RED : BOLD_BLUE);
      (void)builder.push_text("word ");
    }
    // Building consumes the builder, hence the move and a new builder in each iteration.
    StyledString s = std::move(builder).build();
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * runs);
  // The pushed word is 5 bytes with its space, so an iteration counts 5 MB of text.
  state.SetBytesProcessed(state.iterations() * runs * 5);
}
BENCHMARK(BM_BuildAlternatingRuns)->Unit(benchmark::kMillisecond);

// About 100 MB of text in lines of varying length, with a style change every 80 bytes that ignores the lines.
const StyledString& hundred_megabytes() {
  static const StyledString text = [] {
    std::mt19937 rng{1};
    std::string plain;
    plain.reserve(100'000'100);
    while (plain.size() < 100'000'000) {
      // Zero words are possible and give an empty line.
      const int words = static_cast<int>(rng() % 12);
      // This overload appends the first n characters of the literal, here 1 to 11 of its 12; n = 3
      // appends "lor".
      for (int w = 0; w < words; ++w) plain.append("lorem ipsum ", 1 + rng() % 11);
      // About one line in eight ends in CR LF, so that splitting meets both line endings.
      plain += (rng() % 8 == 0) ? "\r\n" : "\n";
    }
    StyledStringBuilder builder;
    // Runs of 80 bytes cross line ends, so splitting has to cut spans as well as text. The text is
    // ASCII, so a cut at any byte leaves whole characters, and substr shortens the last piece.
    for (std::size_t at = 0, i = 0; at < plain.size(); at += 80, ++i) {
      builder.set_style((i & 1) != 0 ? RED : TextStyle{});
      (void)builder.push_text(std::string_view{plain}.substr(at, 80));
    }
    return std::move(builder).build();
  }();
  return text;
}

void BM_Lines100MB(benchmark::State& state) {
  const StyledString& text = hundred_megabytes();
  for (auto _ : state) {
    std::size_t lines = 0;
    std::uint64_t bytes = 0;
    for (const StyledStr line : text.as_str().lines()) {
      ++lines;
      // Both the text and the spans of a line go into the sum, which keeps the work on either from
      // being optimised away.
      bytes += line.size() + line.raw_spans().size();
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.text().size()));
}
BENCHMARK(BM_Lines100MB)->Unit(benchmark::kMillisecond);

// A lower bound: the generators stop after the line that reaches it, so inputs run slightly over.
constexpr std::size_t TEN_MEGABYTES = 10 * 1000 * 1000;

// Plain text with line feeds, as a build log would print.
const std::string& plain_input() {
  static const std::string text = [] {
    std::mt19937 rng{2};
    std::string s;
    while (s.size() < TEN_MEGABYTES) {
      const int words = static_cast<int>(rng() % 14);
      for (int w = 0; w < words; ++w) s.append("compiling src/module_x.cpp ", 1 + rng() % 26);
      s += '\n';
    }
    return s;
  }();
  return text;
}

// A style change every word, as `ls --color` or `grep --color` print.
const std::string& color_heavy_input() {
  static const std::string text = [] {
    // Each styled entry resets its style itself, so entries can follow one another in any order.
    // The last one also carries erase-in-line sequences, which set no style, and the short form of
    // the reset.
    static const char* const words[] = {
        "\x1b[0m\x1b[01;34mbuild\x1b[0m",  "\x1b[01;32mrun.sh\x1b[0m",     "notes.txt",
        "\x1b[01;31marchive.tar\x1b[0m",   "\x1b[38;5;208mwarning\x1b[0m", "\x1b[1;38;2;10;200;30mok\x1b[0m",
        "\x1b[35m\x1b[Kmatch\x1b[m\x1b[K",
    };
    std::mt19937 rng{3};
    std::string s;
    // The size includes the escape sequences, so the visible text is well below ten megabytes.
    while (s.size() < TEN_MEGABYTES) {
      for (int w = 0, n = 1 + static_cast<int>(rng() % 8); w < n; ++w) {
        s += words[rng() % std::size(words)];
        s += "  ";
      }
      s += '\n';
    }
    return s;
  }();
  return text;
}

// Throughput is counted over input bytes, escape sequences included. Dropping the parsed string at
// the end of a round is part of the time.
void parse_benchmark(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    auto parsed = StyledString::from_ansi(input);
    if (!parsed) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ParsePlain10MB(benchmark::State& state) { parse_benchmark(state, plain_input()); }
BENCHMARK(BM_ParsePlain10MB)->Unit(benchmark::kMillisecond);

void BM_ParseColorHeavy10MB(benchmark::State& state) { parse_benchmark(state, color_heavy_input()); }
BENCHMARK(BM_ParseColorHeavy10MB)->Unit(benchmark::kMillisecond);

// The same input handed over, as `capture` hands over its standard input: the text is written in place. The
// copy that each round hands over is made outside the timing.
void owned_parse_benchmark(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    state.PauseTiming();
    // Parsing takes the string over, so a round cannot reuse the one before it; the shared input
    // has to stay intact for the other benchmarks.
    std::string copy = input;
    state.ResumeTiming();
    auto parsed = StyledString::from_owned_ansi(std::move(copy));
    if (!parsed) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ParseOwnedPlain10MB(benchmark::State& state) { owned_parse_benchmark(state, plain_input()); }
BENCHMARK(BM_ParseOwnedPlain10MB)->Unit(benchmark::kMillisecond);

void BM_ParseOwnedColorHeavy10MB(benchmark::State& state) { owned_parse_benchmark(state, color_heavy_input()); }
BENCHMARK(BM_ParseOwnedColorHeavy10MB)->Unit(benchmark::kMillisecond);

void BM_WriteAnsiColorHeavy(benchmark::State& state) {
  // Parsed once ahead of the loop, so that only writing is timed.
  const StyledString parsed = *StyledString::from_ansi(color_heavy_input());
  std::size_t written = 0;
  for (auto _ : state) {
    const std::string out = to_ansi(parsed);
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The rate here is over the ANSI text produced, not over the input that was parsed, so it does
  // not compare directly with the parsing rates.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteAnsiColorHeavy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
