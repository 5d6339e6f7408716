// Reading any bytes as a snapshot never crashes, every error lies inside the input, and how the bytes
// arrive (8192- or 7-byte reads) changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <quendle/snapshot/parse_error.hpp>
#include <quendle/transcript.hpp>
#include <xml/byte_source.hpp>

namespace {

std::expected<quendle::Transcript, quendle::test::LocatedParseError> read(std::string_view text, std::size_t chunk) {
  xml::MemorySource source(text, chunk);
  xml::BufferedReader input(source);
  return quendle::Transcript::from_svg(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t body = text.starts_with("\xEF\xBB\xBF") ? size - 3 : size;
  const auto whole = read(text, 8192);
  if (!whole) {
    const xml::Range at = whole.error().location;
    if (at.start > at.end || at.end > body) std::abort();
    (void)whole.error().message();
  }
  if (read(text, 7) != whole) std::abort();
  return 0;
}
