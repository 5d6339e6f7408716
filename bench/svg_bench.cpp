// Building the template data, its JSON value and its compact JSON text for a transcript with 10 MB
// of colour-heavy output. bytes_per_second counts the bytes of output text; the JSON benchmark also
// reports the rate of JSON text written. The _Small cases take one short interaction with every
// option set, where the options are most of what is written.

#include <cstdint>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"

namespace {

// Measures the stages from a transcript to its JSON: options turn the transcript into template
// data, which then becomes either a JSON value in memory or text sent to a sink. The large cases
// share one transcript, built on first use and only read afterwards. What a benchmark isolates
// depends on what it prepares before the loop or while timing is paused, so moving a line across
// those borders changes the meaning of its figure. Rates are taken over the visible text of the
// transcript, which lets the stages be compared with each other.
constexpr std::size_t TARGET_TEXT_BYTES = 10 * 1024 * 1024;

// Lines of short words, each in its own colour or effect: basic, 256-colour and RGB colours.
std::string colorful_ansi(std::size_t text_bytes) {
  // Only one entry is a reset, so effects pile up until it comes round: the bold of the second
  // entry still holds at the underlined fifth.
  static const char* const styles[] = {"\x1b[31m",   "\x1b[1;32m", "\x1b[38;5;208m", "\x1b[38;2;167;87;255m",
                                       "\x1b[4;44m", "\x1b[0m",    "\x1b[3;93m",     "\x1b[2m"};
  // The quotes and the tab need escaping in JSON, and the last word is a single character of two
  // bytes.
  static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "\"q\"", "tab\there", "\xc2\xbb"};
  std::string out;
  // Counts visible bytes only. Escape sequences are left out, so the returned string is much
  // longer than the size asked for.
  std::size_t text = 0;
  std::size_t i = 0;
  std::size_t column = 0;
  while (text < text_bytes) {
    out += styles[i % 8];
    // Since 5 and 8 share no factor, the steps visit every word, in the order 0, 5, 2, 7, 4, 1, 6,
    // 3. Style and word both repeat after eight steps, so a given word always follows the same
    // sequence.
    const std::string_view word = words[(i * 5) % 8];
    out += word;
    out += ' ';
    text += word.size() + 1;
    column += word.size() + 1;
    // The column counts bytes and is tested after a word is added, so a broken line has between
    // 101 and 109 of them. The first one has 104: two rounds of eight words make 94, "alpha"
    // brings it to exactly 100, which is not enough, and the quoted word adds 4.
    if (column > 100) {  // some lines longer than the wrap width
      out += '\n';
      ++text;
      column = 0;
    }
    ++i;
  }
  return out;
}

// Ten interactions of a little over 1 MiB of visible text each, with exit statuses cycling through
// 0, 1 and 2. The text size is summed as parsed, without escape sequences, and is what the rates
// are based on.
struct Fixture {
  quendle::Transcript transcript;
  std::size_t text_bytes = 0;

  Fixture() {
    for (int i = 0; i < 10; ++i) {
      auto output = styled_text::StyledString::from_ansi(colorful_ansi(TARGET_TEXT_BYTES / 10));
      // Has to come before the output is moved into the interaction below.
      text_bytes += output->text().size();
      transcript.add_interaction(
          quendle::Interaction(quendle::UserInput("cat log", "$"), std::move(*output), quendle::ExitStatus(i % 3)));
    }
  }
};

