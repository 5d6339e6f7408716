/*
 * Pins the debug text of embedded fonts: a face prints the length of its data as `data.len` and
 * none of the bytes, and the form of a whole font nests that same face text in its list.
 */
#include "quendle/svg/font/font_embedder.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FontEmbedder, DebugFormsShowTheDataLengthOnly) {
  // The 100 bytes are all `A`, so any leak of the data into the text would break the comparison.
  quendle::svg::EmbeddedFontFace face{"font/woff2", std::vector<std::uint8_t>(100, 'A'), true, std::nullopt};
  EXPECT_EQ(quendle::svg::debug_form(face),
            "EmbeddedFontFace { mime_type: \"font/woff2\", data.len: 100, is_bold: Some(true), is_italic: None }");
  const quendle::svg::EmbeddedFont font{"Mono", {1000, 600, 800, -200, 0.0, 0.05}, {face}};
  EXPECT_EQ(quendle::svg::debug_form(font),
            "EmbeddedFont { family_name: \"Mono\", metrics: FontMetrics { units_per_em: 1000, advance_width: 600, "
            "ascent: 800, descent: -200, bold_spacing: 0.0, italic_spacing: 0.05 }, faces: [EmbeddedFontFace { "
            "mime_type: \"font/woff2\", data.len: 100, is_bold: Some(true), is_italic: None }] }");
}

}  // namespace
