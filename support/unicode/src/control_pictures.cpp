#include "unicode/control_pictures.hpp"

#include <array>
#include <cstdint>

#include "unicode/utf8.hpp"

namespace unicode {

namespace {

// Bytes that may begin something to show otherwise: a C0 control, DEL, or the lead byte of C1
// controls in UTF-8 (C2 80 to C2 9F).
constexpr std::array<bool, 256> may_change = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['\t'] = t['\n'] = false;
  t[0x7F] = true;
  t[0xC2] = true;
  return t;
}();

}  // namespace

void append_visible_controls(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!may_change[byte]) continue;
    if (byte == 0xC2) {
      if (i + 1 >= text.size()) continue;
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next < 0x80 || next > 0x9F) continue;
      out.append(text.substr(run, i - run));
      append_utf8(out, U'\uFFFD');
      run = ++i + 1;
      continue;
    }
    out.append(text.substr(run, i - run));
    append_utf8(out, control_picture(byte));
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_visible_controls(out, text);
  return out;
}

}  // namespace unicode
