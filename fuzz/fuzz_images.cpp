// Any terminal output (and any input text) renders into both embedded images, the snapshot reader
// takes every image back, and what it reads is what the image shows: the input's text and the
// output's text. Escaping faults (a character XML forbids, a stray "<") fail here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <handlebars/writer.hpp>
#include <quendle/snapshot/parse_error.hpp>
#include <quendle/svg/template/template.hpp>
#include <quendle/transcript.hpp>
#include <styled_text/styled_string.hpp>
#include <unicode/utf8.hpp>
#include <xml/byte_source.hpp>

namespace {

// The output as the images show it: lines without their line feed and one carriage return, no
// trailing line feeds; U+FFFE and U+FFFF as U+FFFD.
std::string shown(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += line;
    out += '\n';
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  while (out.ends_with('\n')) out.pop_back();
  for (std::size_t at = out.find("\xef\xbf"); at != std::string::npos; at = out.find("\xef\xbf", at + 1)) {
    if (at + 2 < out.size() && (out[at + 2] == '\xbe' || out[at + 2] == '\xbf')) out[at + 2] = '\xbd';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line is the input text, the rest the terminal output.
  const std::size_t split = bytes.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string input(bytes.substr(0, split));
  if (!unicode::validate_utf8(input) || input.find('\x1b') != std::string::npos ||
      input.find('\r') != std::string::npos) {
    return 0;
  }
  auto output = styled_text::StyledString::from_ansi(bytes.substr(split + 1));
  if (!output) return 0;
  quendle::trim_trailing_newlines(*output);
  quendle::Transcript transcript;
  transcript.add_interaction(quendle::Interaction(quendle::UserInput(input, "$"), *output, quendle::ExitStatus(1)));
  for (const bool pure : {false, true}) {
    const quendle::svg::Template tpl = pure ? quendle::svg::Template::pure(quendle::svg::TemplateOptions{})
                                            : quendle::svg::Template(quendle::svg::TemplateOptions{});
    std::string svg;
    handlebars::StringWriter writer(svg);
    if (!tpl.render(transcript, writer)) std::abort();
    xml::MemorySource source(svg);
    xml::BufferedReader reader(source);
    const auto back = quendle::Transcript::from_svg(reader);
    if (!back || back->size() != 1) std::abort();
    const quendle::Interaction& read = (*back)[0];
    if (!input.empty() && read.input.text != shown(input)) std::abort();
    if (read.output.text() != shown(output->text())) std::abort();
  }
  return 0;
}
