/*
 * Loads a font file and logs how that went. The file is read whole and parsed into a face, and
 * either failure gets a message naming the path with its cause beneath. The public function only
 * wraps this work in a span, so success and failure both pass through its logging.
 */
#include "font_face.hpp"

#include <cstdint>
#include <span>

#include <tracing/tracing.hpp>

#include "files.hpp"

namespace quendle::cli {

namespace {

std::expected<svg::FontFace, error_chain::Error> load(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    return std::unexpected(
        error_chain::Error("failed loading font from " + display_path(path), to_error_chain(bytes.error())));
  }
  // A view into `bytes`, not a copy: it is valid only until this function returns.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto face = svg::FontFace::create(data);
  if (!face) {
    return std::unexpected(error_chain::Error("invalid font at " + display_path(path), to_error_chain(face.error())));
  }
  return std::move(*face);
}

}  // namespace

std::expected<svg::FontFace, error_chain::Error> read_font_face(const std::filesystem::path& path) {
  constexpr const char* TARGET = "quendle::template";
  TRACING_SPAN(span, tracing::Level::Info, TARGET, "read_font_face", tracing::debug("path", path));
  auto face = load(path);
  if (face) {
    TRACING_INFO(TARGET, "", tracing::debug("return", *face));
  } else {
    TRACING_ERROR(TARGET, "", tracing::display("error", face.error()));
  }
  return face;
}

}  // namespace quendle::cli
