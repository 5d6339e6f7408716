/*
 * Builds the debug text of the font types, with fixed field names in a fixed order; an embedder
 * supplies its own text through its member.
 */
#include "quendle/svg/font/font_embedder.hpp"

#include <debug_text/debug_struct.hpp>

namespace quendle::svg {

std::string debug_form(const FontEmbedder& embedder) { return embedder.debug_form(); }

std::string debug_form(const FontMetrics& metrics) {
  return debug_text::DebugStruct("FontMetrics")
      .field("units_per_em", metrics.units_per_em)
      .field("advance_width", metrics.advance_width)
      .field("ascent", metrics.ascent)
      .field("descent", metrics.descent)
      .field("bold_spacing", metrics.bold_spacing)
      .field("italic_spacing", metrics.italic_spacing)
      .finish();
}

// Gives the length of the font data in place of its bytes, so that the form of a whole embedded
// font stays short enough to log.
std::string debug_form(const EmbeddedFontFace& face) {
  return debug_text::DebugStruct("EmbeddedFontFace")
      .field("mime_type", face.mime_type)
      .field("data.len", face.data.size())
      .field("is_bold", face.is_bold)
      .field("is_italic", face.is_italic)
      .finish();
}

std::string debug_form(const EmbeddedFont& font) {
  return debug_text::DebugStruct("EmbeddedFont")
      .field("family_name", font.family_name)
      .field("metrics", font.metrics)
      .field("faces", font.faces)
      .finish();
}

}  // namespace quendle::svg
