#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "styled_text/ansi_error.hpp"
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

  const std::string& text() const noexcept { return text_; }
  const std::vector<StyledSpan>& spans() const noexcept { return spans_; }
  bool empty() const noexcept { return text_.empty(); }
  // The whole view.
  StyledStr as_str() const noexcept { return StyledStr{*this}; }

  // Removes the last character and returns it with the style of the span that held it; the last span
  // shrinks (and goes when empty). An empty string returns nothing.
  std::optional<std::pair<char32_t, TextStyle>> pop_char();

  friend bool operator==(const StyledString&, const StyledString&) = default;

 private:
  friend class StyledStringBuilder;
  friend class StyledStr;

  std::string text_;
  std::vector<StyledSpan> spans_;
};

// The rich-markup form, quoted.
std::string debug_form(const StyledString& string);

}  // namespace styled_text
