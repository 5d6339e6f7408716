#pragma once

// A parsed OpenType/TrueType face (read from TrueType, OpenType, a collection's first font or WOFF2),
// with what an embedder needs to know of it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "font/error.hpp"

namespace font {

/// The fsType usage bits that restrict what may be done with a face (all false without an OS/2 table).
struct Permissions {
  /// Bit 8: the face must not be subset.
  bool no_subsetting = false;
  /// Bit 9: only the face's bitmaps may be embedded.
  bool bitmap_embedding_only = false;

  friend bool operator==(const Permissions&, const Permissions&) = default;
};

/// The fsSelection style bits of the OS/2 table (all false without one).
struct StyleBits {
  /// Bit 0.
  bool italic = false;
  /// Bit 5.
  bool bold = false;

  friend bool operator==(const StyleBits&, const StyleBits&) = default;
};

/// Horizontal metrics in font units, as stored in the face.
struct Metrics {
  std::uint16_t units_per_em = 0;
  /// The advance every glyph of non-zero width shares; absent when they differ (or all are zero).
  std::optional<std::uint16_t> monospace_advance;
  std::int16_t ascent = 0;
  /// Negative for a usual font.
  std::int16_t descent = 0;

  friend bool operator==(const Metrics&, const Metrics&) = default;
};

/// One axis of a variable face.
struct VariationAxis {
  /// Four characters, such as "wght".
  std::string tag;
  float min = 0;
  float default_value = 0;
  float max = 0;

  friend bool operator==(const VariationAxis&, const VariationAxis&) = default;
};

/// An immutable parsed face; copies share it, and every operation may run on any thread.
class Face {
 public:
  /// Parses a whole font file. Data that is not a font fails here (never an empty face).
  static std::expected<Face, Error> parse(std::span<const std::uint8_t> bytes);

  /// The face as an OpenType/TrueType file (WOFF2 input decoded), as parsed.
  std::span<const std::uint8_t> data() const;
  std::uint32_t glyph_count() const;

  Permissions permissions() const;
  StyleBits style_bits() const;
  /// The family name (name ID 1), English where there is a choice; absent when the face has none.
  std::optional<std::string> family_name() const;
  Metrics metrics() const;
  /// Absent for a face without variations.
  std::optional<std::vector<VariationAxis>> variation_axes() const;

  /// The glyph that the character map gives `c`, 0 when it maps none. Fails for a value that is not a
  /// Unicode scalar value.
  std::expected<std::uint32_t, Error> glyph(char32_t c) const;

  /// A face that keeps only what these characters need: their glyphs, the glyphs that layout can reach
  /// from them, and .notdef (so an empty set gives a valid face with .notdef alone). Hinting, the
  /// usual layout features and the English names of IDs 0-6 are kept; glyph names are dropped.
  std::expected<Face, Error> subset(std::span<const char32_t> chars) const;

 private:
  struct Impl;
  explicit Face(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  friend std::expected<std::vector<std::uint8_t>, Error> write_woff2(const Face& face);
  std::shared_ptr<const Impl> impl_;
};

/// `Permissions { no_subsetting: false, bitmap_embedding_only: false }` and the like.
std::string debug_form(const Permissions& permissions);
std::string debug_form(const StyleBits& bits);
std::string debug_form(const Metrics& metrics);
std::string debug_form(const VariationAxis& axis);

}  // namespace font
