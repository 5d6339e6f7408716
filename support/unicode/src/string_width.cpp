/*
 * Measures text in terminal columns: a quick count serves text that is ASCII throughout, and other
 * text is decoded strictly, gathered into grapheme clusters and added up cluster by cluster. A
 * cluster is measured only once it is complete, because a later character such as U+FE0F can
 * change the width of its base.
 */
#include "unicode/string_width.hpp"

#include <utf8proc.h>

#include <vector>

#include "unicode/utf8.hpp"

namespace unicode {
namespace {

constexpr char32_t zwj = 0x200d;
constexpr char32_t text_presentation = 0xfe0e;
constexpr char32_t emoji_presentation = 0xfe0f;

bool is_tag(char32_t c) { return c >= 0xe0020 && c <= 0xe007f; }
bool is_emoji_modifier(char32_t c) { return c >= 0x1f3fb && c <= 0x1f3ff; }
bool is_regional_indicator(char32_t c) { return c >= 0x1f1e6 && c <= 0x1f1ff; }
// Hangul vowel and final jamo join the leading consonant's two columns.
bool is_trailing_jamo(char32_t c) { return (c >= 0x1160 && c <= 0x11ff) || (c >= 0xd7b0 && c <= 0xd7ff); }

bool is_pictographic(char32_t c) {
  const auto bound = utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass;
  return bound == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || bound == UTF8PROC_BOUNDCLASS_E_ZWG;
}

// Keycap bases have an emoji form too ("1" U+FE0F U+20E3).
bool has_emoji_form(char32_t c) { return is_pictographic(c) || c == '#' || c == '*' || (c >= '0' && c <= '9'); }

std::size_t char_columns(char32_t c) {
  if (c < 0xa1) return 1;
  if (is_trailing_jamo(c)) return 0;
  const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return w < 0 ? 0 : static_cast<std::size_t>(w);
}

std::size_t cluster_columns(const std::vector<char32_t>& cluster) {
  const char32_t base = cluster[0];
  if (cluster.size() == 1) return char_columns(base);
  // The pair counts as the line feed alone, which matches the ASCII count in string_width.
  if (cluster.size() == 2 && base == '\r' && cluster[1] == '\n') return 1;
  if (is_regional_indicator(base) && is_regional_indicator(cluster[1])) return 2;
  if (has_emoji_form(base)) {
    bool joined = false;
    for (char32_t c : cluster) joined = joined || c == zwj;
    // This has to come before the loop below and the sum: U+231A U+FE0E gives 1 here, while the
    // sum would start from the watch's own two columns.
    if (cluster[1] == text_presentation && !joined) return 1;
    for (char32_t c : cluster) {
      if (c == zwj || c == emoji_presentation || is_emoji_modifier(c) || is_tag(c)) return 2;
    }
  }
  // What remains is added up character by character: "e" with U+0301 gives 1 + 0, and U+1100
  // U+1161 U+11A8 gives 2 + 0 + 0.
  std::size_t sum = 0;
  for (char32_t c : cluster) sum += char_columns(c);
  return sum;
}

}  // namespace

std::size_t string_width(std::string_view text) {
  // ASCII alone: one column a byte, a CR before an LF none.
  std::size_t ascii_width = 0;
  // The first byte from 0x80 on stops the loop, and the partial count is dropped. Empty text
  // returns 0 from here.
  bool ascii = true;
  for (std::size_t i = 0; i < text.size() && ascii; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    ascii = b < 0x80;
    if (!(b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) ++ascii_width;
  }
  if (ascii) return ascii_width;

  std::size_t width = 0;
  std::vector<char32_t> cluster;
  utf8proc_int32_t state = 0;
  for (const CodePoint cp : code_points(text, Utf8Policy::Strict)) {
    if (!cp.well_formed) {
      // A stray byte: one column of its own, and a fresh cluster after it.
      if (!cluster.empty()) width += cluster_columns(cluster);
      cluster.clear();
      width += 1;
      state = 0;
      continue;
    }
    // The state carries over between calls so that regional indicators pair up: four in a row
    // break after the second and give two flags, 4 columns.
    if (!cluster.empty() && utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(cluster.back()),
                                                             static_cast<utf8proc_int32_t>(cp.value), &state)) {
      width += cluster_columns(cluster);
      cluster.clear();
    }
    cluster.push_back(cp.value);
  }
  // No break follows the last cluster, so it is added here.
  if (!cluster.empty()) width += cluster_columns(cluster);
  return width;
}

}  // namespace unicode
