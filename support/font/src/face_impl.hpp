#pragma once

// What a Face shares between its copies: the engine's face and what the engine read of it; and the
// bytes the engine hands out. For the sources of this library only.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/interface.h"
#include "font/face.hpp"

namespace font {

/// Bytes the engine allocated (a file or a message), handed back when this goes.
class EngineBytes {
 public:
  explicit EngineBytes(const font_engine& engine) : engine_(engine) {}
  EngineBytes(const EngineBytes&) = delete;
  EngineBytes& operator=(const EngineBytes&) = delete;
  ~EngineBytes() {
    if (bytes_.data != nullptr) engine_.release(bytes_);
  }

  /// Where the engine writes them.
  font_engine_bytes* out() { return &bytes_; }
  std::span<const std::uint8_t> view() const { return {bytes_.data, bytes_.size}; }
  /// As the error they tell of; with no bytes (the engine ran out of memory for them) "out of memory".
  Error error() const;

 private:
  const font_engine& engine_;
  font_engine_bytes bytes_{};
};

struct Face::Impl {
  const font_engine* engine;
  font_engine_face* handle;
  std::span<const std::uint8_t> bytes;
  std::uint32_t glyph_count = 0;
  Permissions permissions;
  StyleBits style_bits;
  std::optional<std::string> family_name;
  Metrics metrics;
  std::optional<std::vector<VariationAxis>> variation_axes;

  /// Takes the handle over.
  Impl(const font_engine& engine, font_engine_face* handle, const font_engine_face_info& info);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { engine->destroy(handle); }

  /// The face of what an engine call answered: its handle, or null and the message in `error`.
  static std::expected<Face, Error> face(const font_engine& engine, font_engine_face* handle,
                                         const font_engine_face_info& info, const EngineBytes& error);
};

}  // namespace font
