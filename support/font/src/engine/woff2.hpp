#pragma once

// Writing an OpenType/TrueType file as WOFF2. For the engine's sources only.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "font/error.hpp"

namespace font::engine {

/// The font in `data` (for a collection: its first font) as the bytes of a WOFF2 file.
std::expected<std::vector<std::uint8_t>, Error> write_woff2(std::span<const std::uint8_t> data);

}  // namespace font::engine
