// Reading arbitrary text never throws or crashes; what reads back writes and reads again as an equal
// value, with the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <json/parse.hpp>
#include <json/writer.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse(text);
  if (!value) {
    if (value.error().position() > size) std::abort();
    return 0;
  }
  const std::string written = json::to_json_text(*value);
  const auto again = json::parse(written);
  if (!again || !(*again == *value) || json::to_json_text(*again) != written) std::abort();
  return 0;
}
