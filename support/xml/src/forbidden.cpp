#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scan.hpp"

namespace xml::detail {
namespace {

unsigned char byte_at(const char* data, std::size_t i) noexcept { return static_cast<unsigned char>(data[i]); }

// What the byte EF at `at` begins, with the data ending at `n`: U+FFFE or U+FFFF (forbidden), another
// character, or one the end cuts off.
enum class Lead { Forbidden, Allowed, Undecided };
Lead lead_at(const char* data, std::size_t at, std::size_t n) noexcept {
  if (at + 1 == n) return Lead::Undecided;
  if (byte_at(data, at + 1) != 0xBF) return Lead::Allowed;
  if (at + 2 == n) return Lead::Undecided;
  return (byte_at(data, at + 2) & 0xFE) == 0xBE ? Lead::Forbidden : Lead::Allowed;
}

// A candidate of the wide steps: a forbidden control, or EF BF, which begins U+FFC0 to U+FFFF (rare),
// of which U+FFFE and U+FFFF are forbidden. The SSE2 steps keep two bytes in hand past each candidate.
bool forbidden_at(const char* data, std::size_t at) noexcept {
  return byte_at(data, at) != 0xEF || (byte_at(data, at + 2) & 0xFE) == 0xBE;
}

#if defined(__x86_64__)
// Candidates by table: each byte's low and high half look up a class, and a byte is a candidate when
// both agree. Classes: 1 a C0 control other than tab, line feed and carriage return (high half 0);
// 2 any C0 control (high half 1); 4 the byte EF, which begins U+F000 to U+FFFF.
__attribute__((target("avx2"))) inline std::uint32_t candidates_avx2(const char* at) noexcept {
  const __m256i by_low = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7,  //
                                          3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7);
  const __m256i by_high = _mm256_setr_epi8(1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0,  //
                                           1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0);
  const __m256i low_half = _mm256_set1_epi8(0x0F);
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i low = _mm256_shuffle_epi8(by_low, _mm256_and_si256(b, low_half));
  const __m256i high = _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(b, 4), low_half));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}
#endif

}  // namespace

ForbiddenScan find_forbidden_bytes(const char* data, std::size_t from, std::size_t n) noexcept {
  for (; from < n; ++from) {
    const unsigned char c = byte_at(data, from);
    if (c < 0x20) {
      if (c != '\t' && c != '\n' && c != '\r') return {from, true};
    } else if (c == 0xEF) {
      switch (lead_at(data, from, n)) {
        case Lead::Forbidden: return {from, true};
        case Lead::Undecided: return {from, false};
        case Lead::Allowed: break;
      }
    }
  }
  return {n, false};
}

#if defined(__x86_64__)
ForbiddenScan find_forbidden_sse2(const char* data, std::size_t from, std::size_t n) noexcept {
  const auto candidates = [](const char* at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
    const __m128i allowed =
        _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')),
                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))));
    const __m128i special = _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xEF))),
                                          _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(0xBF))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(allowed, control), special)));
  };
  while (from + 18 <= n) {
    const unsigned mask = candidates(data + from);
    if (mask == 0) {
      from += 16;
      continue;
    }
    const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(mask));
    if (forbidden_at(data, at)) return {at, true};
    from = at + 1;
  }
  return find_forbidden_bytes(data, from, n);
}

__attribute__((target("avx2"))) ForbiddenScan find_forbidden_avx2(const char* data, std::size_t from,
                                                                  std::size_t n) noexcept {
  while (from + 64 <= n) {
    const std::uint64_t mask = candidates_avx2(data + from) | std::uint64_t{candidates_avx2(data + from + 32)} << 32;
    if (mask == 0) {
      from += 64;
      continue;
    }
    const std::size_t at = from + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (byte_at(data, at) != 0xEF) return {at, true};
    switch (lead_at(data, at, n)) {
      case Lead::Forbidden: return {at, true};
      case Lead::Undecided: return {at, false};
      case Lead::Allowed: break;
    }
    from = at + 1;
  }
  return find_forbidden_sse2(data, from, n);
}

bool has_avx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

namespace {

using Finder = ForbiddenScan (*)(const char*, std::size_t, std::size_t) noexcept;

Finder choose() noexcept {
#if defined(__x86_64__)
  return has_avx2() ? find_forbidden_avx2 : find_forbidden_sse2;
#else
  return find_forbidden_bytes;
#endif
}

}  // namespace

ForbiddenScan find_forbidden(const char* data, std::size_t from, std::size_t n) noexcept {
  static const Finder finder = choose();
  return finder(data, from, n);
}

}  // namespace xml::detail
