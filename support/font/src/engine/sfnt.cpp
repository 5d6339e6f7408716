/*
 * Checks a font's table directory so that later code can slice the tables without bounds checks of
 * its own. The checks run in an order that proves each read to lie inside the data before it is
 * made.
 */
#include "sfnt.hpp"

#include <fmt/format.h>

namespace font::sfnt {

std::string tag_text(std::uint32_t tag) {
  std::string out(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) out[std::size_t(i)] = c;
  }
  return out;
}

std::expected<Directory, Error> read_directory(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return std::unexpected(Error("data too short for a font"));
  std::size_t start = 0;
  if (u32(data, 0) == kCollection) {
    // A count of zero is reported before the offset at 12 is required, since such a collection may
    // end after 12 bytes.
    if (data.size() >= 12 && u32(data, 8) == 0) return std::unexpected(Error("font collection without fonts"));
    if (data.size() < 16) return std::unexpected(Error("font collection header is truncated"));
    start = u32(data, 12);
    // At least 16 bytes are present here, so the subtraction cannot wrap, and room for the
    // signature is ensured.
    if (start > data.size() - 4) return std::unexpected(Error("first font of the collection lies outside the data"));
  }
  Directory dir;
  dir.flavor = u32(data, start);
  if (dir.flavor != kTrueType && dir.flavor != kOpenType && dir.flavor != kAppleTrueType)
    return std::unexpected(Error("not an OpenType, TrueType or WOFF2 font (unknown signature)"));
  if (data.size() - start < 12) return std::unexpected(Error("table directory is truncated"));
  const std::size_t count = u16(data, start + 4);
  if (count == 0) return std::unexpected(Error("font has no tables"));
  const std::size_t records = start + 12;
  // Compares what is left instead of adding to an offset: 10 tables need 160 bytes.
  if (data.size() - records < count * 16) return std::unexpected(Error("table directory is truncated"));
  dir.tables.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = records + i * 16;
    // The checksum at offset 4 of the record is skipped.
    const Table table{u32(data, at), u32(data, at + 8), u32(data, at + 12)};
    // Added in 64 bits, because offset 0xFFFFFFFF with length 1 would wrap to 0 in 32.
    if (std::uint64_t(table.offset) + table.length > data.size())
      return std::unexpected(Error(fmt::format("table '{}' lies outside the data", tag_text(table.tag))));
    dir.tables.push_back(table);
  }
  return dir;
}

}  // namespace font::sfnt
