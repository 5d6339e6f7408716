/*
 * Turns the bytes of a font into a HarfBuzz face and font, and reads the facts the library needs
 * once, into the info structure. parse unpacks WOFF2 and passes plain files on; both ways end in
 * from_sfnt, which checks the table directory before HarfBuzz sees the data, then the head table
 * and the glyph count. Face and font are made immutable once created, and glyph lookup afterwards
 * only reads the font.
 */
#include "face.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>

#include <hb-ot.h>
#include <woff2/decode.h>

#include "sfnt.hpp"

namespace font::engine {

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
  // HarfBuzz hands back a reference that the caller must give up, which the destructor does.
  // Copying is deleted because a second owner would release the same reference again.
  TableBytes(hb_face_t* face, std::uint32_t tag) : blob_(hb_face_reference_table(face, tag)) {}
  ~TableBytes() { hb_blob_destroy(blob_); }
  TableBytes(const TableBytes&) = delete;
  TableBytes& operator=(const TableBytes&) = delete;
  std::span<const std::uint8_t> bytes() const { return blob_bytes(blob_); }

 private:
  hb_blob_t* blob_;
};

// HarfBuzz positions have 32 bits and the interface has 16, so values outside the range stick to
// its ends: 40000 becomes 32767 instead of wrapping to a negative number.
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
  // The first entry with the wanted ID is the fallback; the first English one replaces it and ends
  // the search. Entries in "de", "en-us" and "en" thus give "en-us".
  std::optional<hb_language_t> language;
  for (unsigned i = 0; i < count; ++i) {
    if (entries[i].name_id != id) continue;
    if (!language || is_english(entries[i].language)) language = entries[i].language;
    if (is_english(entries[i].language)) break;
  }
  if (!language) return std::nullopt;
  // The first call has no buffer and only returns the length; one byte is added for the
  // terminator. The second call sets size to the length written without it, and the resize cuts
  // the text to that.
  unsigned size = hb_ot_name_get_utf8(face, id, *language, nullptr, nullptr) + 1;
  std::string text(size, '\0');
  hb_ot_name_get_utf8(face, id, *language, &size, text.data());
  text.resize(size);
  if (text.empty()) return std::nullopt;
  return text;
}

