#include "text.hpp"

namespace cli_args::detail {

namespace {

// The code point of the well-formed character at text[at] and its length, or length 0.
struct Char {
  char32_t value;
  std::size_t length;
};

Char decode(std::string_view text, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  char32_t value = 0;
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
    return {0, 0};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= text.size()) return {0, 0};
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80) return {0, 0};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, need + 1};
}

constexpr bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  for (std::size_t at = 0; at < bytes.size();) {
    const Char c = decode(bytes, at);
    if (c.length == 0) return false;
    at += c.length;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const Char c = decode(bytes, at);
    if (c.length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
    } else {
      out.append(bytes.substr(at, c.length));
      at += c.length;
    }
  }
  return out;
}

std::size_t char_length(std::string_view text, std::size_t at) noexcept {
  const std::size_t n = decode(text, at).length;
  return n == 0 ? 1 : n;
}

std::size_t white_space_length(std::string_view text, std::size_t at) noexcept {
  const Char c = decode(text, at);
  return c.length != 0 && is_white_space(c.value) ? c.length : 0;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t n = white_space_length(text, start);
    if (n == 0) break;
    start += n;
  }
  text.remove_prefix(start);
  // White space ends in at most four bytes; look for the start of the last character each time.
  while (!text.empty()) {
    std::size_t last = text.size() - 1;
    while (last > 0 && text.size() - last < 4 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    const std::size_t n = white_space_length(text, last);
    if (n == 0 || last + n != text.size()) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace cli_args::detail
