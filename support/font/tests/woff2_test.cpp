/*
 * Checks cutting fonts down to given characters and writing them as WOFF2, using DejaVu and
 * Liberation fonts installed on the system. Most tests follow one path: parse a font file, cut it
 * to a few characters, write it as WOFF2, then compare what a decoder makes of it with the face
 * that went in. Three decoders take part: Face::parse itself, a Python script run through the
 * shell, and a headless Chromium. The directory reader among the helpers shows whether the glyph
 * tables were stored transformed. Tests that need files on disk share a fixture with a temporary
 * directory.
 */
#include "font/woff2.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/base64.hpp>

#include "font/face.hpp"
#include "fonts.hpp"

namespace {

using namespace font_test;
using font::Face;

std::vector<char32_t> chars(std::u32string_view text) { return {text.begin(), text.end()}; }

// Space (0x20) through tilde (0x7E), 95 characters; 0x7F is a control character and stays out.
std::vector<char32_t> printable_ascii() {
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c < 0x7F; ++c) out.push_back(c);
  return out;
}

// The streamed message is evaluated only when the expectation fails, so error() is not called on a
// face that parsed.
Face parse_file(const std::string& path) {
  auto face = Face::parse(read_file(path));
  EXPECT_TRUE(face.has_value()) << path << ": " << face.error().message();
  return *face;
}

Face subset(const Face& face, const std::vector<char32_t>& chars) {
  auto subset = face.subset(chars);
  EXPECT_TRUE(subset.has_value()) << subset.error().message();
  return *subset;
}

Bytes woff2(const Face& face) {
  auto bytes = font::write_woff2(face);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  return *bytes;
}

Bytes bytes_of(const Face& face) { return Bytes(face.data().begin(), face.data().end()); }

// The transform version of each table in a WOFF2 file's directory, by tag.
std::map<std::string, int> transform_versions(const Bytes& file) {
  // The order matters: a tag's position is the index the format assigns to it, held in the low six
  // bits of an entry's flags. The byte 0xCA, for example, gives index 10, "glyf", and version 3
  // from the top two bits.
  static const char* const known[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2",
                                      "post", "cvt ", "fpgm", "glyf", "loca", "prep"};
  std::map<std::string, int> out;
  // The directory follows directly after the fixed 48-byte header.
  std::size_t at = 48;
  // Reads a variable-length number, seven bits to a byte with the highest byte first; a set top
  // bit means another byte follows. 0x81 0x00 gives (1 << 7) | 0 = 128. It advances `at`, so
  // calling it and dropping the result skips a field.
  auto base128 = [&]() {
    std::uint32_t v = 0;
    while (file[at] & 0x80) v = (v << 7) | (file[at++] & 0x7F);
    return (v << 7) | file[at++];
  };
  for (std::size_t i = 0, n = be16(file, 12); i < n; ++i) {
    const std::uint8_t flags = file[at++];
    std::string tag;
    // Index 63 stands for a tag outside the format's list, spelled out in the next four bytes.
    if ((flags & 63) == 63) {
      tag.assign(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 4));
      at += 4;
    } else {
      // A listed tag missing from the array above gets a name such as "#20", so it keeps an entry
      // of its own in the map.
      tag = (flags & 63) < std::size(known) ? known[flags & 63] : fmt::format("#{}", flags & 63);
    }
    const int version = flags >> 6;
    out[tag] = version;
    // The table's original length, present in every entry.
    base128();
    // A second length follows only for a transformed table. For "glyf" and "loca" version 0 is the
    // transform and 3 means stored as is, while for other tables 0 means stored as is. Getting
    // this wrong would misplace every later entry.
    const bool glyph_table = tag == "glyf" || tag == "loca";
    if (glyph_table ? version == 0 : version != 0) base128();
  }
  return out;
}

// Sets the overlap mark on the first point of the glyph of `c`, which the glyph transform cannot carry.
Bytes mark_overlap(Bytes font, const Face& face, char32_t c) {
  const std::size_t glyf = *table_offset(font, "glyf");
  const std::size_t loca = *table_offset(font, "loca");
  // The 16-bit field at byte 50 of "head" tells how "loca" stores offsets: 0 for 16-bit entries
  // holding half the offset, otherwise 32-bit entries holding it whole.
  const bool short_loca = be16(font, *table_offset(font, "head") + 50) == 0;
  const std::size_t gid = *face.glyph(c);
  const std::size_t glyph =
      glyf + (short_loca ? std::size_t(be16(font, loca + 2 * gid)) * 2 : be32(font, loca + 4 * gid));
  // Holds for a simple glyph only, since a composite one has a negative count here. The layout is
  // a 10-byte header, two bytes per contour, a two-byte instruction length, the instructions, then
  // the point flags. With two contours the length is at byte 14 and the first flag at 16 plus that
  // length.
  const std::size_t contours = be16(font, glyph);
  const std::size_t instructions = be16(font, glyph + 10 + 2 * contours);
  font[glyph + 10 + 2 * contours + 2 + instructions] |= 0x40;
  return font;
}

