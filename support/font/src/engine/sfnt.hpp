#pragma once

// Reading the table directory of an OpenType/TrueType file (or the first font of a collection), with
// every table checked to lie inside the data. HarfBuzz accepts anything and shows junk as an empty
// face, so this is where data that is not a font is told apart.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "font/error.hpp"

namespace font::sfnt {

constexpr std::uint32_t tag(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kOpenType = tag("OTTO");
constexpr std::uint32_t kAppleTrueType = tag("true");
constexpr std::uint32_t kCollection = tag("ttcf");
constexpr std::uint32_t kWoff2 = tag("wOF2");

/// Big-endian reads; the caller has checked the bounds.
inline std::uint16_t u16(std::span<const std::uint8_t> data, std::size_t at) {
  return std::uint16_t((data[at] << 8) | data[at + 1]);
}
inline std::uint32_t u32(std::span<const std::uint8_t> data, std::size_t at) {
  return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
         std::uint32_t(data[at + 3]);
}

/// A four-character tag as text, unprintable bytes as '?'.
std::string tag_text(std::uint32_t tag);

/// One table record; offset and length lie inside the data the directory was read from.
struct Table {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

/// The table directory of one font: its sfnt version and its tables in file order.
struct Directory {
  std::uint32_t flavor = 0;
  std::vector<Table> tables;
};

/// The directory of the font in `data`; for a collection, of its first font.
std::expected<Directory, Error> read_directory(std::span<const std::uint8_t> data);

}  // namespace font::sfnt
