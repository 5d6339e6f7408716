#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "styled_text/ansi_error.hpp"
#include "styled_text/detail/packed_span.hpp"
#include "styled_text/span_list.hpp"
#include "styled_text/styled_span.hpp"
#include "styled_text/styled_str.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

class StyledStringBuilder;

// Owned styled text: UTF-8 text and the style spans that cover it. Every non-empty one comes from a
// StyledStringBuilder, which keeps these invariants: the spans start at byte 0 and follow each other without
// gaps up to the end of the text; no span is empty; neighbouring spans never carry equal styles; span
// boundaries fall on character boundaries. The default string is empty and has no spans.
class StyledString {
 public:
  StyledString() = default;

  // Parses terminal output: the text each line finally shows, with the colours and effects of its SGR
  // sequences. Fails with the first malformed sequence or invalid UTF-8 met; nothing partial is returned.
  static std::expected<StyledString, AnsiError> from_ansi(std::string_view input);
  // The same for input handed over: the text is written over the input's own bytes and the input's memory
  // is given back as the parse passes it, so that a large input and its parsed form are not both held whole.
  static std::expected<StyledString, AnsiError> from_owned_ansi(std::string&& input);

  const std::string& text() const noexcept { return text_; }
  // The spans as StyledSpan values.
  SpanList spans() const noexcept { return SpanList{spans_, 0, side_styles_.data()}; }
  bool empty() const noexcept { return text_.empty(); }
  // How many spans the string has room for without growing.
  std::size_t span_capacity() const noexcept { return spans_.capacity(); }
  // The whole view.
  StyledStr as_str() const noexcept { return StyledStr{*this}; }

  // Removes the last character and returns it with the style of the span that held it; the last span
  // shrinks (and goes when empty). An empty string returns nothing.
  std::optional<std::pair<char32_t, TextStyle>> pop_char();

  // Equal when the texts and the spans (as values) are.
  friend bool operator==(const StyledString& a, const StyledString& b) noexcept {
    return a.text_ == b.text_ && a.spans() == b.spans();
  }

 private:
  friend class StyledStringBuilder;
  friend class StyledStr;

  std::string text_;
  std::vector<detail::PackedSpan> spans_;
  // The styles that a span's word cannot hold (see style_word), each once; the words index them.
  std::vector<TextStyle> side_styles_;
};

// The rich-markup form, quoted.
std::string debug_form(const StyledString& string);

}  // namespace styled_text
