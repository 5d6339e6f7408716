#pragma once

// The engine's faces: HarfBuzz's face and font over a font file's bytes, with what the library reads
// of them at once; parsing, glyph lookup and subsetting. For the engine's sources only.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <hb.h>

#include "font/error.hpp"
#include "interface.h"

/// The face behind the C interface's handle: `info` points into the bytes HarfBuzz holds and into
/// the two members below it.
struct font_engine_face {
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  std::string family_name;
  std::vector<font_engine_axis> axes;
  font_engine_face_info info{};

  font_engine_face() = default;
  font_engine_face(const font_engine_face&) = delete;
  font_engine_face& operator=(const font_engine_face&) = delete;
  ~font_engine_face() {
    hb_font_destroy(font);
    hb_face_destroy(face);
  }
};

namespace font::engine {

using FaceHandle = std::unique_ptr<font_engine_face>;

/// Parses a whole font file (TrueType, OpenType, a collection's first font, WOFF2). Data that is not
/// a font fails here (HarfBuzz would make an empty face of it).
std::expected<FaceHandle, Error> parse(std::span<const std::uint8_t> bytes);

/// The glyph the character map gives `c` (a Unicode scalar value), 0 when it maps none.
std::uint32_t glyph(const font_engine_face& face, std::uint32_t c);

/// The face cut down to the characters: their glyphs, what layout reaches from them and .notdef.
std::expected<FaceHandle, Error> subset(const font_engine_face& face, std::span<const std::uint32_t> chars);

/// A face of OpenType/TrueType bytes, checked as parse checks them.
std::expected<FaceHandle, Error> from_sfnt(std::vector<std::uint8_t> bytes);

}  // namespace font::engine
