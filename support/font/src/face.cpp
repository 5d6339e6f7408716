/*
 * Turns the engine's answers into C++ values. Parsing and subsetting both yield a handle and an
 * info record, which become one constant Impl that copies of a Face share. Names, metrics and
 * flags are copied out at that point, so their getters need no engine call, while glyph lookup and
 * subsetting go back to the engine with the stored handle. data() passes on the engine's pointer
 * without copying the bytes.
 */
#include "font/face.hpp"

#include <fmt/format.h>
#include <debug_text/debug_struct.hpp>

#include "engine_loader.hpp"
#include "face_impl.hpp"

namespace font {

Error EngineBytes::error() const {
  // bytes_ starts zeroed, so null data means the engine supplied no message.
  if (bytes_.data == nullptr) return Error("out of memory");
  return Error(std::string(reinterpret_cast<const char*>(bytes_.data), bytes_.size));
}

Face::Impl::Impl(const font_engine& engine, font_engine_face* handle, const font_engine_face_info& info)
    : engine(&engine), handle(handle), bytes(info.data, info.size), glyph_count(info.glyph_count) {
  permissions = {info.no_subsetting, info.bitmap_embedding_only};
  style_bits = {info.italic, info.bold};
  if (info.family_name != nullptr) family_name.emplace(info.family_name, info.family_name_size);
  metrics.units_per_em = info.units_per_em;
  // A negative advance means there is no common width and leaves the optional empty; 1233 is
  // stored as it is.
  if (info.monospace_advance >= 0) metrics.monospace_advance = static_cast<std::uint16_t>(info.monospace_advance);
  metrics.ascent = info.ascent;
  metrics.descent = info.descent;
  // With no axes the optional stays empty, so callers do not meet an empty vector.
  if (info.axis_count > 0) {
    auto& axes = variation_axes.emplace();
    for (const font_engine_axis& axis : std::span(info.axes, info.axis_count)) {
      // The tag's length is given explicitly, so it needs no terminating zero.
      axes.push_back({std::string(axis.tag, sizeof axis.tag), axis.min, axis.default_value, axis.max});
    }
  }
}

std::expected<Face, Error> Face::Impl::face(const font_engine& engine, font_engine_face* handle,
                                            const font_engine_face_info& info, const EngineBytes& error) {
  if (handle == nullptr) return std::unexpected(error.error());
  try {
    return Face(std::make_shared<const Impl>(engine, handle, info));
  } catch (...) {
    // If an allocation throws before the Impl is complete, its destructor does not run, so the
    // handle is destroyed here.
    engine.destroy(handle);
    throw;
  }
}

std::string debug_form(const Error& error) {
  std::string text = "Error(" + debug_text::quoted(error.message());
  if (error.cause() != nullptr) text += ", cause: " + debug_form(*error.cause());
  return text + ")";
}

std::expected<Face, Error> Face::parse(std::span<const std::uint8_t> bytes) {
  const auto engine = detail::engine();
  if (!engine) return std::unexpected(engine.error());
  font_engine_face_info info{};
  // Releases the engine's message on return, by which time Impl::face has copied it into the
  // Error.
  EngineBytes error(**engine);
  font_engine_face* handle = (*engine)->parse(bytes.data(), bytes.size(), &info, error.out());
  return Impl::face(**engine, handle, info, error);
}

std::expected<Face, Error> Face::subset(std::span<const char32_t> chars) const {
  // char32_t is a type of its own, so the values are copied into the integers the engine takes.
  const std::vector<std::uint32_t> values(chars.begin(), chars.end());
  font_engine_face_info info{};
  EngineBytes error(*impl_->engine);
  font_engine_face* handle = impl_->engine->subset(impl_->handle, values.data(), values.size(), &info, error.out());
  return Impl::face(*impl_->engine, handle, info, error);
}

std::span<const std::uint8_t> Face::data() const { return impl_->bytes; }
std::uint32_t Face::glyph_count() const { return impl_->glyph_count; }
Permissions Face::permissions() const { return impl_->permissions; }
StyleBits Face::style_bits() const { return impl_->style_bits; }
std::optional<std::string> Face::family_name() const { return impl_->family_name; }
Metrics Face::metrics() const { return impl_->metrics; }
std::optional<std::vector<VariationAxis>> Face::variation_axes() const { return impl_->variation_axes; }

std::expected<std::uint32_t, Error> Face::glyph(char32_t c) const {
  // U+10FFFF passes and 0x110000 does not; surrogates are refused too. A valid character the font
  // lacks is no error but glyph 0.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::unexpected(Error(fmt::format("U+{:04X} is not a Unicode scalar value", std::uint32_t(c))));
  return impl_->engine->glyph(impl_->handle, c);
}

std::string debug_form(const Permissions& permissions) {
  return debug_text::DebugStruct("Permissions")
      .field("no_subsetting", permissions.no_subsetting)
      .field("bitmap_embedding_only", permissions.bitmap_embedding_only)
      .finish();
}

std::string debug_form(const StyleBits& bits) {
  return debug_text::DebugStruct("StyleBits").field("italic", bits.italic).field("bold", bits.bold).finish();
}

std::string debug_form(const Metrics& metrics) {
  return debug_text::DebugStruct("Metrics")
      .field("units_per_em", metrics.units_per_em)
      .field("monospace_advance", metrics.monospace_advance)
      .field("ascent", metrics.ascent)
      .field("descent", metrics.descent)
      .finish();
}

std::string debug_form(const VariationAxis& axis) {
  // default is a C++ keyword, so the label printed differs from the member's name.
  return debug_text::DebugStruct("VariationAxis")
      .field("tag", axis.tag)
      .field("min", axis.min)
      .field("default", axis.default_value)
      .field("max", axis.max)
      .finish();
}

}  // namespace font
