/*
 * Tests the path from font bytes to embedded WOFF2 faces, using DejaVu and Liberation font files.
 * `FontFace::create` checks and classifies one font, `FontSubsetter::from_faces` pairs a regular
 * face with at most one bold or italic face, and `embed_font` cuts each face to the characters in
 * use. Helpers patch table fields or cut glyphs away to make a chosen check fail, and `mapped`
 * parses the output again to see which characters survived. The expected metrics are those of the
 * font files read, so other files would need other numbers.
 */
#include "quendle/svg/font/subset.hpp"

#include <memory>
#include <string>
#include <vector>

#include <font/woff2.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tracing/testing.hpp>
#include <tracing/tracing.hpp>

#include "../fixture.hpp"
#include "fonts.hpp"
#include "quendle/svg/data/data.hpp"
#include "quendle/svg/options/options.hpp"

namespace {

using namespace font_test;
using quendle::svg::AdditionalFace;
using quendle::svg::BoxedErrorEmbedder;
using quendle::svg::EmbeddedFont;
using quendle::svg::FontCategory;
using quendle::svg::FontFace;
using quendle::svg::FontMetrics;
using quendle::svg::FontSubsetter;
using quendle::svg::SubsettingError;
using quendle::svg::UsedChars;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kMonoBoldOblique = kDejaVu + "DejaVuSansMono-BoldOblique.ttf";
const std::string kLiberationMonoBold = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";

// The gtest macro evaluates the `<<` operands only when the check fails, so `error()` is not
// called on a face that loaded.
FontFace face_of(const Bytes& bytes) {
  auto face = FontFace::create(bytes);
  EXPECT_TRUE(face.has_value()) << face.error().message();
  return *face;
}
FontFace load(const std::string& path) { return face_of(read_file(path)); }

// A face that maps only `chars` (and keeps the metrics of the font), as a font file.
Bytes cut_to(const std::string& path, std::u32string_view chars) {
  const auto face = font::Face::parse(read_file(path));
  // Subsetting yields a complete font file that lacks the other characters, which
  // `FontFace::create` can then load like one read from disk.
  const auto cut = face->subset(std::vector<char32_t>(chars.begin(), chars.end()));
  return Bytes(cut->data().begin(), cut->data().end());
}

// U+0020 to U+007E, 95 characters. The space is in and the delete character U+007F is out, which
// the test of missing characters relies on.
std::u32string printable_ascii() {
  std::u32string out;
  for (char32_t c = 0x20; c < 0x7F; ++c) out += c;
  return out;
}

// The font is taken by value and the copy is patched, so one loaded font can serve several cases.
// `field` is a byte offset inside the OS/2 table.
Bytes with_os2(Bytes font, std::size_t field, std::uint16_t value) {
  put_be16(font, *table_offset(font, "OS/2") + field, value);
  return font;
}
// Offset 8 is `fsType`, the embedding permissions: bit 0x0100 forbids subsetting and bit 0x0200
// allows the embedding of bitmaps only.
Bytes with_fs_type(Bytes font, std::uint16_t value) { return with_os2(std::move(font), 8, value); }
// Offset 62 is `fsSelection`: bit 0x0001 marks italic and bit 0x0020 bold. The whole field is
// replaced, so style bits that the font had before are cleared.
Bytes with_fs_selection(Bytes font, std::uint16_t value) { return with_os2(std::move(font), 62, value); }

// The font with no name record of the family (ID 1).
Bytes without_family(Bytes font) {
  const std::size_t name = *table_offset(font, "name");
  for (std::size_t i = 0, n = be16(font, name + 2); i < n; ++i) {
    // Name records start 6 bytes into the table, take 12 bytes each and hold their ID at byte 6,
    // so the ID of record 2 lies at 6 + 24 + 6 = 36. Changing the ID in place leaves the record
    // count and the string offsets valid. ID 16 is the typographic family name, which does not
    // stand in for ID 1: the "no family name" case expects an error.
    const std::size_t id = name + 6 + 12 * i + 6;
    if (be16(font, id) == 1) put_be16(font, id, 16);
  }
  return font;
}

// The font with every non-zero advance set to `advance`.
Bytes with_advance(Bytes font, std::uint16_t advance) {
  const std::size_t hmtx = *table_offset(font, "hmtx");
  // Byte 34 of `hhea` holds the number of full `hmtx` records, 4 bytes each with the advance
  // first. Glyphs past that count reuse the last advance, so they need no patch of their own.
  const std::size_t count = be16(font, *table_offset(font, "hhea") + 34);
  for (std::size_t i = 0; i < count; ++i) {
    if (be16(font, hmtx + 4 * i) != 0) put_be16(font, hmtx + 4 * i, advance);
  }
  return font;
}

// Lists the messages from the outermost error down to its root cause.
std::vector<std::string> chain(const error_chain::Error& error) {
  std::vector<std::string> out;
  for (const auto& e : error.chain()) out.push_back(e.message());
  return out;
}

// Several inputs break more than one check, and that pins the order: parsing, subsetting
// permission, embedding permission, family name, monospace. For example, `without_family(sans)` is
// proportional as well, yet the missing name is what gets reported.
TEST(FontFace, ChecksTheFontInOrder) {
  const Bytes mono = read_file(kMono);
  const Bytes sans = read_file(kSans);
  const std::string text = "not a font\n";
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"text file", Bytes(text.begin(), text.end()),
       "error parsing font: not an OpenType, TrueType or WOFF2 font (unknown signature)"},
      {"truncated", Bytes(mono.begin(), mono.begin() + 5000), "error parsing font: table 'GPOS' lies outside the data"},
      {"no subsetting", with_fs_type(mono, 0x0100), "subsetting is disallowed by font permissions"},
      {"no subsetting, bitmaps only", with_fs_type(without_family(sans), 0x0300),
       "subsetting is disallowed by font permissions"},
      {"bitmaps only", with_fs_type(without_family(sans), 0x0200), "embedding is disallowed by font permissions"},
      {"no family name", without_family(sans), "no family name in font file"},
      {"proportional", sans, "provided font is not monospace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto face = FontFace::create(c.bytes);
    ASSERT_FALSE(face.has_value());
    EXPECT_EQ(face.error().message(), c.message);
  }
}

