// Rendering whole images with Template::render into a discarding writer, default and pure-SVG: a
// transcript with 10 MB of colour-heavy output (a style change every few characters) and a typical
// one with 2 KB.
//   taskset -c 3 build/bench/template_bench --benchmark_repetitions=5
// (the _New cases: constructing a Template, which compiles the embedded templates once a process)
// bytes_per_second counts the bytes of the outputs' text (escape sequences not included).

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "quendle/svg/data/json_form.hpp"
#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"
#include "svg/helpers/register_helpers.hpp"

namespace {

// Lines of short runs, each with its own style: basic, 256-colour and RGB colours, effects,
// inversion; characters that need escaping now and then.
std::string color_heavy_ansi(std::size_t text_bytes) {
  static const char* const styles[] = {"\x1b[31m",   "\x1b[1;32m", "\x1b[38;5;208m", "\x1b[38;2;167;87;255m",
                                       "\x1b[4;44m", "\x1b[0m",    "\x1b[3;93m",     "\x1b[2m",
                                       "\x1b[7;36m", "\x1b[0;45m", "\x1b[9m",        "\x1b[0;1m"};
  static const char* const runs[] = {"ab", "cde", "f<g", "hij", "k&l", "mn", "op\"q", "rs"};
  std::string out;
  std::size_t text = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; text < text_bytes; ++i) {
    out += styles[i % 12];
    const std::string_view run = runs[(i * 5) % 8];
    out += run;
    text += run.size();
    column += run.size();
    if (column >= 76) {
      out += '\n';
      ++text;
      column = 0;
    }
  }
  return out;
}

// `ls -l` like lines, a few coloured names.
std::string typical_ansi(std::size_t text_bytes) {
  std::string out;
  std::size_t text = 0;
  for (int i = 0; text < text_bytes; ++i) {
    const std::string line = "-rw-r--r-- 1 user user  " + std::to_string(1000 + i * 37) + " Dec 26 12:00 ";
    const std::string name = "file_" + std::to_string(i) + (i % 3 == 0 ? ".sh" : ".txt");
    out += line;
    out += i % 3 == 0 ? "\x1b[1;32m" + name + "\x1b[0m\n" : name + "\n";
    text += line.size() + name.size() + 1;
  }
  return out;
}

struct Fixture {
  quendle::Transcript transcript;
  std::size_t text_bytes = 0;

  Fixture(std::size_t total_text, std::size_t interactions, std::string (*make)(std::size_t)) {
    for (std::size_t i = 0; i < interactions; ++i) {
      auto output = styled_text::StyledString::from_ansi(make(total_text / interactions));
      text_bytes += output->text().size();
      transcript.add_interaction(quendle::Interaction(quendle::UserInput("cat log", "$"), std::move(*output),
                                                      quendle::ExitStatus(static_cast<std::int32_t>(i % 3))));
    }
  }
};

const Fixture& large() {
  static const Fixture f(10 * 1000 * 1000, 10, color_heavy_ansi);
  return f;
}
const Fixture& small() {
  static const Fixture f(2000, 1, typical_ansi);
  return f;
}

class NullWriter final : public handlebars::Writer {
 public:
  std::expected<void, std::string> write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

void render(benchmark::State& state, const Fixture& f, bool pure = false) {
  const quendle::svg::Template tpl = pure ? quendle::svg::Template::pure(quendle::svg::TemplateOptions{})
                                          : quendle::svg::Template(quendle::svg::TemplateOptions{});
  std::size_t image = 0;
  for (auto _ : state) {
    NullWriter out;
    auto r = tpl.render(f.transcript, out);
    if (!r) state.SkipWithError(r.error().message().c_str());
    image = out.written;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
  state.counters["image_MB"] = static_cast<double>(image) / 1e6;
}

void BM_DefaultLarge(benchmark::State& state) { render(state, large()); }
BENCHMARK(BM_DefaultLarge)->Unit(benchmark::kMillisecond);

void BM_DefaultSmall(benchmark::State& state) { render(state, small()); }
BENCHMARK(BM_DefaultSmall)->Unit(benchmark::kMicrosecond);

void BM_PureLarge(benchmark::State& state) { render(state, large(), true); }
BENCHMARK(BM_PureLarge)->Unit(benchmark::kMillisecond);

void BM_PureSmall(benchmark::State& state) { render(state, small(), true); }
BENCHMARK(BM_PureSmall)->Unit(benchmark::kMicrosecond);

// What a process does once before its first rendering: compiling the embedded templates.
void BM_DefaultNew(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quendle::svg::Template(quendle::svg::TemplateOptions{}));
}
BENCHMARK(BM_DefaultNew)->Unit(benchmark::kMicrosecond);

void BM_PureNew(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quendle::svg::Template::pure(quendle::svg::TemplateOptions{}));
}
BENCHMARK(BM_PureNew)->Unit(benchmark::kMicrosecond);

// What every rendering does before the engine starts: the JSON value of the template data (and
// how large its document is).
void BM_DataLarge(benchmark::State& state) {
  const quendle::svg::TemplateOptions options;
  const quendle::svg::LayoutConstants constants = quendle::svg::layout_constants();
  const Fixture& f = large();
  for (auto _ : state) {
    auto value = quendle::svg::template_value(options, f.transcript, constants);
    if (!value) state.SkipWithError("no data");
    state.counters["doc_MB"] = static_cast<double>(value->root().document_bytes()) / 1e6;
    benchmark::DoNotOptimize(value->root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text_bytes));
}
BENCHMARK(BM_DataLarge)->Unit(benchmark::kMillisecond);

// `set ... append=true` builds a text piece by piece; the cost of N appends should grow with N.
void BM_SetAppend(benchmark::State& state) {
  handlebars::Registry registry;
  registry.set_strict_mode(true);
  quendle::svg::helpers::register_helpers(registry);
  const auto tpl = *handlebars::Template::compile(
      "{{#scope s=\"\"}}{{#each (range 0 n)}}{{#set @../s append=true}}<text x=\"{{this}}\">ab</text>{{/set}}{{/each}}"
      "{{len @s}}{{/scope}}");
  const json::Value data = json::Value::object({{"n", state.range(0)}});
  for (auto _ : state) {
    auto out = registry.render_template_to_string(tpl, data);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetAppend)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
