// One whole embedding as a process of its own, to set beside pyftsubset's processes: loads the regular
// and the bold face, embeds them for the 95 printable ASCII characters and writes OUT_DIR/regular.woff2
// and OUT_DIR/bold.woff2.
//
//   font_embed REGULAR.ttf BOLD.ttf OUT_DIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quendle/svg/font/subset.hpp"

namespace {

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: font_embed REGULAR BOLD OUT_DIR\n");
    return 2;
  }
  auto regular = quendle::svg::FontFace::create(read_file(argv[1]));
  auto bold = quendle::svg::FontFace::create(read_file(argv[2]));
  if (!regular || !bold) {
    std::fprintf(stderr, "%s\n", (!regular ? regular.error() : bold.error()).message().c_str());
    return 1;
  }
  const auto subsetter = quendle::svg::FontSubsetter::from_faces(std::move(*regular), std::move(*bold));
  quendle::svg::UsedChars chars;
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.insert(c);
  const auto font = subsetter->embed_font(chars);
  if (!font) {
    std::fprintf(stderr, "%s\n", font.error().message().c_str());
    return 1;
  }
  write_file(std::filesystem::path(argv[3]) / "regular.woff2", font->faces[0].data);
  write_file(std::filesystem::path(argv[3]) / "bold.woff2", font->faces[1].data);
  return 0;
}
