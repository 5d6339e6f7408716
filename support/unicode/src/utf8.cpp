/*
 * Finds the first place where bytes stop being UTF-8, words that error, and writes characters back
 * as bytes. The validator shares its scan with the decoder in the header, so both accept the same
 * characters. The lossy conversion validates first and decodes unit by unit only when that fails.
 */
#include "unicode/utf8.hpp"

#include <cstring>

namespace unicode {

std::string Utf8Error::message() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::string debug_form(const Utf8Error& error) {
  return fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", error.valid_up_to,
                     error.error_len ? fmt::format("Some({})", *error.error_len) : std::string{"None"});
}

std::expected<void, Utf8Error> validate_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII dominates terminal output: skip it a word at a time.
    while (i + 16 <= n) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      // A set high bit marks a byte that is not ASCII. The block is then left unskipped, and the
      // code below advances by one character before a block is tried again.
      if (((a | b) & 0x8080808080808080ULL) != 0) break;
      i += 16;
    }
    // Skipping blocks can land exactly on the end, where p[i] must not be read.
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const detail::Scan scanned = detail::scan(bytes, i);
    if (!scanned.well_formed) {
      if (scanned.truncated) return std::unexpected{Utf8Error{i, std::nullopt}};
      return std::unexpected{Utf8Error{i, scanned.length}};
    }
    i += scanned.length;
  }
  return {};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  // The number of continuation bytes, six bits each. U+20AC has two: the lead is 0xE0 | 0x2 =
  // 0xE2, then come 0x82 and 0xAC.
  const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  constexpr unsigned char lead_marks[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(lead_marks[tail] | (c >> (6 * tail)));
  for (int i = tail - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
}

std::string to_lossy_utf8(std::string_view bytes) {
  if (validate_utf8(bytes)) return std::string(bytes);
  std::string out;
  // U+FFFD takes three bytes, so replacing a single bad byte adds two; the spare 8 cover four of
  // these.
  out.reserve(bytes.size() + 8);
  for (const CodePoint c : code_points(bytes, Utf8Policy::Lenient)) {
    if (c.well_formed) {
      out.append(bytes.substr(c.offset, c.length));
    } else {
      append_utf8(out, REPLACEMENT_CHARACTER);
    }
  }
  return out;
}

}  // namespace unicode