TEST(FontFace, ParseFailuresKeepTheFontLibrarysErrorAsTheirSource) {
  const std::string text = "not a font\n";
  const auto face = FontFace::create(Bytes(text.begin(), text.end()));
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().kind(), SubsettingError::Kind::Parse);
  // The outer message already contains the text of its source, so the same words come twice in the
  // chain: once behind the prefix and once alone.
  EXPECT_EQ(chain(error_chain::Error::from(face.error())),
            (std::vector<std::string>{"error parsing font: not an OpenType, TrueType or WOFF2 font (unknown signature)",
                                      "not an OpenType, TrueType or WOFF2 font (unknown signature)"}));
  // An error raised by the checks themselves has no source, so its chain is a single message.
  EXPECT_EQ(chain(error_chain::Error::from(SubsettingError::not_monospace())),
            std::vector<std::string>{"provided font is not monospace"});
  // A font error with a cause of its own (the font engine that could not be loaded) keeps it.
  const auto unavailable =
      SubsettingError::parse(font::Error("font support is not available", font::Error("no module")));
  EXPECT_EQ(chain(error_chain::Error::from(unavailable)),
            (std::vector<std::string>{"error parsing font: font support is not available",
                                      "font support is not available", "no module"}));
}

// The category follows the style bits in the font: "patched bold" is the regular file with
// `fsSelection` set to 0x0020 and must be read as bold. The WOFF2 case packs the regular font and
// must give the same values as the plain file.
TEST(FontFace, CategoryNameAndMetrics) {
  const Bytes mono = read_file(kMono);
  const auto whole_woff2 = font::write_woff2(*font::Face::parse(mono));
  const struct {
    const char* name;
    Bytes bytes;
    std::string family;
    FontCategory category;
    std::uint16_t advance;
  } cases[] = {
      {"regular", mono, "DejaVu Sans Mono", FontCategory::Regular, 1233},
      {"bold", read_file(kMonoBold), "DejaVu Sans Mono", FontCategory::Bold, 1233},
      {"oblique", read_file(kMonoOblique), "DejaVu Sans Mono", FontCategory::Italic, 1233},
      {"bold oblique", read_file(kMonoBoldOblique), "DejaVu Sans Mono", FontCategory::BoldAndItalic, 1233},
      {"Liberation Mono", read_file(kLiberationMono), "Liberation Mono", FontCategory::Regular, 1229},
      {"WOFF2 input", *whole_woff2, "DejaVu Sans Mono", FontCategory::Regular, 1233},
      {"patched bold", with_fs_selection(mono, 0x0020), "DejaVu Sans Mono", FontCategory::Bold, 1233},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FontFace face = face_of(c.bytes);
    EXPECT_EQ(face.family_name(), c.family);
    EXPECT_EQ(face.category(), c.category);
    EXPECT_EQ(face.advance_width(), c.advance);
    // `monospace_advance` is an optional, so this comparison also fails when it is empty.
    EXPECT_EQ(face.metrics().monospace_advance, c.advance);
    EXPECT_EQ(face.metrics().units_per_em, 2048);
  }
  EXPECT_EQ(quendle::svg::debug_form(load(kMono)),
            "FontFace { family_name: \"DejaVu Sans Mono\", category: Regular, variation_axes: None, metrics: Metrics "
            "{ units_per_em: 2048, monospace_advance: Some(1233), ascent: 1901, descent: -483 }, .. }");
}

