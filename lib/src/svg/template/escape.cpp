#include "svg/template/escape.hpp"

#include <array>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include <unicode/control_pictures.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendle::svg {
namespace {

// What a byte needs: nothing, a reference, a reference to its control picture, or a look at the
// next two bytes (0xEF may begin U+FFFE or U+FFFF).
enum class Need : std::uint8_t { None, Reference, Picture, Check };

constexpr std::array<Need, 256> needs = [] {
  std::array<Need, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = Need::Picture;
  t['\t'] = t['\n'] = t['\r'] = Need::None;
  for (unsigned char c : std::string_view("&<>\"'`=")) t[c] = Need::Reference;
  t[0xef] = Need::Check;
  return t;
}();

std::string_view reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#x27;";
    case '`': return "&#x60;";
    default: return "&#x3D;";
  }
}

// The first byte from `i` on that may need more than a copy (or the end). Outputs are mostly
// plain text: sixteen bytes are looked at at once where the processor can.
std::size_t next_to_look_at(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  {
    const char* p = text.data();
    const __m128i controls = _mm_set1_epi8(0x1f);
    const __m128i check = _mm_set1_epi8(static_cast<char>(0xef));
    const __m128i refs[7] = {_mm_set1_epi8('&'),  _mm_set1_epi8('<'), _mm_set1_epi8('>'), _mm_set1_epi8('"'),
                             _mm_set1_epi8('\''), _mm_set1_epi8('`'), _mm_set1_epi8('=')};
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // Bytes up to 0x1f (tab, line feed and carriage return among them: the loop passes over those).
      __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, controls), v);
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, check));
      for (const __m128i& r : refs) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, r));
      if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#endif
  while (i < n && needs[static_cast<unsigned char>(text[i])] == Need::None) ++i;
  return i;
}

template <bool Long>
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied
  // A short text is looked at byte by byte.
  const auto next = [&](std::size_t i) { return Long ? next_to_look_at(text, i) : i; };
  for (std::size_t i = next(0); i < text.size(); i = next(i + 1)) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const Need need = needs[byte];
    if (need == Need::None) continue;
    if (need == Need::Check) {
      // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
      if (i + 2 >= text.size() || text[i + 1] != '\xbf' || (text[i + 2] != '\xbe' && text[i + 2] != '\xbf')) continue;
      out.append(text.substr(run, i - run));
      out.append("\xef\xbf\xbd");
      i += 2;
      run = i + 1;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (need == Need::Reference) {
      out.append(reference(text[i]));
    } else {
      // Its control picture as a reference: a picture character of the text itself stays a character,
      // so that the two read back apart.
      fmt::format_to(std::back_inserter(out), "&#x{:X};", static_cast<std::uint32_t>(unicode::control_picture(byte)));
    }
    run = i + 1;
  }
  out.append(text.substr(run));
}

}  // namespace

void append_svg_escaped(std::string& out, std::string_view text) {
  if (text.size() >= 32) {
    append_escaped<true>(out, text);
  } else {
    append_escaped<false>(out, text);
  }
}

}  // namespace quendle::svg
