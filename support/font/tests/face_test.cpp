/*
 * Checks the public Face class against real font files and against copies of them altered byte by
 * byte. The altered copies reach cases the installed fonts do not show, such as restricted
 * permissions, a missing family name or a damaged directory. Offsets come from table_offset(), and
 * the edits are made in big-endian order as the format stores them. Expected errors are mostly
 * matched by a telling part of the message, so the rest of the wording may change.
 */
#include "font/face.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fonts.hpp"

namespace {

using namespace font_test;
using font::Face;
using font::Metrics;
using font::Permissions;
using font::StyleBits;
using testing::HasSubstr;

// The streamed text, and with it face.error(), is evaluated just when the expectation fails.
Face parse_file(const std::string& path) {
  auto face = Face::parse(read_file(path));
  EXPECT_TRUE(face.has_value()) << path << ": " << face.error().message();
  return *face;
}

TEST(Face, ReadsWhatRealFontsStore) {
  struct Case {
    std::string path;
    std::string family;
    StyleBits style;
    // Listed as units per em, shared advance, ascent and descent. The proportional DejaVu Sans has
    // no shared advance, so nullopt stands in its second place.
    Metrics metrics;
  };
  // Values as the fonts' own tables give them (hhea ascender and descender, hmtx advances).
  const std::vector<Case> cases = {
      {kMono, "DejaVu Sans Mono", {false, false}, {2048, 1233, 1901, -483}},
      {kMonoBold, "DejaVu Sans Mono", {false, true}, {2048, 1233, 1901, -483}},
      {kMonoOblique, "DejaVu Sans Mono", {true, false}, {2048, 1233, 1901, -483}},
      {kLiberationMono, "Liberation Mono", {false, false}, {2048, 1229, 1705, -615}},
      {kSans, "DejaVu Sans", {false, false}, {2048, std::nullopt, 1901, -483}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Face face = parse_file(c.path);
    EXPECT_EQ(face.family_name(), c.family);
    EXPECT_EQ(face.style_bits(), c.style);
    EXPECT_EQ(face.metrics(), c.metrics);
    EXPECT_EQ(face.permissions(), Permissions{});
    EXPECT_EQ(face.variation_axes(), std::nullopt);
  }
}

TEST(Face, LooksUpGlyphsThroughTheCharacterMap) {
  const Face face = parse_file(kMono);
  EXPECT_GT(*face.glyph(U'A'), 0u);
  EXPECT_GT(*face.glyph(U'é'), 0u);
  EXPECT_NE(*face.glyph(U'A'), *face.glyph(U'B'));
  EXPECT_EQ(*face.glyph(U'\U0001F600'), 0u);  // no emoji in this font
  // U+10FFFF is the highest scalar value: valid to ask for, but unmapped, so the answer is 0 and
  // not an error.
  EXPECT_EQ(*face.glyph(U'\U0010FFFF'), 0u);
  // The first and last surrogates and the first value past U+10FFFF mark the edges of what must be
  // refused.
  for (char32_t bad : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    const auto glyph = face.glyph(bad);
    ASSERT_FALSE(glyph.has_value());
    EXPECT_THAT(glyph.error().message(), HasSubstr("not a Unicode scalar value"));
  }
}

// HarfBuzz makes an empty face of anything; each of these must be refused instead.
TEST(Face, RefusesDataThatIsNotAFont) {
  const Bytes font = read_file(kMono);
  const std::string text = "This is a plain text file.\nIt has two lines.\n";
  // The first 12 bytes are the sfnt header, and bytes 4 and 5 hold the table count. Zeroing them
  // leaves a valid signature over an empty directory.
  Bytes no_tables(font.begin(), font.begin() + 12);
  no_tables[4] = no_tables[5] = 0;
  // The signature, version 1.0 and a font count of zero.
  const Bytes collection_without_fonts = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
  // A right signature over filler bytes sends the data down the WOFF2 path, so decoding is what
  // fails.
  Bytes bad_woff2 = {'w', 'O', 'F', '2'};
  bad_woff2.resize(200, 0x55);
  // The cuts are chosen to fail at different depths. Forty bytes hold the 12-byte header, one
  // 16-byte table record and 12 bytes of the next, so the directory itself is incomplete. Half the
  // file keeps the directory whole but leaves some table beyond the end.
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "too short"},
      {"text file", Bytes(text.begin(), text.end()), "unknown signature"},
      {"truncated font", Bytes(font.begin(), font.begin() + std::ptrdiff_t(font.size() / 2)), "lies outside the data"},
      {"truncated directory", Bytes(font.begin(), font.begin() + 40), "table directory is truncated"},
      {"no tables", no_tables, "no tables"},
      {"empty collection", collection_without_fonts, "without fonts"},
      {"bad WOFF2", bad_woff2, "invalid WOFF2 data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto face = Face::parse(c.bytes);
    ASSERT_FALSE(face.has_value());
    EXPECT_THAT(face.error().message(), HasSubstr(c.message));
  }
}

TEST(Face, RefusesAFontWithoutItsHeader) {
  Bytes font = read_file(kMono);
  // The directory stays intact, so parsing gets as far as the table's own content before it fails.
  font[*table_offset(font, "head") + 12] ^= 0xFF;  // the magic number
  const auto face = Face::parse(font);
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().message(), "no valid 'head' table");
}

