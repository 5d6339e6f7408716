#pragma once

// Base64 with the standard alphabet and "=" padding, as one unbroken line.

#include <cstdint>
#include <span>
#include <string>

namespace json {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace json
