// Terminal output through the template data: every piece of a wrapped line fits the width (or
// holds one character), no span is empty, and the compact JSON text reads back as the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <json/parse.hpp>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

#include "quendle/svg/data/data.hpp"
#include "quendle/svg/data/json_form.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/styled_string.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Width in columns and number of characters of a piece (the parser only lets valid UTF-8 in).
std::pair<std::size_t, std::size_t> measure(const quendle::svg::SerializedLine& line) {
  std::size_t width = 0;
  std::size_t chars = 0;
  for (const auto& span : line.spans) {
    for (const unicode::CodePoint c : unicode::code_points(span.text, unicode::Utf8Policy::Strict)) {
      check(c.well_formed);
      width += static_cast<std::size_t>(unicode::display_width(c.value));
      ++chars;
    }
  }
  return {width, chars};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t wrap = data[0] % 9;  // 0: no wrapping
  const std::string_view ansi(reinterpret_cast<const char*>(data + 1), size - 1);
  auto output = styled_text::StyledString::from_ansi(ansi);
  if (!output) return 0;

  quendle::Transcript transcript;
  transcript.add_interaction(quendle::Interaction(quendle::UserInput("cmd", "$"), std::move(*output),
                                                  quendle::ExitStatus(static_cast<std::int32_t>(data[0]) - 128)));
  quendle::svg::TemplateOptions options;
  if (wrap == 0) {
    options.wrap.reset();
  } else {
    options.wrap = quendle::svg::HardBreakAt{*quendle::svg::NonZero<std::size_t>::create(wrap), "~"};
  }
  auto rendered = options.render_data(transcript);
  check(rendered.has_value());
  for (const auto& line : rendered->interactions.at(0).output) {
    for (const auto& span : line.spans) check(!span.text.empty());
    if (wrap != 0) {
      const auto [width, chars] = measure(line);
      check(width <= wrap || chars <= 1);
    }
  }

  std::string text;
  quendle::svg::append_json_text(text, *rendered);
  const quendle::svg::LayoutConstants constants;
  const auto built = quendle::svg::to_json_value({std::move(*rendered), &constants});
  check(built.has_value());
  const json::Document& value = *built;
  const auto back = json::parse(text);
  check(back.has_value());
  // The text is the value without "const".
  check(back->size() + 1 == value.root().size());
  for (const json::Member m : value.root().members()) check(m.key == "const" || back->find(m.key) == m.value);
  return 0;
}
