// The program's template helpers on their own: `set ... append=true`, which the templates use to
// build texts piece by piece, over 10^4 and 10^5 appends (the cost should grow with the count).
//   taskset -c 3 build/bench/template_bench --benchmark_repetitions=5

#include <cstdint>

#include <benchmark/benchmark.h>
#include <handlebars/handlebars.hpp>
#include <json/value.hpp>

#include "svg/helpers/mod.hpp"

namespace {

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