// Only the categories count, not the argument order: one face must be regular and the other, when
// there is one, bold or italic. The category of the other face decides the kind, so bold first and
// regular second still gives `Kind::Bold`.
TEST(FontSubsetter, CombinesARegularFaceWithABoldOrItalicOne) {
  const Bytes mono = read_file(kMono);
  const FontFace regular = face_of(mono);
  const FontFace bold = load(kMonoBold);
  const FontFace italic = load(kMonoOblique);
  const FontFace bold_italic = load(kMonoBoldOblique);
  using Kind = AdditionalFace::Kind;
  const struct {
    const char* name;
    FontFace first;
    std::optional<FontFace> second;
    std::optional<Kind> additional;
  } cases[] = {
      {"regular", regular, std::nullopt, std::nullopt},   {"regular, bold", regular, bold, Kind::Bold},
      {"regular, italic", regular, italic, Kind::Italic}, {"bold, regular", bold, regular, Kind::Bold},
      {"italic, regular", italic, regular, Kind::Italic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto subsetter = FontSubsetter::from_faces(c.first, c.second);
    ASSERT_TRUE(subsetter.has_value()) << subsetter.error().message();
    EXPECT_EQ(subsetter->regular_face().category(), FontCategory::Regular);
    EXPECT_EQ(subsetter->additional_faces().has_value(), c.additional.has_value());
    if (c.additional) {
      EXPECT_EQ(subsetter->additional_faces()->kind, *c.additional);
      EXPECT_NE(subsetter->additional_faces()->face.category(), FontCategory::Regular);
    }
  }
  // Either order gives the same subsetter.
  EXPECT_EQ(quendle::svg::debug_form(*FontSubsetter::from_faces(bold, regular)),
            quendle::svg::debug_form(*FontSubsetter::from_faces(regular, bold)));

  // A set without exactly one regular face fails, and so does a regular face joined by a bold
  // italic one. The message lists the categories in argument order, so swapping bold and italic
  // changes the text.
  const struct {
    const char* name;
    FontFace first;
    std::optional<FontFace> second;
    const char* list;
  } failures[] = {
      {"bold alone", bold, std::nullopt, "[Bold]"},
      {"bold and italic alone", bold_italic, std::nullopt, "[BoldAndItalic]"},
      {"two regular", regular, regular, "[Regular, Regular]"},
      {"bold, italic", bold, italic, "[Bold, Italic]"},
      {"italic, bold", italic, bold, "[Italic, Bold]"},
      {"regular, bold and italic", regular, bold_italic, "[Regular, BoldAndItalic]"},
      {"bold, bold", bold, bold, "[Bold, Bold]"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    const auto subsetter = FontSubsetter::from_faces(c.first, c.second);
    ASSERT_FALSE(subsetter.has_value());
    EXPECT_EQ(subsetter.error().message(),
              std::string("unsupported font categories in the provided font faces: ") + c.list);
  }
}

// Spacing is the advance of the regular face less that of the other, divided by the units per em:
// (1229 - 1210) / 2048 = 0.00927734375. A wider second face makes it negative, as in (1210 - 1233)
// / 2048. Dividing by a power of two is exact in binary floating point, so the metrics can be
// compared for plain equality.
TEST(FontSubsetter, MetricsComeFromTheRegularFaceAndSpacingFromTheOther) {
  const Bytes liberation = read_file(kLiberationMono);
  const FontFace regular = face_of(liberation);
  const FontFace narrow = face_of(with_advance(liberation, 1210));
  const FontFace narrow_bold = face_of(with_advance(read_file(kLiberationMonoBold), 1210));
  // The italic face is the regular file with narrower advances and the italic bit set, so it
  // differs from `regular` in nothing else that could shift the metrics.
  const FontFace narrow_italic = face_of(with_fs_selection(with_advance(liberation, 1210), 0x0001));
  const struct {
    const char* name;
    FontFace first;
    std::optional<FontFace> second;
    FontMetrics metrics;
  } cases[] = {
      {"alone", regular, std::nullopt, {2048, 1229, 1705, -615, 0.0, 0.0}},
      {"narrower bold first", narrow_bold, regular, {2048, 1229, 1705, -615, 0.00927734375, 0.0}},
      {"narrower italic", regular, narrow_italic, {2048, 1229, 1705, -615, 0.0, 0.00927734375}},
      // DejaVu Sans Mono Oblique: wider, other family name, other ascent.
      {"wider italic", narrow, load(kMonoOblique), {2048, 1210, 1705, -615, 0.0, (1210.0 - 1233.0) / 2048.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto subsetter = FontSubsetter::from_faces(c.first, c.second);
    ASSERT_TRUE(subsetter.has_value()) << subsetter.error().message();
    EXPECT_EQ(subsetter->metrics(), c.metrics);
    // The name belongs to the regular face too: the last case adds a DejaVu face and must still
    // report Liberation Mono.
    EXPECT_EQ(subsetter->family_name(), "Liberation Mono");
  }
}

// The WOFF2 bytes read back, with what they map among `probe`.
std::u32string mapped(const std::vector<std::uint8_t>& woff2, std::u32string_view probe) {
  const auto face = font::Face::parse(woff2);
  EXPECT_TRUE(face.has_value()) << face.error().message();
  std::u32string out;
  for (char32_t c : probe) {
    // Glyph 0 is `.notdef`, which a font gives for characters it does not map. The result follows
    // the order of `probe`, not the order in the font.
    if (*face->glyph(c) != 0) out += c;
  }
  return out;
}

TEST(FontSubsetter, EmbedsEachFaceCutToTheUsedCharacters) {
  const FontFace regular = load(kMono);
  const auto alone = FontSubsetter::from_faces(regular, std::nullopt);
  const auto with_bold = FontSubsetter::from_faces(regular, load(kMonoBold));
  const auto with_italic = FontSubsetter::from_faces(load(kMonoOblique), regular);
  // The probe mixes used characters with unused ones (`a`, `b`, `c`) and with control characters.
  // The line feed is passed as used below but must not be mapped, and `é` precedes `l` in the
  // expected text because it does so here.
  const std::u32string probe = U"$ abcél→\t\r\n";
  using Flags = std::pair<std::optional<bool>, std::optional<bool>>;
  // A flag is filled in only for the style that tells the two faces apart: with a bold companion
  // `is_bold` is false, then true, and `is_italic` stays empty. A lone face has neither flag.
  // `with_italic` was built with the oblique face first, yet the regular face leads the output.
  const struct {
    const char* name;
    // A reference, so the subsetters declared above must outlive this table.
    const FontSubsetter& subsetter;
    std::vector<Flags> flags;
  } cases[] = {
      {"alone", *alone, {{std::nullopt, std::nullopt}}},
      {"with bold", *with_bold, {{false, std::nullopt}, {true, std::nullopt}}},
      {"with italic", *with_italic, {{std::nullopt, false}, {std::nullopt, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto font = c.subsetter.embed_font(UsedChars{U'$', U' ', U'l', U'é', U'→', U'\n'});
    ASSERT_TRUE(font.has_value()) << font.error().message();
    EXPECT_EQ(font->family_name, "DejaVu Sans Mono");
    EXPECT_EQ(font->metrics, c.subsetter.metrics());
    ASSERT_EQ(font->faces.size(), c.flags.size());
    for (std::size_t i = 0; i < c.flags.size(); ++i) {
      EXPECT_EQ(font->faces[i].mime_type, "font/woff2");
      EXPECT_EQ(std::pair(font->faces[i].is_bold, font->faces[i].is_italic), c.flags[i]);
      EXPECT_EQ(mapped(font->faces[i].data, probe), U"$ él→");
    }
  }
}

TEST(FontSubsetter, NoCharactersGiveFacesWithNotdefAlone) {
  const auto subsetter = FontSubsetter::from_faces(load(kMono), load(kMonoBold));
  // Line feeds, carriage returns and tabs are never drawn as glyphs.
  for (const UsedChars& chars : {UsedChars{}, UsedChars{U'\n'}, UsedChars{U'\t', U'\n', U'\r'}}) {
    const auto font = subsetter->embed_font(chars);
    ASSERT_TRUE(font.has_value()) << font.error().message();
    // Having nothing to draw is not an error: both faces are still written, each as a font that
    // parses and holds only glyph 0.
    ASSERT_EQ(font->faces.size(), 2u);
    for (const auto& face : font->faces) {
      const auto back = font::Face::parse(face.data);
      ASSERT_TRUE(back.has_value()) << back.error().message();
      EXPECT_EQ(back->glyph_count(), 1u);
    }
  }
}

TEST(FontSubsetter, NamesTheCharactersAFaceMisses) {
  // The two cuts differ only in `é`. A character is reported as soon as one face lacks it, even
  // when the regular face could draw it.
  const Bytes regular = cut_to(kMono, printable_ascii() + U"é");
  const Bytes bold = cut_to(kMonoBold, printable_ascii());
  const auto alone = FontSubsetter::from_faces(face_of(regular), std::nullopt);
  const auto both = FontSubsetter::from_faces(face_of(regular), face_of(bold));
  // `missing` holds the raw characters stored in the error, `shown` their form in the message. In
  // the last case the backslash is absent from both because the font maps it, while U+2407 is
  // missing but visible and so stays unescaped.
  const struct {
    const char* name;
    const FontSubsetter& subsetter;
    UsedChars chars;
    std::string missing;
    std::string shown;  // in the message
  } cases[] = {
      {"one missing", *alone, {U'a', U'é', U'→'}, "→", "→"},
      // Ascending, without separators; carriage returns and tabs are passed over.
      {"several", *alone, {U'→', U'\r', U'z', U'\t', U'\U0001F600'}, "→\U0001F600", "→\U0001F600"},
      {"only the bold face misses it", *both, {U'a', U'é'}, "é", "é"},
      // What does not show as itself is escaped in the message.
      {"invisible ones",
       *alone,
       {U'\x01', U'\x7f', U'\\', U'\u0085', U'\u2407'},
       "\x01\x7f\u0085\u2407",
       "\\u{1}\\u{7f}\\u{85}\u2407"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto font = c.subsetter.embed_font(c.chars);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error(), SubsettingError::missing_chars(c.missing));
    EXPECT_EQ(font.error().message(), "font misses glyphs for chars used in transcript: " + c.shown);
  }
}

TEST(FontSubsetter, LogsItsSpansAndOutcomes) {
  // The capture has to exist before the first call, or that call's span would be lost. Its filter
  // passes one target at INFO and above.
  tracing::testing::Capture capture("quendle::svg::subset=info");
  const FontFace regular = load(kMono);
  const auto subsetter = FontSubsetter::from_faces(regular, std::nullopt);
  (void)FontSubsetter::from_faces(load(kMonoBold), std::nullopt);
  (void)subsetter->embed_font({U'a', U'\n'});
  (void)subsetter->embed_font({U'\U0001F600'});

  const auto spans = capture.spans();
  // Two calls of `from_faces` and two of `embed_font` open one span each; loading the fonts adds
  // none under this target.
  ASSERT_EQ(spans.size(), 4u);
  for (const auto& span : spans) {
    EXPECT_EQ(span.level, tracing::Level::Info);
    EXPECT_EQ(span.target, "quendle::svg::subset");
  }
  EXPECT_EQ(spans[0].name, "from_faces");
  EXPECT_EQ(spans[0].field("first_face"), quendle::svg::debug_form(regular));
  EXPECT_EQ(spans[0].field("second_face"), "None");
  EXPECT_EQ(spans[2].name, "embed_font");
  // The set prints in ascending order, not in the order it was written, and the line feed is
  // escaped.
  EXPECT_EQ(spans[2].field("used_chars"), "{'\\n', 'a'}");

  const auto events = capture.events();
  // The good pair logs its metrics and its return value, the lone bold face one error, and the two
  // `embed_font` calls one return value and one error: 2 + 1 + 1 + 1.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].message, "using font metrics");
  EXPECT_EQ(events[0].field("metrics"), quendle::svg::debug_form(subsetter->metrics()));
  EXPECT_EQ(events[1].level, tracing::Level::Info);
  EXPECT_EQ(events[1].field("return"), quendle::svg::debug_form(*subsetter));
  // A pair that fails logs no metrics, only its error.
  EXPECT_EQ(events[2].level, tracing::Level::Error);
  EXPECT_EQ(events[2].field("error"), "unsupported font categories in the provided font faces: [Bold]");
  EXPECT_EQ(events[3].level, tracing::Level::Info);
  // Only the start is compared, since the length that follows depends on how well the WOFF2 data
  // was compressed.
  EXPECT_THAT(*events[3].field("return"),
              StartsWith("EmbeddedFont { family_name: \"DejaVu Sans Mono\", metrics: FontMetrics { units_per_em: "
                         "2048, advance_width: 1233, ascent: 1901, descent: -483, bold_spacing: 0.0, italic_spacing: "
                         "0.0 }, faces: [EmbeddedFontFace { mime_type: \"font/woff2\", data.len: "));
  EXPECT_EQ(events[4].level, tracing::Level::Error);
  EXPECT_EQ(events[4].field("error"), "font misses glyphs for chars used in transcript: \U0001F600");
  // One span per event means that each is logged directly inside the call it belongs to, with no
  // further nesting.
  for (const auto& event : events) EXPECT_EQ(event.spans.size(), 1u) << event.message;
}

// Strings are printed quoted and escaped, so a tab shows as `\t` while the arrow stays as it is.
// The cause of a font error is nested, and left out when there is none.
TEST(SubsettingError, DebugForms) {
  const struct {
    SubsettingError error;
    const char* form;
  } cases[] = {
      {SubsettingError::parse(font::Error("bad")), "Parse(Error(\"bad\"))"},
      {SubsettingError::parse(font::Error("bad", font::Error("why"))), "Parse(Error(\"bad\", cause: Error(\"why\")))"},
      {SubsettingError::no_font_family_name(), "NoFontFamilyName"},
      {SubsettingError::no_subsetting(), "NoSubsetting"},
      {SubsettingError::no_embedding(), "NoEmbedding"},
      {SubsettingError::not_monospace(), "NotMonospace"},
      {SubsettingError::unsupported_font_categories({FontCategory::Bold, FontCategory::Italic}),
       "UnsupportedFontCategories([Bold, Italic])"},
      {SubsettingError::missing_chars("→\t"), "MissingChars(\"→\\t\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quendle::svg::debug_form(c.error), c.form);
}

TEST(BoxedErrorEmbedder, StandsBehindTheEmbedderOfTheOptions) {
  const auto subsetter = FontSubsetter::from_faces(load(kMono), std::nullopt);
  quendle::svg::TemplateOptions options;
  // The embedder is built from a copy, so the original subsetter is still there for the comparison
  // of debug forms.
  options.font_embedder = std::make_unique<BoxedErrorEmbedder<FontSubsetter>>(*subsetter);
  EXPECT_EQ(options.font_embedder->debug_form(), "BoxedErrorEmbedder(" + quendle::svg::debug_form(*subsetter) + ")");

  const auto ok = svg_test::transcript({{.input = "echo é", .output = svg_test::plain("é")}});
  const auto data = options.render_data(ok);
  ASSERT_TRUE(data.has_value()) << data.error().message();
  ASSERT_TRUE(data->embedded_font);
  // `$` is in neither the input nor the output given above, so characters drawn around these
  // strings must reach the embedder as well. `x` is in the probe to show that unused characters
  // were cut.
  EXPECT_EQ(mapped(data->embedded_font->faces[0].data, U"echo é$x"), U"echo é$");

  const auto bad = svg_test::transcript({{.input = "emoji", .output = svg_test::plain("\U0001F600")}});
  const auto failed = options.render_data(bad);
  ASSERT_FALSE(failed.has_value());
  // The embedder's own message comes through whole behind a prefix, so the user still learns which
  // character was missing.
  EXPECT_EQ(failed.error().message(),
            "font embedding error: font misses glyphs for chars used in transcript: \U0001F600");
}

}  // namespace
