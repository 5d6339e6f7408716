#pragma once

#include <string>
#include <string_view>

namespace styled_text::testing {

// The text without its SGR and other CSI sequences.
inline std::string strip_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Both texts as a line diff report shows them (escapes stripped, header dropped): the left one from the
// shared and "<" lines, the right one from the shared and ">" lines, each line ended by "\n".
struct Sides {
  std::string left;
  std::string right;
};

inline Sides sides_of(std::string_view report) {
  const std::string plain = strip_escapes(report);
  Sides sides;
  std::size_t at = plain.find('\n') + 1;
  while (at < plain.size()) {
    const std::size_t lf = plain.find('\n', at);
    const std::string_view line = std::string_view{plain}.substr(at, lf - at);
    const std::string_view text = line.substr(1);
    if (line[0] != '>') (sides.left += text) += '\n';
    if (line[0] != '<') (sides.right += text) += '\n';
    at = lf + 1;
  }
  return sides;
}

}  // namespace styled_text::testing
