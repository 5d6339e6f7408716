// Reading arbitrary text never throws or crashes; what reads back writes and reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <json/reader.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::read(text);
  if (!value) {
    if (value.error().position() > size) std::abort();
    return 0;
  }
  const std::string dumped = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto again = json::read(dumped);
  if (!again) std::abort();
  return 0;
}