TEST(Face, ReadsThePermissionAndStyleBits) {
  const Bytes font = read_file(kMono);
  const std::size_t os2 = *table_offset(font, "OS/2");
  // In the fourth case 0x0308 has bits 3, 8 and 9 set: 8 and 9 turn on both permissions and bit 3
  // changes nothing. Its 0x0021 has bits 0 and 5, italic and bold. The 0x0040 of the first case is
  // bit 6, which is neither style.
  const struct {
    std::uint16_t fs_type;
    std::uint16_t fs_selection;
    Permissions permissions;
    StyleBits style;
  } cases[] = {
      {0x0000, 0x0040, {false, false}, {false, false}}, {0x0100, 0x0020, {true, false}, {false, true}},
      {0x0200, 0x0001, {false, true}, {true, false}},   {0x0308, 0x0021, {true, true}, {true, true}},
      {0x0004, 0x0000, {false, false}, {false, false}},  // the low usage bits are not restrictions here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fs_type);
    // Patched from a fresh copy, so no case inherits the bits of the one before.
    Bytes patched = font;
    // In the OS/2 table fsType lies at byte 8 and fsSelection at byte 62.
    put_be16(patched, os2 + 8, c.fs_type);
    put_be16(patched, os2 + 62, c.fs_selection);
    const auto face = Face::parse(patched);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->permissions(), c.permissions);
    EXPECT_EQ(face->style_bits(), c.style);
  }
}

// The fields of a name record that the edits look at or change. The platform is there to choose
// records by; patch_names does not write it back.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t language;
  std::uint16_t name_id;
};

// The font with `edit` applied to each record of its name table.
template <class Edit>
Bytes patch_names(Bytes font, Edit edit) {
  const std::size_t name = *table_offset(font, "name");
  // The name table has a 6-byte header with the record count at byte 2, followed by records of 12
  // bytes. Record 2 thus starts at 6 + 24 = 30, with its platform at +0, language at +4 and name
  // ID at +6.
  const std::size_t count = be16(font, name + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = name + 6 + 12 * i;
    NameRecord record{be16(font, at), be16(font, at + 4), be16(font, at + 6)};
    edit(record);
    put_be16(font, at + 4, record.language);
    put_be16(font, at + 6, record.name_id);
  }
  return font;
}

TEST(Face, FamilyNameComesFromNameIdOne) {
  const Bytes font = read_file(kMono);
  // The second case moves ID 1 out to 300 and puts ID 2 in its place. Each record is edited once,
  // so the new ID 1 is not moved on in turn, and the subfamily "Book" is read as the family.
  const struct {
    const char* name;
    Bytes bytes;
    std::optional<std::string> family;
  } cases[] = {
      // Without a record of ID 1 there is no family name, even with a typographic family (ID 16).
      {"no ID 1", patch_names(font, [](NameRecord& r) { r.name_id = r.name_id == 1 ? 16 : r.name_id; }), std::nullopt},
      {"subfamily as ID 1",
       patch_names(font, [](NameRecord& r) { r.name_id = r.name_id == 1   ? 300
                                                         : r.name_id == 2 ? 1
                                                                          : r.name_id; }),
       "Book"},
      // Only a German record of ID 1 left: taken, as there is no English one.
      {"German only",
       patch_names(font,
                   [](NameRecord& r) {
                     // Moves the platform 1 records out of the way first, so that the platform 3
                     // records relabelled next are the ones left under ID 1.
                     if (r.name_id == 1 && r.platform == 1) r.name_id = 300;
                     if (r.name_id == 1 && r.platform == 3) r.language = 0x0407;
                   }),
       "DejaVu Sans Mono"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto face = Face::parse(c.bytes);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->family_name(), c.family);
  }
}

TEST(Face, ReadsTheFirstFontOfACollection) {
  // The bold face is wrapped because its style bit shows that the OS/2 table was read from the
  // font inside the collection.
  const auto face = Face::parse(as_collection(read_file(kMonoBold)));
  ASSERT_TRUE(face.has_value()) << face.error().message();
  EXPECT_EQ(face->family_name(), "DejaVu Sans Mono");
  EXPECT_EQ(face->style_bits(), (StyleBits{false, true}));
  EXPECT_GT(*face->glyph(U'A'), 0u);
}

TEST(Face, CopiesShareTheParsedFace) {
  // Face has no default constructor, so an optional holds the place until the inner scope assigns
  // it.
  std::optional<Face> copy;
  {
    const Face face = parse_file(kMono);
    copy = face;
  }
  // The original is gone by now; the copy's shared pointer alone keeps the engine's face, and the
  // bytes data() points to, alive.
  EXPECT_EQ(copy->family_name(), "DejaVu Sans Mono");
  EXPECT_GT(*copy->glyph(U'x'), 0u);
  // A plain TrueType file is kept whole, so the sizes agree.
  EXPECT_EQ(copy->data().size(), read_file(kMono).size());
}

}  // namespace