TEST(Subset, KeepsExactlyTheGivenCharacters) {
  const struct {
    std::string path;
    std::u32string text;
  } cases[] = {
      {kMono, U"Hello, World!"},
      {kMonoBold, U"é→Ω─│"},  // composite glyphs and box drawing
      {kLiberationMono, U"$ ls -l\r\t"},
      {kMonoOblique, U"x"},
  };
  const std::u32string others = U"qQ7#ü";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Face face = parse_file(c.path);
    const Face cut = subset(face, chars(c.text));
    for (char32_t ch : c.text) {
      // Glyph 0 is .notdef, so a character the source font lacks is not expected in the subset
      // either.
      if (*face.glyph(ch) != 0) {
        EXPECT_NE(*cut.glyph(ch), 0u) << std::uint32_t(ch);
      }
    }
    for (char32_t ch : others) {
      if (c.text.find(ch) == std::u32string::npos) {
        EXPECT_EQ(*cut.glyph(ch), 0u) << std::uint32_t(ch);
      }
    }
    EXPECT_LT(cut.glyph_count(), face.glyph_count() / 10);
    EXPECT_EQ(cut.metrics(), face.metrics());
    EXPECT_EQ(cut.family_name(), face.family_name());
    EXPECT_EQ(cut.style_bits(), face.style_bits());
  }
}

TEST(Subset, NoCharactersLeaveOnlyNotdef) {
  const Face face = parse_file(kMono);
  const Face cut = subset(face, {});
  EXPECT_EQ(cut.glyph_count(), 1u);
  EXPECT_EQ(*cut.glyph(U'A'), 0u);
  EXPECT_EQ(cut.family_name(), "DejaVu Sans Mono");
  EXPECT_EQ(cut.metrics(), face.metrics());
}

TEST(Woff2, DecodesBackToTheSameFace) {
  const Face mono = parse_file(kMono);
  const struct {
    const char* name;
    Face face;
    std::u32string probe;
  } cases[] = {
      {"subset", subset(mono, printable_ascii()), U"Az~ "},
      {"whole font, long glyph offsets", mono, U"Az~ é→─"},
      {"only .notdef", subset(mono, {}), U"A"},
      {"Liberation Mono", subset(parse_file(kLiberationMono), chars(U"ÅÄÖ abc")), U"ÅÖa"},
      {"first font of a collection", *Face::parse(as_collection(read_file(kMonoOblique))), U"Az"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = woff2(c.face);
    EXPECT_EQ(be32(file, 0), 0x774F4632u);  // "wOF2"
    EXPECT_EQ(be32(file, 4), 0x00010000u);
    EXPECT_EQ(be32(file, 8), file.size());
    // The file is padded to a multiple of four bytes.
    EXPECT_EQ(file.size() % 4, 0u);
    EXPECT_EQ(transform_versions(file)["glyf"], 0);  // the glyph transform
    const auto back = Face::parse(file);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->glyph_count(), c.face.glyph_count());
    EXPECT_EQ(back->metrics(), c.face.metrics());
    EXPECT_EQ(back->family_name(), c.face.family_name());
    for (char32_t ch : c.probe) EXPECT_EQ(*back->glyph(ch), *c.face.glyph(ch)) << std::uint32_t(ch);
    // Decoders rebuild at most the size the header announces.
    EXPECT_LE(back->data().size(), be32(file, 16));
  }
}

