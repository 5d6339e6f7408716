// Options from arbitrary documents: reading never crashes or throws, and every error displays:
// with its place (a span inside the text, the located first line) or, without one, its message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quendle/svg/options/options.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = quendle::svg::TemplateOptions::deserialize(text);
  if (read) {
    check(read->font_embedder == nullptr);
    (void)read->validate();
    return 0;
  }
  const quendle::svg::TomlError& error = read.error();
  check(error.document() == text);
  const std::string shown = error.display();
  check(!error.message().empty() && shown.ends_with(error.message()));
  if (const auto& span = error.span()) {
    check(span->start <= span->end && span->end <= size);
    check(shown.starts_with("TOML parse error at line "));
    check(error.location().has_value() && error.location()->line >= 1);
  }
  return 0;
}
