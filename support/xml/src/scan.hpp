#pragma once
// Byte classes and searches shared by the reader and the attribute parser.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml::detail {

// XML white space: space, tab, line feed, carriage return.
constexpr bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index of the first byte in data[from, n) equal to one of Cs, or n. Markup puts the next
// delimiter a few dozen bytes away, so this looks at 16 bytes a step where it can, with no call.
template <char... Cs>
inline std::size_t find_first_of(const char* data, std::size_t from, std::size_t n) noexcept {
#if defined(__SSE2__)
  while (from + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i hits = (_mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)) | ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
#endif
  for (; from < n; ++from) {
    const char c = data[from];
    if (((c == Cs) || ...)) return from;
  }
  return n;
}

// Where a character that XML forbids begins: a C0 control other than tab, line feed and carriage
// return, or U+FFFE or U+FFFF (EF BF BE, EF BF BF); the UTF-8 itself is not checked here.
struct ForbiddenScan {
  std::size_t at;  // the character found, else where the bytes could not be decided yet, else n
  bool found;
};

// Looks at data[from, n). A character whose bytes the end cuts off is left undecided: the scan stops
// at its first byte, to be looked at again once more bytes are there. Every byte read passes here, so
// it takes 32 bytes a step where the processor can.
ForbiddenScan find_forbidden(const char* data, std::size_t from, std::size_t n) noexcept;

// The ways of that search, each giving the same answer: byte by byte, and on x86-64 16 bytes a step
// (SSE2) and 64 (AVX2, for processors that have it).
ForbiddenScan find_forbidden_bytes(const char* data, std::size_t from, std::size_t n) noexcept;
#if defined(__x86_64__)
ForbiddenScan find_forbidden_sse2(const char* data, std::size_t from, std::size_t n) noexcept;
ForbiddenScan find_forbidden_avx2(const char* data, std::size_t from, std::size_t n) noexcept;
bool has_avx2() noexcept;
#endif

}  // namespace xml::detail
