#pragma once
// UTF-8: the validator with its error, and the decoding of code points with a policy for bytes that are
// not well-formed. Well-formed means strict UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace unicode {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

constexpr bool is_continuation_byte(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }
constexpr bool is_continuation_byte(char byte) noexcept {
  return is_continuation_byte(static_cast<unsigned char>(byte));
}

// Where and how a byte sequence stops being UTF-8.
struct Utf8Error {
  // Index of the first bad byte: everything before it is valid UTF-8.
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence (1 to 3 bytes), or none when the input ends inside a character.
  std::optional<std::uint8_t> error_len;

  // "invalid utf-8 sequence of 1 bytes from index 0" / "incomplete utf-8 byte sequence from index 1"
  std::string message() const;

  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};

// "Utf8Error { valid_up_to: 1, error_len: Some(1) }"
std::string debug_form(const Utf8Error& error);

// The first place where `bytes` are not well-formed. The invalid sequence is the longest prefix of a
// well-formed character that the bytes begin with (at least one byte).
std::expected<void, Utf8Error> validate_utf8(std::string_view bytes) noexcept;

// The bytes as UTF-8 text for display: each lenient unit that is not a well-formed character (see
// Utf8Policy::Lenient) becomes one U+FFFD; valid text comes back unchanged.
std::string to_lossy_utf8(std::string_view bytes);

// What decoding does with bytes that do not start a well-formed character. Either way they give
// U+FFFD and a unit that is not well-formed; the policies differ in how many bytes that unit takes.
enum class Utf8Policy : std::uint8_t {
  // The bad byte alone: the caller sees each byte that is not part of a character (to escape it, say).
  Strict,
  // The bad byte and every continuation byte after it, so that every unit starts on a byte that is not
  // a continuation byte: the positions stay boundaries that text views accept.
  Lenient,
};

// One decoded unit of a text: a character, or bad bytes standing for U+FFFD.
struct CodePoint {
  std::size_t offset = 0;
  std::size_t length = 0;
  char32_t value = 0;
  bool well_formed = true;

  constexpr std::size_t end() const noexcept { return offset + length; }
  friend constexpr bool operator==(const CodePoint&, const CodePoint&) = default;
};

namespace detail {

// The character at text[at], or the longest prefix of one that the bytes there begin with (at least
// one byte) and whether the text ends inside it.
struct Scan {
  char32_t value;
  std::uint8_t length;
  bool well_formed;
  bool truncated;
};

constexpr Scan scan(std::string_view text, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true, false};
  std::uint8_t need = 0;
  char32_t value = 0;
  // The second byte's range excludes the overlong forms, the surrogates and what lies above U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {REPLACEMENT_CHARACTER, 1, false, false};
  }
  for (std::uint8_t k = 1; k <= need; ++k) {
    if (at + k >= text.size()) return {REPLACEMENT_CHARACTER, k, false, true};
    const auto byte = static_cast<unsigned char>(text[at + k]);
    const bool fits = k == 1 ? byte >= low && byte <= high : is_continuation_byte(byte);
    if (!fits) return {REPLACEMENT_CHARACTER, k, false, false};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, static_cast<std::uint8_t>(need + 1), true, false};
}

}  // namespace detail

// The unit that starts at text[at] (at < text.size()).
constexpr CodePoint decode(std::string_view text, std::size_t at, Utf8Policy policy) noexcept {
  const detail::Scan scanned = detail::scan(text, at);
  if (scanned.well_formed) return {at, scanned.length, scanned.value, true};
  std::size_t length = 1;
  if (policy == Utf8Policy::Lenient) {
    while (at + length < text.size() && is_continuation_byte(text[at + length])) ++length;
  }
  return {at, length, REPLACEMENT_CHARACTER, false};
}

// The unit that ends a non-empty text: its last character, or its last byte alone (U+FFFD) when the text
// does not end in a well-formed character, so that taking units off the end never takes a good byte
// with a bad one.
constexpr CodePoint decode_last(std::string_view text) noexcept {
  const std::size_t n = text.size();
  std::size_t start = n - 1;
  while (start > 0 && n - start < 4 && is_continuation_byte(text[start])) --start;
  const CodePoint last = decode(text, start, Utf8Policy::Strict);
  if (last.well_formed && last.end() == n) return last;
  return {n - 1, 1, REPLACEMENT_CHARACTER, false};
}

// The units of a text in order, decoded under one policy:
//   for (const unicode::CodePoint c : unicode::code_points(text, unicode::Utf8Policy::Lenient)) ...
class CodePoints {
 public:
  class iterator {
   public:
    using value_type = CodePoint;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    constexpr CodePoint operator*() const noexcept { return current_; }
    constexpr iterator& operator++() noexcept {
      load(current_.end());
      return *this;
    }
    constexpr iterator operator++(int) noexcept {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend constexpr bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.current_.offset == b.current_.offset;
    }

   private:
    friend class CodePoints;
    constexpr iterator(std::string_view text, std::size_t at, Utf8Policy policy) noexcept
        : text_(text), policy_(policy) {
      load(at);
    }
    constexpr void load(std::size_t at) noexcept {
      current_ = at < text_.size() ? decode(text_, at, policy_) : CodePoint{text_.size(), 0, 0, true};
    }

    std::string_view text_;
    Utf8Policy policy_ = Utf8Policy::Strict;
    CodePoint current_;
  };

  constexpr CodePoints(std::string_view text, Utf8Policy policy) noexcept : text_(text), policy_(policy) {}
  constexpr iterator begin() const noexcept { return iterator(text_, 0, policy_); }
  constexpr iterator end() const noexcept { return iterator(text_, text_.size(), policy_); }

 private:
  std::string_view text_;
  Utf8Policy policy_;
};

constexpr CodePoints code_points(std::string_view text, Utf8Policy policy) noexcept { return {text, policy}; }

// Appends the UTF-8 form of a Unicode scalar value (one that is not a surrogate nor above U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The characters of valid UTF-8 text; in other text every byte that is not a continuation byte counts.
constexpr std::size_t count_code_points(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const char byte : text) count += is_continuation_byte(byte) ? 0 : 1;
  return count;
}

// The length of valid UTF-8 text in UTF-16 code units (characters from U+10000 on take two); in other
// text every byte that is not a continuation byte counts, a four-byte lead byte twice.
constexpr std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if (!is_continuation_byte(b)) count += b >= 0xF0 ? 2 : 1;
  }
  return count;
}

}  // namespace unicode

// fmt shows the error by its message.
template <>
struct fmt::formatter<unicode::Utf8Error> : fmt::formatter<std::string_view> {
  auto format(const unicode::Utf8Error& error, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(error.message(), ctx);
  }
};
