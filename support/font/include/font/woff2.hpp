#pragma once

// Writing a face as WOFF2: every table kept as it is (the null transform), the tables together
// compressed with Brotli. Browsers and decoders read this; it skips only the optional glyph-table
// transform, which saves a little more.

#include <cstdint>
#include <expected>
#include <vector>

#include "font/error.hpp"
#include "font/face.hpp"

namespace font {

/// The face (for a collection: its first font) as the bytes of a WOFF2 file.
std::expected<std::vector<std::uint8_t>, Error> write_woff2(const Face& face);

}  // namespace font
