/*
 * Checks bytes for well-formed UTF-8 and describes the first failure. validate_utf8 scans forward
 * and stops at the first bad sequence; the error holds its offset and, unless the input merely
 * ended too early, the length of the invalid part.
 */
#include "styled_text/utf8.hpp"

#include <cstring>

#include <fmt/format.h>

namespace styled_text {

std::string Utf8Error::message() const {
  // An error without a length means input cut inside a character: "a" followed by E2 82 is
  // incomplete from index 1.
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::string debug_form(const Utf8Error& error) {
  return fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", error.valid_up_to,
                     error.error_len ? fmt::format("Some({})", *error.error_len) : std::string{"None"});
}

namespace {

// Continuation bytes have 10 as their top two bits, which is the range 0x80 to 0xBF.
constexpr bool is_cont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace

std::expected<void, Utf8Error> validate_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  const auto fail = [](std::size_t at, std::optional<std::uint8_t> len) { return std::unexpected{Utf8Error{at, len}}; };
  while (i < n) {
    // Plain ASCII dominates terminal output: skip it a word at a time.
    while (i + 16 <= n) {
      std::uint64_t a;
      std::uint64_t b;
      // Copying with memcpy allows a load from any address, aligned or not.
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      // ASCII bytes have a clear top bit, so one test on the combined words covers all 16 bytes,
      // whatever the byte order.
      if (((a | b) & 0x8080808080808080ULL) != 0) break;
      i += 16;
    }
    // Skipping may have used up the input: with n = 16 it leaves i at 16, and p[i] would read past
    // the end.
    if (i >= n) break;
    const unsigned char first = p[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // A well-formed prefix cut by the end of the input is incomplete; anything else is invalid, and the
    // invalid sequence is the part that was still a well-formed prefix.
    const auto next = [&](std::size_t k) -> int { return start + k < n ? p[start + k] : -1; };
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (first >= 0xC2 && first <= 0xDF) {
      const int b1 = next(1);
      if (b1 < 0) return fail(start, std::nullopt);
      if (!is_cont(static_cast<unsigned char>(b1))) return fail(start, 1);
      i += 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      const int b1 = next(1);
      if (b1 < 0) return fail(start, std::nullopt);
      // The second byte has a narrower range after two of the leads: E0 needs at least A0 to rule
      // out overlong forms, and ED allows at most 9F to rule out surrogates. ED A0 80 therefore
      // fails with length 1.
      const bool ok1 = (first == 0xE0 && b1 >= 0xA0 && b1 <= 0xBF) ||
                       (first >= 0xE1 && first <= 0xEC && b1 >= 0x80 && b1 <= 0xBF) ||
                       (first == 0xED && b1 >= 0x80 && b1 <= 0x9F) || (first >= 0xEE && b1 >= 0x80 && b1 <= 0xBF);
      if (!ok1) return fail(start, 1);
      const int b2 = next(2);
      if (b2 < 0) return fail(start, std::nullopt);
      if (!is_cont(static_cast<unsigned char>(b2))) return fail(start, 2);
      i += 3;
    } else if (first >= 0xF0 && first <= 0xF4) {
      const int b1 = next(1);
      if (b1 < 0) return fail(start, std::nullopt);
      // F0 needs at least 90 to rule out overlong forms, and F4 allows at most 8F, which keeps
      // values up to U+10FFFF.
      const bool ok1 = (first == 0xF0 && b1 >= 0x90 && b1 <= 0xBF) ||
                       (first >= 0xF1 && first <= 0xF3 && b1 >= 0x80 && b1 <= 0xBF) ||
                       (first == 0xF4 && b1 >= 0x80 && b1 <= 0x8F);
      if (!ok1) return fail(start, 1);
      const int b2 = next(2);
      if (b2 < 0) return fail(start, std::nullopt);
      // The two bytes before this one were still a valid prefix, so F0 9F 41 reports length 2 and
      // leaves 41 out of the bad part.
      if (!is_cont(static_cast<unsigned char>(b2))) return fail(start, 2);
      const int b3 = next(3);
      if (b3 < 0) return fail(start, std::nullopt);
      if (!is_cont(static_cast<unsigned char>(b3))) return fail(start, 3);
      i += 4;
    } else {
      // What remains cannot start a character: stray continuation bytes, C0, C1 and F5 to FF.
      return fail(start, 1);
    }
  }
  return {};
}

}  // namespace styled_text