// The advance shared by every glyph of non-zero width.
std::optional<std::uint16_t> monospace_advance(hb_font_t* font, unsigned glyph_count) {
  // All glyph IDs from 0 up are listed so that one call can fetch all advances; the strides passed
  // are byte distances between array elements.
  std::vector<hb_codepoint_t> glyphs(glyph_count);
  std::iota(glyphs.begin(), glyphs.end(), 0u);
  std::vector<hb_position_t> advances(glyph_count);
  hb_font_get_glyph_h_advances(font, glyph_count, glyphs.data(), sizeof(hb_codepoint_t), advances.data(),
                               sizeof(hb_position_t));
  // Advances 0, 600, 600 give 600, while 500, 600 give none. The value stays unset when all are
  // zero, which also gives none.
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

std::expected<FaceHandle, Error> parse(std::span<const std::uint8_t> bytes) {
  // The size test must come first, since u32 reads four bytes without checking.
  if (bytes.size() >= 4 && sfnt::u32(bytes, 0) == sfnt::kWoff2) {
    std::string decoded;
    woff2::WOFF2StringOut out(&decoded);
    if (!woff2::ConvertWOFF2ToTTF(bytes.data(), bytes.size(), &out))
      return std::unexpected(Error("invalid WOFF2 data"));
    return from_sfnt(Bytes(decoded.begin(), decoded.end()));
  }
  return from_sfnt(Bytes(bytes.begin(), bytes.end()));
}

std::expected<FaceHandle, Error> from_sfnt(Bytes bytes) {
  // The directory is read for its checks alone and then dropped.
  if (auto dir = sfnt::read_directory(bytes); !dir) return std::unexpected(std::move(dir.error()));

  auto result = std::make_unique<font_engine_face>();
  font_engine_face_info& info = result->info;
  // The bytes move to the heap and belong to the blob, whose callback deletes them when the last
  // reference goes.
  auto* owned = new Bytes(std::move(bytes));
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(owned->data()), unsigned(owned->size()),
                                   HB_MEMORY_MODE_READONLY, owned, [](void* p) { delete static_cast<Bytes*>(p); });
  result->face = hb_face_create(blob, 0);
  // These pointers outlive the release of the blob below, because the face holds a reference of
  // its own.
  const auto data = blob_bytes(blob);
  info.data = data.data();
  info.size = data.size();
  hb_blob_destroy(blob);
  hb_face_make_immutable(result->face);
  hb_face_t* face = result->face;

  {
    const TableBytes head(face, sfnt::tag("head"));
    // Checks the length of a full head table before reading its magic number at offset 12. On an
    // early return the handle's destructor releases the face.
    if (head.bytes().size() < 54 || sfnt::u32(head.bytes(), 12) != 0x5F0F3CF5)
      return std::unexpected(Error("no valid 'head' table"));
  }
  info.glyph_count = hb_face_get_glyph_count(face);
  if (info.glyph_count == 0) return std::unexpected(Error("font has no glyphs"));

  // A new HarfBuzz font is scaled to the face's units per em, so the advances and metrics read
  // through it are in font units.
  result->font = hb_font_create(face);
  hb_font_make_immutable(result->font);

  {
    const TableBytes os2(face, sfnt::tag("OS/2"));
    const auto table = os2.bytes();
    // Each field is read only when the table reaches its end: bytes 8 and 9 here, 62 and 63 below.
    // A shorter table leaves the flags false.
    if (table.size() >= 10) {
      const std::uint16_t fs_type = sfnt::u16(table, 8);
      info.no_subsetting = (fs_type & 0x0100) != 0;
      info.bitmap_embedding_only = (fs_type & 0x0200) != 0;
    }
    if (table.size() >= 64) {
      const std::uint16_t fs_selection = sfnt::u16(table, 62);
      info.italic = (fs_selection & 0x01) != 0;
      info.bold = (fs_selection & 0x20) != 0;
    }
  }
  if (auto family = name(face, HB_OT_NAME_ID_FONT_FAMILY)) {
    // The string moves to its final place before its address is taken, as a short string may keep
    // its characters inside the object. The handle can move later without harm, since the
    // structure itself stays where it is on the heap.
    result->family_name = std::move(*family);
    info.family_name = result->family_name.data();
    info.family_name_size = result->family_name.size();
  }

  info.units_per_em = static_cast<std::uint16_t>(hb_face_get_upem(face));
  const auto advance = monospace_advance(result->font, info.glyph_count);
  info.monospace_advance = advance ? std::int32_t(*advance) : -1;
  hb_position_t position = 0;
  hb_ot_metrics_get_position_with_fallback(result->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &position);
  info.ascent = clamp16(position);
  hb_ot_metrics_get_position_with_fallback(result->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &position);
  info.descent = clamp16(position);

  unsigned axis_count = hb_ot_var_get_axis_count(face);
  if (axis_count > 0) {
    std::vector<hb_ot_var_axis_info_t> axes(axis_count);
    hb_ot_var_get_axis_infos(face, 0, &axis_count, axes.data());
    for (unsigned i = 0; i < axis_count; ++i) {
      font_engine_axis& axis = result->axes.emplace_back();
      const std::string tag = sfnt::tag_text(axes[i].tag);
      // tag_text gives exactly four characters, which fill the array without a terminator.
      std::copy(tag.begin(), tag.end(), axis.tag);
      axis.min = axes[i].min_value;
      axis.default_value = axes[i].default_value;
      axis.max = axes[i].max_value;
    }
    // Taken after the loop, because growing the vector may move its elements.
    info.axes = result->axes.data();
    info.axis_count = result->axes.size();
  }
  return result;
}

std::uint32_t glyph(const font_engine_face& face, std::uint32_t c) {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(face.font, c, &glyph)) return 0;
  return glyph;
}

}  // namespace font::engine
