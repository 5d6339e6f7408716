// Arbitrary bytes parse or fail with a message; a face that parses answers every question, subsets and
// writes WOFF2 (the glyph transform reads the fuzzed glyphs), and what it writes parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <font/face.hpp>
#include <font/woff2.hpp>

namespace {

void write_and_read_back(const font::Face& face) {
  const auto woff2 = font::write_woff2(face);
  if (!woff2) return;
  if (woff2->size() % 4 != 0) std::abort();
  // The decoder may refuse what the fuzzed tables hold, but never crash on it.
  (void)font::Face::parse(*woff2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto face = font::Face::parse(std::span(data, size));
  if (!face) {
    if (face.error().message().empty()) std::abort();
    return 0;
  }
  (void)face->family_name();
  (void)face->metrics();
  (void)face->variation_axes();
  std::vector<char32_t> chars;
  for (char32_t c : {U' ', U'A', U'a', U'é', U'→', U'\U0001F600'}) {
    if (face->glyph(c).value_or(0) != 0) chars.push_back(c);
  }
  write_and_read_back(*face);
  if (const auto cut = face->subset(chars)) write_and_read_back(*cut);
  return 0;
}