TEST(Woff2, StoresGlyphsAsTheyAreWhenTheTransformCannotCarryThem) {
  const Face cut = subset(parse_file(kMono), printable_ascii());
  const auto marked = Face::parse(mark_overlap(bytes_of(cut), cut, U'A'));
  ASSERT_TRUE(marked.has_value());
  const Bytes file = woff2(*marked);
  const auto versions = transform_versions(file);
  // Both tables must switch together, as the format transforms "glyf" and "loca" only as a pair.
  EXPECT_EQ(versions.at("glyf"), 3);
  EXPECT_EQ(versions.at("loca"), 3);
  const auto back = Face::parse(file);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  // Nothing rebuilt: the same glyphs, overlap mark included.
  EXPECT_EQ(table(bytes_of(*back), "glyf"), table(bytes_of(*marked), "glyf"));
  EXPECT_EQ(table(bytes_of(*back), "loca"), table(bytes_of(*marked), "loca"));
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir("font-test");
    // temp_dir returns an empty path on failure; a fatal failure here keeps the test body from
    // running.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

using Oracle = Files;

// fontTools, a decoder of its own, reads every file back to the font it was written from.
TEST_F(Oracle, DecodesEachFileToTheFontItWasWrittenFrom) {
  const Face mono = parse_file(kMono);
  const std::u32string box = U"é→Ω─│┌┐└┘";
  const struct {
    const char* name;
    Face face;
    std::string codepoints;
  } cases[] = {
      {"ascii", subset(mono, printable_ascii()), ""},
      {"bold", subset(parse_file(kMonoBold), chars(box)), ""},
      {"liberation", subset(parse_file(kLiberationMono), chars(U"Liberation ÅÄÖ")), ""},
      {"notdef", subset(parse_file(kMonoOblique), {}), ""},
      {"whole", mono, "="},
  };
  // One command collects three arguments per case, so the script starts once for all of them.
  std::string command = "/usr/bin/python3 " QUENDLE_SOURCE_DIR "/support/font/tests/woff2_oracle.py";
  for (const auto& c : cases) {
    write_file(path(std::string(c.name) + ".woff2"), woff2(c.face));
    write_file(path(std::string(c.name) + ".ttf"), bytes_of(c.face));
    // An empty entry means the list is worked out below as comma-separated hex, such as "41,42";
    // the whole font passes its "=" through instead.
    std::string codepoints = c.codepoints;
    if (codepoints.empty()) {
      // What the subset maps must be what it was cut to (less what the font lacks).
      for (char32_t ch = 0; ch < 0x110000; ++ch) {
        // Surrogates are not characters, so they are left out of the lookup.
        if ((ch < 0xD800 || ch > 0xDFFF) && *c.face.glyph(ch) != 0)
          codepoints += fmt::format("{}{:x}", codepoints.empty() ? "" : ",", std::uint32_t(ch));
      }
    }
    // The quotes keep an empty list, as for the .notdef case, in place as an argument.
    command += fmt::format(" {} {} '{}'", path(std::string(c.name) + ".woff2"), path(std::string(c.name) + ".ttf"),
                           codepoints);
  }
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

using Browser = Files;

// A page that draws text in the embedded face and in a serif fallback: a browser that cannot read the
// face draws the fallback.
std::string page(const std::optional<Bytes>& face) {
  std::string css = "body{margin:0;background:#fff}p{margin:8px;font:40px Embedded,serif}";
  if (face) {
    // Embedding the font as a data URL makes the page self-contained, with no second file to load.
    css = "@font-face{font-family:Embedded;src:url(data:font/woff2;base64," + json::base64_encode(*face) +
          ") format('woff2');font-display:block}" + css;
  }
  return "<!DOCTYPE html><html><head><style>" + css + "</style></head><body><p>Hello, World!</p></body></html>";
}

TEST_F(Browser, DrawsTextInTheEmbeddedFace) {
  const Bytes file = woff2(subset(parse_file(kMono), chars(U"Hello, World!")));
  Bytes broken = file;
  // XOR with a nonzero value changes every byte of the second half, while the first half and the
  // length stay as they were.
  for (std::size_t i = broken.size() / 2; i < broken.size(); ++i) broken[i] ^= 0xA5;
  const struct {
    const char* name;
    std::optional<Bytes> face;
  } pages[] = {{"embedded", file}, {"none", std::nullopt}, {"broken", broken}};
  std::map<std::string, Bytes> shots;
  for (const auto& p : pages) {
    const std::string html = path(std::string(p.name) + ".html");
    const std::string png = path(std::string(p.name) + ".png");
    const std::string text = page(p.face);
    write_file(html, Bytes(text.begin(), text.end()));
    const std::string command = fmt::format(
        "chromium --headless --no-sandbox --disable-gpu --user-data-dir={} --virtual-time-budget=2000 "
        "--screenshot={} --window-size=400,80 file://{} >/dev/null 2>&1",
        path("profile"), png, html);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    shots[p.name] = read_file(png);
    // read_file gives no bytes for a file it cannot open, so a screenshot that was not written
    // stops the test here instead of comparing equal to another missing one.
    ASSERT_FALSE(shots[p.name].empty()) << p.name;
  }
  // The PNG files are compared byte for byte, which relies on equal pages giving identical
  // screenshots.
  EXPECT_NE(shots["embedded"], shots["none"]);
  // The comparison can tell: a face the browser rejects draws just like no face.
  EXPECT_EQ(shots["broken"], shots["none"]);
}

}  // namespace
