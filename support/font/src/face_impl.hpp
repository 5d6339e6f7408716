#pragma once

// What a Face shares between its copies; for the sources of this library only.

#include <optional>
#include <span>
#include <string>

#include <hb.h>

#include "font/face.hpp"

namespace font {

struct Face::Impl {
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  std::span<const std::uint8_t> bytes;
  Permissions permissions;
  StyleBits style_bits;
  std::optional<std::string> family_name;
  Metrics metrics;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    hb_font_destroy(font);
    hb_face_destroy(face);
  }
};

}  // namespace font
