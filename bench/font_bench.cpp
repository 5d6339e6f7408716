// Embedding the regular and bold DejaVu Sans Mono faces for the 95 printable ASCII characters, beside
// fontTools' pyftsubset writing WOFF2 for the same faces and characters. Ours runs in the process: the
// font files are read, checked, paired and embedded in every iteration. pyftsubset runs as the two
// processes it takes. Both report the sizes of the two WOFF2 files they write.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quendle/svg/font/subset.hpp"
#include "smoke.hpp"

namespace {

const std::string kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

quendle::svg::UsedChars printable_ascii() {
  quendle::svg::UsedChars chars;
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.insert(c);
  return chars;
}

void BM_EmbedRegularAndBold(benchmark::State& state) {
  std::size_t regular_size = 0;
  std::size_t bold_size = 0;
  for (auto _ : state) {
    auto regular = quendle::svg::FontFace::create(read_file(kRegular));
    auto bold = quendle::svg::FontFace::create(read_file(kBold));
    if (!regular || !bold) return state.SkipWithError("cannot load the fonts");
    const auto subsetter = quendle::svg::FontSubsetter::from_faces(std::move(*regular), std::move(*bold));
    const auto font = subsetter->embed_font(printable_ascii());
    if (!font) return state.SkipWithError(font.error().message().c_str());
    regular_size = font->faces[0].data.size();
    bold_size = font->faces[1].data.size();
    benchmark::DoNotOptimize(font);
  }
  state.counters["regular_bytes"] = double(regular_size);
  state.counters["bold_bytes"] = double(bold_size);
}
BENCHMARK(BM_EmbedRegularAndBold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PyftsubsetRegularAndBold(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "font_bench_pyftsubset";
  std::filesystem::create_directories(dir);
  const auto run = [&](const std::string& font, const std::string& out) {
    const std::string command = "pyftsubset " + font +
                                " --unicodes=U+0020-007E --flavor=woff2 --output-file=" + (dir / out).string() +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  };
  for (auto _ : state) {
    if (!run(kRegular, "regular.woff2") || !run(kBold, "bold.woff2")) return state.SkipWithError("pyftsubset failed");
  }
  state.counters["regular_bytes"] = double(std::filesystem::file_size(dir / "regular.woff2"));
  state.counters["bold_bytes"] = double(std::filesystem::file_size(dir / "bold.woff2"));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PyftsubsetRegularAndBold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

}  // namespace

BENCHMARK_MAIN();
