#include "font/face.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

#include <fmt/format.h>
#include <hb-ot.h>
#include <debug_text/debug_struct.hpp>
#include <woff2/decode.h>

#include "face_impl.hpp"
#include "sfnt.hpp"

namespace font {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::span<const std::uint8_t> blob_bytes(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return {reinterpret_cast<const std::uint8_t*>(data), length};
}

// A table's bytes, empty when the face lacks it. The face keeps the blob alive.
class TableBytes {
 public:
  TableBytes(hb_face_t* face, std::uint32_t tag) : blob_(hb_face_reference_table(face, tag)) {}
  ~TableBytes() { hb_blob_destroy(blob_); }
  TableBytes(const TableBytes&) = delete;
  TableBytes& operator=(const TableBytes&) = delete;
  std::span<const std::uint8_t> bytes() const { return blob_bytes(blob_); }

 private:
  hb_blob_t* blob_;
};

std::int16_t clamp16(hb_position_t v) {
  return static_cast<std::int16_t>(
      std::clamp<hb_position_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

bool is_english(hb_language_t language) {
  const std::string_view text = hb_language_to_string(language) ? hb_language_to_string(language) : "";
  return text == "en" || text.starts_with("en-");
}

std::optional<std::string> name(hb_face_t* face, hb_ot_name_id_t id) {
  unsigned count = 0;
  const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
  std::optional<hb_language_t> language;
  for (unsigned i = 0; i < count; ++i) {
    if (entries[i].name_id != id) continue;
    if (!language || is_english(entries[i].language)) language = entries[i].language;
    if (is_english(entries[i].language)) break;
  }
  if (!language) return std::nullopt;
  unsigned size = hb_ot_name_get_utf8(face, id, *language, nullptr, nullptr) + 1;
  std::string text(size, '\0');
  hb_ot_name_get_utf8(face, id, *language, &size, text.data());
  text.resize(size);
  if (text.empty()) return std::nullopt;
  return text;
}

// The advance shared by every glyph of non-zero width.
std::optional<std::uint16_t> monospace_advance(hb_font_t* font, unsigned glyph_count) {
  std::vector<hb_codepoint_t> glyphs(glyph_count);
  std::iota(glyphs.begin(), glyphs.end(), 0u);
  std::vector<hb_position_t> advances(glyph_count);
  hb_font_get_glyph_h_advances(font, glyph_count, glyphs.data(), sizeof(hb_codepoint_t), advances.data(),
                               sizeof(hb_position_t));
  std::optional<hb_position_t> shared;
  for (hb_position_t advance : advances) {
    if (advance == 0) continue;
    if (shared && *shared != advance) return std::nullopt;
    shared = advance;
  }
  if (!shared || *shared < 0 || *shared > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(*shared);
}

}  // namespace

std::string debug_form(const Error& error) { return "Error(" + debug_text::quoted(error.message()) + ")"; }

std::expected<Face, Error> Face::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 4 && sfnt::u32(bytes, 0) == sfnt::kWoff2) {
    std::string decoded;
    woff2::WOFF2StringOut out(&decoded);
    if (!woff2::ConvertWOFF2ToTTF(bytes.data(), bytes.size(), &out))
      return std::unexpected(Error("invalid WOFF2 data"));
    return from_sfnt(Bytes(decoded.begin(), decoded.end()));
  }
  return from_sfnt(Bytes(bytes.begin(), bytes.end()));
}

std::expected<Face, Error> Face::from_sfnt(Bytes bytes) {
  if (auto dir = sfnt::read_directory(bytes); !dir) return std::unexpected(std::move(dir.error()));

  auto impl = std::make_shared<Impl>();
  auto* owned = new Bytes(std::move(bytes));
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(owned->data()), unsigned(owned->size()),
                                   HB_MEMORY_MODE_READONLY, owned, [](void* p) { delete static_cast<Bytes*>(p); });
  impl->face = hb_face_create(blob, 0);
  impl->bytes = blob_bytes(blob);
  hb_blob_destroy(blob);
  hb_face_make_immutable(impl->face);

  {
    const TableBytes head(impl->face, sfnt::tag("head"));
    if (head.bytes().size() < 54 || sfnt::u32(head.bytes(), 12) != 0x5F0F3CF5)
      return std::unexpected(Error("no valid 'head' table"));
  }
  const unsigned glyph_count = hb_face_get_glyph_count(impl->face);
  if (glyph_count == 0) return std::unexpected(Error("font has no glyphs"));

  impl->font = hb_font_create(impl->face);
  hb_font_make_immutable(impl->font);

  {
    const TableBytes os2(impl->face, sfnt::tag("OS/2"));
    const auto table = os2.bytes();
    if (table.size() >= 10) {
      const std::uint16_t fs_type = sfnt::u16(table, 8);
      impl->permissions = {(fs_type & 0x0100) != 0, (fs_type & 0x0200) != 0};
    }
    if (table.size() >= 64) {
      const std::uint16_t fs_selection = sfnt::u16(table, 62);
      impl->style_bits = {(fs_selection & 0x01) != 0, (fs_selection & 0x20) != 0};
    }
  }
  impl->family_name = name(impl->face, HB_OT_NAME_ID_FONT_FAMILY);

  Metrics& metrics = impl->metrics;
  metrics.units_per_em = static_cast<std::uint16_t>(hb_face_get_upem(impl->face));
  metrics.monospace_advance = monospace_advance(impl->font, glyph_count);
  hb_position_t position = 0;
  hb_ot_metrics_get_position_with_fallback(impl->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &position);
  metrics.ascent = clamp16(position);
  hb_ot_metrics_get_position_with_fallback(impl->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &position);
  metrics.descent = clamp16(position);

  return Face(std::move(impl));
}

std::span<const std::uint8_t> Face::data() const { return impl_->bytes; }
std::uint32_t Face::glyph_count() const { return hb_face_get_glyph_count(impl_->face); }
Permissions Face::permissions() const { return impl_->permissions; }
StyleBits Face::style_bits() const { return impl_->style_bits; }
std::optional<std::string> Face::family_name() const { return impl_->family_name; }
Metrics Face::metrics() const { return impl_->metrics; }

std::optional<std::vector<VariationAxis>> Face::variation_axes() const {
  unsigned count = hb_ot_var_get_axis_count(impl_->face);
  if (count == 0) return std::nullopt;
  std::vector<hb_ot_var_axis_info_t> infos(count);
  hb_ot_var_get_axis_infos(impl_->face, 0, &count, infos.data());
  std::vector<VariationAxis> axes;
  for (unsigned i = 0; i < count; ++i) {
    axes.push_back({sfnt::tag_text(infos[i].tag), infos[i].min_value, infos[i].default_value, infos[i].max_value});
  }
  return axes;
}

std::expected<std::uint32_t, Error> Face::glyph(char32_t c) const {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::unexpected(Error(fmt::format("U+{:04X} is not a Unicode scalar value", std::uint32_t(c))));
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(impl_->font, c, &glyph)) return 0;
  return glyph;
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
  return debug_text::DebugStruct("VariationAxis")
      .field("tag", axis.tag)
      .field("min", axis.min)
      .field("default", axis.default_value)
      .field("max", axis.max)
      .finish();
}

}  // namespace font
