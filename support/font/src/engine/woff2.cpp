/*
 * Writes a font's tables as a WOFF2 file. write_woff2 sorts the table directory, tries the glyph
 * transform, and then fills the new directory and one joined stream of table data in the same
 * order, before it compresses the stream and puts the header in front. GlyfTransform takes the
 * glyphs apart in ID order; its streams hold no offsets, so a decoder matches their parts by order
 * alone. If it meets a glyph it cannot carry, glyf and loca are both stored unchanged.
 */
#include "woff2.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <brotli/encode.h>

#include "sfnt.hpp"

namespace font::engine {

namespace {

using sfnt::tag;
using sfnt::u16;
using sfnt::u32;
using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// Tags that a directory entry names by their index instead of spelling them out.
constexpr std::array<std::uint32_t, 63> kKnownTags = {
    tag("cmap"), tag("head"), tag("hhea"), tag("hmtx"), tag("maxp"), tag("name"), tag("OS/2"), tag("post"),
    tag("cvt "), tag("fpgm"), tag("glyf"), tag("loca"), tag("prep"), tag("CFF "), tag("VORG"), tag("EBDT"),
    tag("EBLC"), tag("gasp"), tag("hdmx"), tag("kern"), tag("LTSH"), tag("PCLT"), tag("VDMX"), tag("vhea"),
    tag("vmtx"), tag("BASE"), tag("GDEF"), tag("GPOS"), tag("GSUB"), tag("EBSC"), tag("JSTF"), tag("MATH"),
    tag("CBDT"), tag("CBLC"), tag("COLR"), tag("CPAL"), tag("SVG "), tag("sbix"), tag("acnt"), tag("avar"),
    tag("bdat"), tag("bloc"), tag("bsln"), tag("cvar"), tag("fdsc"), tag("feat"), tag("fmtx"), tag("fvar"),
    tag("gvar"), tag("hsty"), tag("just"), tag("lcar"), tag("mort"), tag("morx"), tag("opbd"), tag("prop"),
    tag("trak"), tag("Zapf"), tag("Silf"), tag("Glat"), tag("Gloc"), tag("Feat"), tag("Sill")};
// The value after the last known index, 62. It still fits the low six bits of the entry's first
// byte, whose top two bits hold the transform version, and says that the tag itself follows.
constexpr std::uint8_t kArbitraryTag = 63;
// Transform version 0 of glyf and loca is the glyph transform, 3 their null transform; for every
// other table 0 is the null transform.
constexpr std::uint8_t kNullTransformGlyf = 3 << 6;
constexpr std::size_t kHeaderSize = 48;
// Brotli's best quality costs twice the time for half a percent.
constexpr int kQuality = 10;

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, std::uint16_t(v >> 16));
  put16(out, std::uint16_t(v));
}
// Overwrites four bytes that must already exist, for a value known only after the rest is written.
void put32_at(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
void append(Bytes& out, View bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// UIntBase128: seven bits a byte, most significant first, the high bit on every byte but the last.
void put_base128(Bytes& out, std::uint32_t v) {
  // 300 needs two bytes: 300 >> 7 is 2 and 300 >> 14 is 0, so 0x82 and 0x2C are written. The limit
  // of five covers 32 bits and keeps the shift at 28 or less.
  int bytes = 1;
  while (bytes < 5 && (v >> (7 * bytes)) != 0) ++bytes;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(((v >> (7 * i)) & 0x7F) | (i > 0 ? 0x80 : 0)));
}

// 255UInt16: one byte below 253, two after a marker up to 761, else a marker and the 16 bits.
void put_255u16(Bytes& out, std::uint16_t v) {
  // Examples of the four ranges: 100 is written as 100, 300 as 255 and 47, 600 as 254 and 94, and
  // 1000 as 253, 3 and 232.
  if (v < 253) {
    out.push_back(std::uint8_t(v));
  } else if (v < 506) {
    out.push_back(255);
    out.push_back(std::uint8_t(v - 253));
  } else if (v < 762) {
    out.push_back(254);
    out.push_back(std::uint8_t(v - 506));
  } else {
    out.push_back(253);
    put16(out, v);
  }
}

// The next multiple of four: 5 gives 8, and 8 stays 8. Done in 64 bits so that sums of 32-bit
// lengths cannot wrap.
constexpr std::uint64_t round4(std::uint64_t v) { return (v + 3) & ~std::uint64_t(3); }

// The glyph transform: glyf split into separate streams of contour counts, point counts, point flags,
// coordinate triplets, composite records, bounding boxes and instructions, which compress far better
// than the glyphs themselves; loca is left out and rebuilt by the decoder.
class GlyfTransform {
 public:
  // The transformed glyf table, or none when the glyphs hold something the transform cannot carry
  // (the tables are then stored as they are).
  static std::optional<GlyfTransform> make(View glyf, View loca, View head, View maxp) {
    // Long enough for the fields read below, at offset 50 of head and 4 of maxp; write_woff2 also
    // relies on this length when it changes a byte of head.
    if (head.size() < 54 || maxp.size() < 6) return std::nullopt;
    const std::uint16_t index_format = u16(head, 50);
    const std::uint16_t glyph_count = u16(maxp, 4);
    // loca has one entry more than there are glyphs, so the last glyph has an end too. Its size
    // must match exactly for the offsets to be read without further checks.
    const std::size_t entry = index_format == 0 ? 2 : 4;
    if (index_format > 1 || loca.size() != (std::size_t(glyph_count) + 1) * entry) return std::nullopt;
    // Short offsets reach 128 KiB; the rebuilt glyphs must still fit.
    if (index_format == 0 && glyf.size() > 0x10000) return std::nullopt;

    GlyfTransform t;
    // One bit per glyph, in whole 32-bit words: 33 glyphs take two words, or 8 bytes.
    t.bbox_bitmap_.assign(4 * ((std::size_t(glyph_count) + 31) / 32), 0);
    auto offset = [&](std::size_t i) -> std::size_t {
      // Short entries hold half the offset, long ones the offset itself.
      return index_format == 0 ? std::size_t(u16(loca, i * 2)) * 2 : u32(loca, i * 4);
    };
    for (std::size_t i = 0; i < glyph_count; ++i) {
      const std::size_t start = offset(i);
      const std::size_t end = offset(i + 1);
      // The offsets come from the font, so they must ascend and stay inside glyf before a slice is
      // taken.
      if (start > end || end > glyf.size()) return std::nullopt;
      // A refusal drops the whole object, so add_glyph may leave half-written streams behind
      // without undoing anything.
      if (!t.add_glyph(i, glyf.subspan(start, end - start))) return std::nullopt;
    }

    Bytes& out = t.table_;
    put16(out, 0);
    put16(out, 0);  // no overlap bitmap
    put16(out, glyph_count);
    put16(out, index_format);
    // The order is fixed by the format and serves twice, for the list of sizes and then for the
    // data.
    const std::array<const Bytes*, 7> streams = {&t.contours_,  &t.points_, &t.flags_,       &t.glyphs_,
                                                 &t.composite_, &t.bbox_,   &t.instructions_};
    for (const Bytes* s : streams) {
      // The bitmap has no size field of its own; it is counted with the boxes and written directly
      // before them.
      put32(out, std::uint32_t(s == &t.bbox_ ? t.bbox_bitmap_.size() + s->size() : s->size()));
    }
    for (const Bytes* s : streams) {
      if (s == &t.bbox_) append(out, t.bbox_bitmap_);
      append(out, *s);
    }
    return t;
  }

  const Bytes& table() const { return table_; }
  // What the decoder's glyf can take at most: every point with a flag byte and two words, every glyph
  // padded.
  std::uint64_t rebuilt_size_bound() const { return rebuilt_bound_; }

 private:
  bool add_glyph(std::size_t index, View g) {
    if (g.empty()) {
      put16(contours_, 0);
      return true;
    }
    if (g.size() < 10) return false;
    // The count is signed: positive for a simple glyph, -1 for a composite one. Other negative
    // values are refused.
    const auto contours = static_cast<std::int16_t>(u16(g, 0));
    if (contours == 0) {
      // Nothing to draw; only instructions would be lost.
      if (g.size() >= 12 && u16(g, 10) != 0) return false;
      put16(contours_, 0);
      return true;
    }
    put16(contours_, std::uint16_t(contours));
    if (contours > 0) return add_simple(index, g, std::size_t(contours));
    if (contours == -1) return add_composite(index, g);
    return false;
  }

  bool add_simple(std::size_t index, View g, std::size_t contours) {
    std::size_t at = 10;
    // Covers the contour ends and the instruction length behind them, so both can be read
    // unchecked.
    if (g.size() < at + 2 * contours + 2) return false;
    std::size_t points = 0;
    for (std::size_t c = 0; c < contours; ++c) {
      // The font stores the index of a contour's last point; one more is the running count of
      // points. Ends 3 and 7 give two contours of 4 points. A contour that adds no point is
      // refused.
      const std::size_t end = std::size_t(u16(g, at + 2 * c)) + 1;
      if (end <= points) return false;
      put_255u16(points_, std::uint16_t(end - points));
      points = end;
    }
    at += 2 * contours;
    const std::uint16_t instruction_length = u16(g, at);
    at += 2;
    if (g.size() < at + instruction_length) return false;
    const View instructions = g.subspan(at, instruction_length);
    at += instruction_length;

    std::vector<std::uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points) {
      if (at >= g.size()) return false;
      const std::uint8_t flag = g[at++];
      if (flag & 0x40) return false;  // overlap marks need the optional overlap bitmap
      std::size_t repeat = 1;
      if (flag & 0x08) {
        if (at >= g.size()) return false;
        // The byte counts extra copies, so 3 stands for four equal flags in all.
        repeat += g[at++];
      }
      // A run may not reach past the last point, which keeps the flags at exactly one per point.
      if (flags.size() + repeat > points) return false;
      flags.insert(flags.end(), repeat, flag);
    }
    std::vector<int> xs(points);
    std::vector<int> ys(points);
    // All x values come before all y values. The position is passed by reference, so the second
    // call starts where the first one stopped.
    if (!read_coordinates(g, at, flags, 0x02, 0x10, xs) || !read_coordinates(g, at, flags, 0x04, 0x20, ys))
      return false;

    int x = 0;
    int y = 0;
    std::array<int, 4> box = {0, 0, 0, 0};
    for (std::size_t p = 0; p < points; ++p) {
      // The coordinates are kept absolute for the box and turned back into steps here; the first
      // step starts at the origin.
      write_triplet(flags[p] & 0x01, xs[p] - x, ys[p] - y);
      x = xs[p];
      y = ys[p];
      // The first point sets the box. Growing it from zeros would wrongly take in the origin.
      box = p == 0 ? std::array<int, 4>{x, y, x, y}
                   : std::array<int, 4>{std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                                        std::max(box[3], y)};
    }
    // Written after the glyph's triplets, in the same stream; the instructions themselves go to a
    // separate one.
    put_255u16(glyphs_, instruction_length);
    append(instructions_, instructions);
    // The decoder computes the box from the points; store it only where the glyph says otherwise.
    const std::array<int, 4> stored = {std::int16_t(u16(g, 2)), std::int16_t(u16(g, 4)), std::int16_t(u16(g, 6)),
                                       std::int16_t(u16(g, 8))};
    if (points == 0 || stored != box) store_bbox(index, g);
    // 12 is the 10-byte glyph header and the instruction length. One contour of 4 points without
    // instructions gives 12 + 2 + 20 = 34, padded to 36.
    rebuilt_bound_ += round4(12 + 2 * contours + instruction_length + 5 * points);
    return true;
  }

  // Absolute coordinates from the short/same flag bits of one axis.
  static bool read_coordinates(View g, std::size_t& at, const std::vector<std::uint8_t>& flags, std::uint8_t short_bit,
                               std::uint8_t same_bit, std::vector<int>& out) {
    int value = 0;
    for (std::size_t p = 0; p < flags.size(); ++p) {
      const std::uint8_t flag = flags[p];
      // With the short bit set, one byte holds the distance and the other bit its sign. Without
      // it, the other bit means no change, and its absence a signed 16-bit step.
      if (flag & short_bit) {
        if (at >= g.size()) return false;
        const int delta = g[at++];
        value += (flag & same_bit) ? delta : -delta;
      } else if (!(flag & same_bit)) {
        if (at + 2 > g.size()) return false;
        value += std::int16_t(u16(g, at));
        at += 2;
      }
      out[p] = value;
    }
    return true;
  }

  // One point as a flag byte (its on-curve bit and the shape of the delta) and one to four bytes.
  void write_triplet(bool on_curve, int dx, int dy) {
    // The branches below run from the shortest form to the longest, and the first that fits wins.
    // The flag tells the decoder which form was used, so its ranges must not overlap: 0-9, 10-19,
    // 20-83, 84-119, 120-123 and 124-127, plus 128 for a point off the curve.
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    const int x_sign = dx > 0 ? 1 : 0;
    const int y_sign = dy > 0 ? 2 : 0;
    const int curve = on_curve ? 0 : 0x80;
    if (dx == 0 && ay < 1280) {
      // A step of (0, 300) on the curve gives flag 2 + 1 = 3 and byte 44. A step of (0, 0) also
      // lands here, as flag 0 and byte 0.
      flags_.push_back(std::uint8_t(curve + ((ay >> 8) << 1) + (dy > 0 ? 1 : 0)));
      glyphs_.push_back(std::uint8_t(ay & 0xFF));
    } else if (dy == 0 && ax < 1280) {
      flags_.push_back(std::uint8_t(curve + 10 + ((ax >> 8) << 1) + x_sign));
      glyphs_.push_back(std::uint8_t(ax & 0xFF));
    } else if (ax >= 1 && ax <= 64 && ay >= 1 && ay <= 64) {
      // One less than each distance is stored, as neither is zero here. A step of (20, -5) has 19
      // and 4: flag 20 + 16 + 0 + 1 = 37, and byte 0x34 from the low four bits of each.
      flags_.push_back(std::uint8_t(curve + 20 + ((ax - 1) & 0x30) + (((ay - 1) & 0x30) >> 2) + x_sign + y_sign));
      glyphs_.push_back(std::uint8_t((((ax - 1) & 0x0F) << 4) | ((ay - 1) & 0x0F)));
    } else if (ax >= 1 && ax <= 768 && ay >= 1 && ay <= 768) {
      // A step of (300, 200) has 299 and 199: flag 84 + 12 + 0 + 3 = 99, and bytes 43 and 199.
      flags_.push_back(std::uint8_t(curve + 84 + 12 * ((ax - 1) >> 8) + 4 * ((ay - 1) >> 8) + x_sign + y_sign));
      glyphs_.push_back(std::uint8_t((ax - 1) & 0xFF));
      glyphs_.push_back(std::uint8_t((ay - 1) & 0xFF));
    } else if (ax < 4096 && ay < 4096) {
      flags_.push_back(std::uint8_t(curve + 120 + x_sign + y_sign));
      // Two 12-bit distances share three bytes: 1000 and 2 are 0x3E8 and 0x002, written as 0x3E,
      // 0x80 and 0x02.
      glyphs_.push_back(std::uint8_t(ax >> 4));
      glyphs_.push_back(std::uint8_t(((ax & 0x0F) << 4) | (ay >> 8)));
      glyphs_.push_back(std::uint8_t(ay & 0xFF));
    } else {
      flags_.push_back(std::uint8_t(curve + 124 + x_sign + y_sign));
      put16(glyphs_, std::uint16_t(ax));
      put16(glyphs_, std::uint16_t(ay));
    }
  }

  bool add_composite(std::size_t index, View g) {
    constexpr std::uint16_t kArgsAreWords = 0x0001, kScale = 0x0008, kMoreComponents = 0x0020, kXyScale = 0x0040,
                            kTwoByTwo = 0x0080, kInstructions = 0x0100;
    std::size_t at = 10;
    bool instructions = false;
    // Starts with the bit set so that the first component is read; from then on each component
    // says whether another follows.
    std::uint16_t flags = kMoreComponents;
    while (flags & kMoreComponents) {
      if (at + 4 > g.size()) return false;
      flags = u16(g, at);
      // One component with the bit is enough, so it is remembered across the loop.
      instructions = instructions || (flags & kInstructions);
      // Four bytes hold the flags and the glyph index; the two arguments follow as words or bytes,
      // then a scale of 8, 4, 2 or no bytes.
      at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
      at += (flags & kTwoByTwo) ? 8 : (flags & kXyScale) ? 4 : (flags & kScale) ? 2 : 0;
    }
    // The loop checks only the fixed start of a component, so the end of the last one is checked
    // here.
    if (at > g.size()) return false;
    // The components are copied unchanged, without the 10-byte glyph header.
    append(composite_, g.subspan(10, at - 10));
    // A composite glyph has no points of its own to compute a box from, so its box is stored every
    // time.
    store_bbox(index, g);
    std::uint16_t instruction_length = 0;
    // Without the instruction bit no length is written, not even a zero, as the decoder sees from
    // the same flags that none follows.
    if (instructions) {
      if (at + 2 > g.size()) return false;
      instruction_length = u16(g, at);
      if (at + 2 + instruction_length > g.size()) return false;
      put_255u16(glyphs_, instruction_length);
      append(instructions_, g.subspan(at + 2, instruction_length));
    }
    rebuilt_bound_ += round4(at + 2 + instruction_length);
    return true;
  }

  void store_bbox(std::size_t index, View g) {
    // The highest bit stands for the lowest glyph: glyph 10 sets 0x20 in byte 1. Glyphs arrive in
    // ID order, so the boxes appended follow the order of the set bits.
    bbox_bitmap_[index >> 3] |= std::uint8_t(0x80 >> (index & 7));
    append(bbox_, g.subspan(2, 8));
  }

  Bytes table_;
  Bytes contours_, points_, flags_, glyphs_, composite_, bbox_bitmap_, bbox_, instructions_;
  std::uint64_t rebuilt_bound_ = 0;
};

