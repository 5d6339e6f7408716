// Rendering a console-shaped SVG template (100,000 lines, each a few styled spans) into a buffer,
// with our engine and with the reference JavaScript engine (run once with node in the same run).
//   build/bench/handlebars_bench
// "speedup" on the first benchmark is the reference's time per render divided by ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <json/builder.hpp>
#include <json/parse.hpp>
#include <json/writer.hpp>

#include "handlebars/registry.hpp"
#include "smoke.hpp"

namespace {

// Builds one template and one data document and times their rendering by two engines. The document
// is made once and shared: the C++ registry renders it directly, while node gets it as JSON in a
// file together with the template. The node run is made on first use and its result, or its
// failure, is kept for the rest of the process. Both benchmarks read that result, the first one
// after its timed loop, so that starting node falls outside the measurement.
constexpr int LINES = 100000;

// The raw string needs its own delimiter because the text contains a parenthesis followed by a
// quote, in the transform attribute, which would end a plain raw string. The italic class is
// nested in the bold one, so italic without bold writes nothing.
const char* TEMPLATE = R"tpl(<svg xmlns="http://www.w3.org/2000/svg" width="{{width}}" height="{{height}}">
  <g class="container fg7">
{{#each lines}}
    <g transform="translate(10 {{y}})"><text>{{#each spans}}<tspan{{#if bold}} class="bold{{#if italic}} italic{{/if}}"{{/if}}{{#if fg}} style="fill: {{fg}};"{{/if}}>{{text}}</tspan>{{/each}}</text></g>
{{/each}}
  </g>
</svg>
)tpl";

json::Document make_data() {
  const char* words[] = {"total 42", "drwxr-xr-x", "src/", "<dir>", "a & b", "\"quoted\"", "it's", "x=1"};
  const char* colors[] = {"#ff8000", "#102030", "#a757ff"};
  json::Builder b;
  b.begin_object().key("width").integer(720).key("height").number(16.8 * LINES + 20.4);
  b.key("lines").begin_array();
  for (int i = 0; i < LINES; ++i) {
    b.begin_object().key("y").number(14.9 + 16.8 * i).key("spans").begin_array();
    int n = 2 + i % 4;
    for (int s = 0; s < n; ++s) {
      b.begin_object().key("text").string(std::string(words[(i + s) % 8]) + " " + std::to_string(i));
      if ((i + s) % 3 == 0) b.key("bold").boolean(true);
      // A multiple of 6 is also a multiple of 3, so an italic span is bold too, as the template's
      // nesting requires.
      if ((i + s) % 6 == 0) b.key("italic").boolean(true);
      if ((i + s) % 5 == 0) b.key("fg").string(colors[(i + s) % 3]);
      b.end_object();
    }
    b.end_array().end_object();
  }
  b.end_array().end_object();
  return b.finish();
}

// The document is static because the returned reference points into it.
const json::Value& data() {
  static const json::Document d = make_data();
  return d.root();
}

// An empty error marks success; the other fields are meaningful only then.
struct Reference {
  double seconds = 0;
  std::size_t bytes = 0;
  std::string output;
  std::string error;
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    const std::string dir = QUENDLE_SOURCE_DIR "/support/handlebars/reference";
    const std::string in = QUENDLE_BINARY_DIR "/handlebars_bench_input.json";
    const std::string out = QUENDLE_BINARY_DIR "/handlebars_bench_reference.txt";
    {
      std::string input;
      json::Writer w(input);
      w.begin_object().key("template").string(TEMPLATE).key("data").value(data());
      w.key("iterations").integer(bench::iterations(5));
      w.end_object().flush();
      // The temporary stream closes at the end of this statement, so the file is complete before
      // node starts.
      std::ofstream(in) << input;
    }
    std::string cmd = "node '" + dir + "/bench.js' '" + in + "' '" + out + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      r.error = "cannot run node";
      return r;
    }
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // The output is read to its end before this waits for the process. A missing node shows up
    // here, as a non-zero status from the shell, since popen itself still succeeds.
    if (pclose(p) != 0 || text.empty()) {
      r.error = "the reference engine failed (run scripts/setup)";
      return r;
    }
    const auto result = json::parse(text);
    if (!result) {
      r.error = "unreadable result of the reference engine: " + result.error().message();
      return r;
    }
    r.seconds = result->find("seconds_per_render").value_or(json::Value()).to_double();
    r.bytes = static_cast<std::size_t>(result->find("bytes").value_or(json::Value()).to_double());
    std::ifstream o(out, std::ios::binary);
    std::stringstream ss;
    ss << o.rdbuf();
    r.output = ss.str();
    return r;
  }();
  return ref;
}

void BM_HandlebarsConsole(benchmark::State& state) {
  handlebars::Registry registry;
  if (!registry.register_template_string("main", TEMPLATE)) {
    state.SkipWithError("template does not compile");
    return;
  }
  const json::Value& d = data();
  std::string out;
  double total = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    out.clear();
    handlebars::StringWriter writer(out);
    auto start = std::chrono::steady_clock::now();
    // Only the render call is added to the total; clearing the buffer and making the writer stay
    // out of the speedup.
    auto r = registry.render("main", d, writer);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++count;
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * LINES);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
  const Reference& ref = reference();
  if (ref.error.empty()) {
    // With 2 s spent on 4 renders and 3 s per render in the reference, this gives 3 / 0.5 = 6. If
    // the reference failed, both counters are left out and our own timing still stands.
    state.counters["speedup"] = ref.seconds / (total / static_cast<double>(count));
    state.counters["same_output"] = ref.output == out ? 1 : 0;
  }
}
BENCHMARK(BM_HandlebarsConsole)->Unit(benchmark::kMillisecond)->MinTime(bench::min_time(2.0));

void BM_ReferenceJsConsole(benchmark::State& state) {
  const Reference& ref = reference();
  if (!ref.error.empty()) {
    state.SkipWithError(ref.error.c_str());
    return;
  }
  // Nothing is run here: the loop reports the time that node measured, which is why the
  // registration asks for manual time and a single iteration.
  for (auto _ : state) state.SetIterationTime(ref.seconds);
  state.SetItemsProcessed(state.iterations() * LINES);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ref.bytes));
}
BENCHMARK(BM_ReferenceJsConsole)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
