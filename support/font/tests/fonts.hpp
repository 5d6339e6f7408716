#pragma once

// The Debian fonts the tests read, and small tools to read and patch font bytes.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace font_test {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kMono = kDejaVu + "DejaVuSansMono.ttf";
inline const std::string kMonoBold = kDejaVu + "DejaVuSansMono-Bold.ttf";
inline const std::string kMonoOblique = kDejaVu + "DejaVuSansMono-Oblique.ttf";
inline const std::string kSans = kDejaVu + "DejaVuSans.ttf";
inline const std::string kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline std::uint16_t be16(const Bytes& b, std::size_t at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }
inline void put_be16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

/// Where a table of a plain (non-collection) font starts, found through its table directory.
inline std::optional<std::size_t> table_offset(const Bytes& font, const char (&tag)[5]) {
  const std::uint32_t wanted = be32(Bytes(tag, tag + 4), 0);
  const std::size_t count = be16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    if (be32(font, 12 + 16 * i) == wanted) return be32(font, 12 + 16 * i + 8);
  }
  return std::nullopt;
}

/// The bytes of a table of a plain font; empty when it has none.
inline Bytes table(const Bytes& font, const char (&tag)[5]) {
  const std::uint32_t wanted = be32(Bytes(tag, tag + 4), 0);
  for (std::size_t i = 0, count = be16(font, 4); i < count; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (be32(font, record) != wanted) continue;
    const auto start = font.begin() + std::ptrdiff_t(be32(font, record + 8));
    return Bytes(start, start + std::ptrdiff_t(be32(font, record + 12)));
  }
  return {};
}

/// A collection holding the font: a collection header before it, its table offsets moved past that.
inline Bytes as_collection(const Bytes& font) {
  const std::uint8_t header[] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  Bytes out(sizeof header + font.size());
  std::copy(std::begin(header), std::end(header), out.begin());
  std::copy(font.begin(), font.end(), out.begin() + sizeof header);
  for (std::size_t i = 0, count = be16(font, 4); i < count; ++i) {
    const std::size_t at = 16 + 12 + 16 * i + 8;
    const std::uint32_t offset = be32(out, at) + 16;
    for (int b = 0; b < 4; ++b) out[at + std::size_t(b)] = std::uint8_t(offset >> (24 - 8 * b));
  }
  return out;
}

/// A fresh directory under the system's temporary directory.
inline std::filesystem::path temp_dir(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace font_test
