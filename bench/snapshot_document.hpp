#pragma once
// An SVG snapshot of 50 MB written by the default template: interactions whose outputs mix plain text
// with basic, 256-colour and RGB colours and text effects, some lines long enough to be hard-wrapped,
// exit statuses, and a hidden input now and then. Also the benchmark body that pulls all its XML events.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <handlebars/writer.hpp>
#include <xml/reader.hpp>

#include "quendle/svg/template/template.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"

namespace bench {

// Terminal output of `lines` lines, each a few styled and plain words.
inline std::string styled_listing(std::size_t seed, std::size_t lines) {
  static const char* const styles[] = {"\x1b[1;34m", "\x1b[32m", "\x1b[38;5;208m", "\x1b[38;2;167;87;255m",
                                       "\x1b[4;44m", "\x1b[2m",  "\x1b[7m",        "\x1b[3;93m"};
  static const char* const words[] = {"src/",  "README.md", "<tag>", "a & b",       "warning:", "\xC3\xA9t\xC3\xA9",
                                      "x.cpp", "\"q\"",     "\t",    "\xE2\x9C\x93"};
  std::string out;
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t words_here = 2 + (seed + line * 7) % 9 + ((seed + line) % 13 == 0 ? 20 : 0);
    for (std::size_t w = 0; w < words_here; ++w) {
      const std::size_t k = seed * 31 + line * 17 + w * 5;
      if (k % 3 != 0) out += styles[k % 8];
      out += words[k % 10];
      out += k % 3 != 0 ? "\x1b[0m " : " ";
    }
    if (line + 1 < lines) out += '\n';
  }
  return out;
}

// QUENDLE_BENCH_SNAPSHOT_MB chooses another size (for quick runs, or instruction counts under a
// simulator).
inline const std::string& snapshot_document() {
  static const std::string doc = [] {
    const char* mb = std::getenv("QUENDLE_BENCH_SNAPSHOT_MB");
    const std::size_t target = (mb && std::atoi(mb) > 0 ? static_cast<std::size_t>(std::atoi(mb)) : 50u) * 1024 * 1024;
    quendle::Transcript transcript;
    const auto grow_to = [&](std::size_t count) {
      while (transcript.size() < count) {
        const std::size_t i = transcript.size();
        auto output = styled_text::StyledString::from_ansi(styled_listing(i, 8 + i % 24));
        quendle::UserInput input("ls -al --color=always dir_" + std::to_string(i), "$", i % 11 == 5);
        transcript.add_interaction(
            quendle::Interaction(std::move(input), std::move(*output), quendle::ExitStatus(i % 7 == 3 ? 1 : 0)));
      }
    };
    const auto render = [&]() {
      std::string svg;
      handlebars::StringWriter out(svg);
      if (!quendle::svg::Template(quendle::svg::TemplateOptions{}).render(transcript, out)) svg.clear();
      return svg;
    };
    // A sample gives the size of one interaction's markup; then a little more than enough of them.
    grow_to(256);
    const std::string sample = render();
    if (sample.empty()) return std::string();
    grow_to(256 * target / sample.size() + 1);
    std::string svg = render();
    while (!svg.empty() && svg.size() < target) {
      grow_to(transcript.size() + transcript.size() / 50 + 1);
      svg = render();
    }
    return svg;
  }();
  return doc;
}

// Each iteration reads every XML event of the snapshot document through an 8 KiB buffer, and with
// `with_attributes` every attribute of every start tag as well; bytes_per_second counts the document's bytes.
inline void read_snapshot_events(benchmark::State& state, bool with_attributes) {
  const std::string& doc = snapshot_document();
  if (doc.empty()) {
    state.SkipWithError("rendering the snapshot failed");
    return;
  }
  for (auto _ : state) {
    xml::MemorySource source(doc);
    xml::BufferedReader input(source);
    xml::Reader reader(input);
    std::size_t events = 0;
    std::size_t attributes = 0;
    for (;;) {
      auto event = reader.next();
      if (!event) {
        state.SkipWithError(event.error().message().c_str());
        return;
      }
      if (event->kind() == xml::EventKind::Eof) break;
      ++events;
      if (with_attributes && (event->kind() == xml::EventKind::Start || event->kind() == xml::EventKind::Empty)) {
        auto attrs = event->attributes();
        while (auto a = attrs.next()) {
          if (!*a) break;
          ++attributes;
        }
      }
    }
    benchmark::DoNotOptimize(events);
    benchmark::DoNotOptimize(attributes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace bench