// Needs no check, since read_directory has refused tables outside the data.
View table_bytes(View data, const sfnt::Table& table) { return data.subspan(table.offset, table.length); }

const sfnt::Table* find(const sfnt::Directory& dir, std::uint32_t wanted) {
  const auto it = std::ranges::find(dir.tables, wanted, &sfnt::Table::tag);
  return it == dir.tables.end() ? nullptr : &*it;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> write_woff2(View data) {
  auto dir = sfnt::read_directory(data);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Decoders rebuild the directory sorted by tag, and glyf must come before loca.
  std::ranges::sort(dir->tables, {}, &sfnt::Table::tag);

  std::optional<GlyfTransform> glyf;
  // Looked up after the sort, which moves the records. The pointers aim into the directory, and
  // the loop below recognizes the tables by these addresses.
  const sfnt::Table* glyf_table = find(*dir, tag("glyf"));
  const sfnt::Table* loca_table = find(*dir, tag("loca"));
  const sfnt::Table* head_table = find(*dir, tag("head"));
  const sfnt::Table* maxp_table = find(*dir, tag("maxp"));
  if (glyf_table && loca_table && head_table && maxp_table) {
    glyf = GlyfTransform::make(table_bytes(data, *glyf_table), table_bytes(data, *loca_table),
                               table_bytes(data, *head_table), table_bytes(data, *maxp_table));
  }

  Bytes stream;
  Bytes directory;
  // The size of the font once decoded: a 12-byte header and 16 bytes per table record, to which
  // the loop adds each table padded to four bytes.
  std::uint64_t sfnt_size = 12 + 16 * std::uint64_t(dir->tables.size());
  for (const sfnt::Table& table : dir->tables) {
    const View bytes = table_bytes(data, table);
    const bool glyf_or_loca = &table == glyf_table || &table == loca_table;
    const auto known = std::ranges::find(kKnownTags, table.tag);
    const auto index = known == kKnownTags.end() ? kArbitraryTag : std::uint8_t(known - kKnownTags.begin());
    // glyf has index 10, so its byte is 10 when transformed and 0xCA when stored unchanged.
    directory.push_back(std::uint8_t(index | (glyf_or_loca && !glyf ? kNullTransformGlyf : 0)));
    if (index == kArbitraryTag) put32(directory, table.tag);
    // This is the table's original length, also for a transformed table, which gives its stream
    // length in a second number.
    put_base128(directory, table.length);

    if (glyf && &table == glyf_table) {
      put_base128(directory, std::uint32_t(glyf->table().size()));
      append(stream, glyf->table());
      // A decoder may encode the rebuilt glyphs less tightly than the input did, so the upper
      // bound is counted, not the original length.
      sfnt_size += glyf->rebuilt_size_bound();
    } else if (glyf && &table == loca_table) {
      // The second length is zero because loca adds nothing to the stream.
      put_base128(directory, 0);
      sfnt_size += round4(table.length);
    } else if (glyf && &table == head_table) {
      // Flag bit 11: the font was transformed losslessly, not kept byte for byte.
      const std::size_t at = stream.size();
      append(stream, bytes);
      // The flags of head are a big-endian word at offset 16, so bit 11 is 0x08 of its first byte.
      // Only the copy in the stream changes.
      stream[at + 16] |= 0x08;
      sfnt_size += round4(table.length);
    } else {
      append(stream, bytes);
      sfnt_size += round4(table.length);
    }
  }
  // The header field for this size has 32 bits.
  if (sfnt_size > UINT32_MAX) return std::unexpected(Error("font too large for WOFF2"));

  Bytes compressed(BrotliEncoderMaxCompressedSize(stream.size()));
  // Goes in as the room available and comes back as the bytes used, to which the buffer is then
  // cut.
  std::size_t compressed_size = compressed.size();
  if (!BrotliEncoderCompress(kQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, stream.size(), stream.data(),
                             &compressed_size, compressed.data()))
    return std::unexpected(Error("Brotli compression failed"));
  compressed.resize(compressed_size);

  Bytes out;
  out.reserve(kHeaderSize + directory.size() + compressed.size() + 3);
  put32(out, sfnt::kWoff2);
  put32(out, dir->flavor);
  put32(out, 0);  // total length, set below
  put16(out, std::uint16_t(dir->tables.size()));
  put16(out, 0);
  put32(out, std::uint32_t(sfnt_size));
  put32(out, std::uint32_t(compressed.size()));
  put16(out, 1);  // version of this file
  put16(out, 0);
  for (int i = 0; i < 5; ++i) put32(out, 0);  // no metadata, no private data
  append(out, directory);
  append(out, compressed);
  // The file is padded to a multiple of four before its length is set, so the length at offset 8
  // includes the padding.
  out.resize(round4(out.size()), 0);
  put32_at(out, 8, std::uint32_t(out.size()));
  return out;
}

}  // namespace font::engine
