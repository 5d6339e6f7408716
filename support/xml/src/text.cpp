/*
 * Validates bytes as UTF-8 and turns the name inside an XML reference into the characters it
 * stands for. A call to resolve_reference first validates the name, then sends names starting with
 * `#` to the numeric parser and looks the others up among five fixed names. Malformed input comes
 * back as an Error carrying an absolute input position, so callers pass in where their bytes
 * begin. No state is kept between calls.
 */
#include "xml/text.hpp"

#include <fmt/format.h>

#include <unicode/utf8.hpp>

namespace xml {

std::expected<std::string_view, Error> decode_utf8(std::string_view bytes, std::uint64_t position) {
  const auto valid = unicode::validate_utf8(bytes);
  if (valid) return bytes;
  // valid_up_to counts from the start of `bytes`; adding `position` turns it into an offset in the
  // whole input.
  const std::uint64_t at = position + valid.error().valid_up_to;
  return std::unexpected(Error(ErrorKind::Encoding, fmt::format("invalid UTF-8 sequence at byte {}", at), at));
}

std::optional<std::string_view> predefined_entity(std::string_view name) noexcept {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  return std::nullopt;
}

std::expected<char32_t, Error> resolve_char_ref(std::string_view name, const Range& range) {
  const auto bad = [&]() {
    return std::unexpected(
        Error(ErrorKind::Escape, fmt::format("invalid character reference `&{};`", name), range.start));
  };
  if (!name.starts_with('#')) return bad();
  std::string_view digits = name.substr(1);
  unsigned base = 10;
  if (digits.starts_with('x')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return bad();
  std::uint32_t value = 0;
  for (const char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return bad();
    // Leading zeros may be many; only the value must stay within 32 bits.
    if (value > (0xFFFFFFFFu - d) / base) return bad();
    // This cannot wrap: in base 16 with d = 0, the check above lets through values up to
    // 0x0FFFFFFF.
    value = value * base + d;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return bad();
  return static_cast<char32_t>(value);
}

std::expected<std::string, Error> resolve_reference(std::string_view name, const Range& range) {
  // The name starts one byte after range.start, past the `&`. Validating first keeps broken bytes
  // out of the messages below, which quote the name.
  const auto decoded = decode_utf8(name, range.start + 1);
  if (!decoded) return std::unexpected(decoded.error());
  if (name.starts_with('#')) {
    const auto c = resolve_char_ref(name, range);
    if (!c) return std::unexpected(c.error());
    std::string out;
    append_utf8(out, *c);
    return out;
  }
  if (const auto text = predefined_entity(name)) return std::string(*text);
  return std::unexpected(Error(ErrorKind::Escape,
                               fmt::format("unrecognised entity `&{};` at {}-{}", name, range.start, range.end),
                               range.start));
}

void append_utf8(std::string& out, char32_t c) { unicode::append_utf8(out, c); }

}  // namespace xml