// Built on the first call, which the benchmarks make ahead of their loops, so the parsing it takes
// is not timed. A run that filters out the large cases never builds it.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Counts the bytes and discards them, so that a measurement holds the cost of producing JSON text
// and none of storing it. It always reports success, since a default error code means no error.
class NullSink final : public json::Sink {
 public:
  std::error_code write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

// Dropping the data at the end of each iteration is timed along with building it.
void BM_RenderData(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  for (auto _ : state) {
    auto data = options.render_data(f.transcript);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
}
BENCHMARK(BM_RenderData)->Unit(benchmark::kMillisecond);

void BM_JsonText(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  // Rendered once before the loop; the iterations only write it out.
  const auto data = options.render_data(f.transcript);
  std::size_t json_bytes = 0;
  for (auto _ : state) {
    NullSink sink;
    const auto error = quendle::svg::write_json_text(sink, *data);
    benchmark::DoNotOptimize(error);
    json_bytes = sink.written;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
  state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
  // The total over all iterations is handed over and the library divides it by the elapsed time.
  // This rate is shown with prefixes based on 1024, whereas json_MB above uses millions of bytes.
  state.counters["json_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(json_bytes * state.iterations()), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_JsonText)->Unit(benchmark::kMillisecond);

// Both stages together, with fresh data in each round, as a single export would run them.
void BM_RenderDataAndJsonText(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  for (auto _ : state) {
    auto data = options.render_data(f.transcript);
    NullSink sink;
    const auto error = quendle::svg::write_json_text(sink, *data);
    benchmark::DoNotOptimize(error);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
}
BENCHMARK(BM_RenderDataAndJsonText)->Unit(benchmark::kMillisecond);

void BM_JsonValue(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  // The complete data keeps a pointer to these constants, so they must be declared first and
  // outlive it.
  const quendle::svg::LayoutConstants constants;
  for (auto _ : state) {
    // Rendering the data is inside the loop, so this figure covers data and value together,
    // including their destruction.
    const quendle::svg::CompleteHandlebarsData complete{*options.render_data(f.transcript), &constants};
    auto value = quendle::svg::to_json_value(complete);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
}
BENCHMARK(BM_JsonValue)->Unit(benchmark::kMillisecond);

// The value alone: its data is built beforehand and it is dropped outside the timing. value_MB is
// the memory the value holds, value_per_text_byte that memory over the bytes of output text.
void BM_JsonValueBuild(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  const quendle::svg::LayoutConstants constants;
  const quendle::svg::CompleteHandlebarsData complete{*options.render_data(f.transcript), &constants};
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The optional lets the value be destroyed at a chosen point. As a plain local it would go at
    // the end of the loop body, after timing has resumed.
    std::optional<json::Document> value;
    value.emplace(*quendle::svg::to_json_value(complete));
    state.PauseTiming();
    // Read before the reset, while the value still exists. Every round builds from the same data,
    // so the last figure stands for all.
    bytes = value->bytes();
    value.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
  state.counters["value_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["value_per_text_byte"] = static_cast<double>(bytes) / static_cast<double>(f.text_bytes);
}
BENCHMARK(BM_JsonValueBuild)->Unit(benchmark::kMillisecond);

// Dropping the value alone; a fixed number of iterations, since each builds a value untimed.
void BM_JsonValueDrop(benchmark::State& state) {
  const Fixture& f = fixture();
  const quendle::svg::TemplateOptions options;
  const quendle::svg::LayoutConstants constants;
  const quendle::svg::CompleteHandlebarsData complete{*options.render_data(f.transcript), &constants};
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<json::Document> value;
    value.emplace(*quendle::svg::to_json_value(complete));
    state.ResumeTiming();
    value.reset();
  }
}
// Left to choose, the library would go by the short timed part and could ask for a great many
// rounds, each with a full build that the timing does not show.
BENCHMARK(BM_JsonValueDrop)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every optional part of the options present, so that each of them is written.
quendle::svg::TemplateOptions full_options() {
  quendle::svg::TemplateOptions options;
  options.line_height = 1.4;
  options.advance_width = 0.6;
  options.additional_styles = "@import url(x.css);";
  options.window = quendle::svg::WindowOptions{"Demo"};
  options.scroll = quendle::svg::ScrollOptions{};
  options.line_numbers =
      quendle::svg::LineNumberingOptions{.continued = quendle::svg::ContinuedLineNumbers::with_mark("...")};
  return options;
}

// One command with two visible characters of output, so the text itself adds next to nothing to
// the small cases.
const quendle::Transcript& small_transcript() {
  static const quendle::Transcript transcript = [] {
    quendle::Transcript t;
    t.add_interaction(quendle::Interaction(quendle::UserInput("echo hi", "$"),
                                           *styled_text::StyledString::from_ansi("\x1b[32mhi\x1b[0m"),
                                           quendle::ExitStatus(0)));
    return t;
  }();
  return transcript;
}

// No byte rate is set, because with so little text the time per call is the useful figure.
void BM_JsonTextSmall(benchmark::State& state) {
  const quendle::svg::TemplateOptions options = full_options();
  const auto data = options.render_data(small_transcript());
  for (auto _ : state) {
    NullSink sink;
    const auto error = quendle::svg::write_json_text(sink, *data);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_JsonTextSmall)->Unit(benchmark::kMicrosecond);

void BM_JsonValueSmall(benchmark::State& state) {
  const quendle::svg::TemplateOptions options = full_options();
  const quendle::svg::LayoutConstants constants;
  // Prepared once and only read by the loop, so rendering the data stays out of the figure, unlike
  // in the large value benchmark that renders in each round.
  const quendle::svg::CompleteHandlebarsData complete{*options.render_data(small_transcript()), &constants};
  for (auto _ : state) {
    auto value = quendle::svg::to_json_value(complete);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_JsonValueSmall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
