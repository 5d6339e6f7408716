#include "svg/template/escape.hpp"

#include <array>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include <unicode/control_pictures.hpp>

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

}  // namespace

void append_svg_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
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

}  // namespace quendle::svg
