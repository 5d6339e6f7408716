#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace styled_text {

// A text whose every line is put `indent` blanks in, as the text diff compares it. Borrows the text.
struct IndentedText {
  std::string_view text;
  std::size_t indent = 0;

  // With indent 0 the text unchanged. Otherwise each line (its "\n" and a "\r" right before it dropped, no
  // empty line after a final "\n") as the blanks, the line and "\n": 'a\r\n\nb' with 2 reads '  a\n  \n  b\n'.
  void append_to(std::string& out) const;
  std::string to_string() const;
};

}  // namespace styled_text
