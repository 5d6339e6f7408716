#pragma once

// What an object that embeds a subset font in an image promises, and what it returns.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <error_chain/error.hpp>

namespace quendle::svg {

struct FontMetrics {
  std::uint16_t units_per_em = 0;
  /// The monospace advance of the regular face, in font units.
  std::uint16_t advance_width = 0;
  std::int16_t ascent = 0;
  /// Negative for a usual font: ascent - descent is the full line height.
  std::int16_t descent = 0;
  /// Letter spacing of bold and italic text, in ems.
  double bold_spacing = 0.0;
  double italic_spacing = 0.0;

  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

struct EmbeddedFontFace {
  std::string mime_type;
  std::vector<std::uint8_t> data;
  /// Present: the face gets a CSS font weight (bold when true); absent for the regular face.
  std::optional<bool> is_bold;
  std::optional<bool> is_italic;

  friend bool operator==(const EmbeddedFontFace&, const EmbeddedFontFace&) = default;
};

struct EmbeddedFont {
  /// The CSS font family under which the faces are declared.
  std::string family_name;
  FontMetrics metrics;
  /// The regular face first, then at most one more.
  std::vector<EmbeddedFontFace> faces;

  friend bool operator==(const EmbeddedFont&, const EmbeddedFont&) = default;
};

/// The characters an image shows, ascending by code point.
using UsedChars = std::set<char32_t>;

/// Subsets and embeds a font for the characters an image uses. Owned by the rendering options
/// through a unique pointer: moved, never copied.
class FontEmbedder {
 public:
  virtual ~FontEmbedder() = default;
  virtual std::string debug_form() const = 0;
  virtual std::expected<EmbeddedFont, error_chain::Error> embed_font(UsedChars used_chars) const = 0;
};

std::string debug_form(const FontEmbedder& embedder);
std::string debug_form(const FontMetrics& metrics);
/// Shows `data.len` in place of the bytes.
std::string debug_form(const EmbeddedFontFace& face);
std::string debug_form(const EmbeddedFont& font);

}  // namespace quendle::svg
