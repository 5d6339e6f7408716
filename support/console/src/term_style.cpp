/*
 * Builds the start sequence from the parameters that are set, joined by semicolons.
 */
#include "console/term_style.hpp"

namespace console {

std::string TermStyle::start() const {
  std::string params;
  auto add = [&params](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (bold) add("1");
  if (underline) add("4");
  if (fg) {
    if (fg->kind == TermColor::Kind::Indexed) {
      add("38;5;" + std::to_string(fg->index));
    } else {
      // Bright colours start at index 8, so 8 is taken off first: 9 gives 82 + 9 = 91, while 1
      // gives 31.
      const int base = fg->index < 8 ? 30 : 90 - 8;
      add(std::to_string(base + fg->index));
    }
  }
  if (params.empty()) return {};
  return "\x1b[" + params + "m";
}

}  // namespace console
