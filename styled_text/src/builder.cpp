/*
 * Builds a styled string by appending plain text and recording style changes as spans. Text
 * gathers without a span until set_style closes it with the style in force, so the spans lag
 * behind the text and build must make one last style change before handing over the result.
 */
#include "styled_text/builder.hpp"

#include <fmt/format.h>

#include "styled_text/rich_writer.hpp"

namespace styled_text {

std::string debug_form(const EscapeCharError&) { return "EscapeCharError"; }

std::expected<void, EscapeCharError> StyledStringBuilder::push_text(std::string_view text) {
  // The check precedes the append, so refused text leaves the builder unchanged.
  if (text.find('\x1b') != std::string_view::npos) return std::unexpected{EscapeCharError{}};
  inner_.text_.append(text);
  return {};
}

void StyledStringBuilder::set_style(const TextStyle& style) {
  // The pending text is closed with the old style before the new one replaces it.
  std::vector<StyledSpan>& spans = inner_.spans_;
  const std::uint64_t closed = spans.empty() ? 0 : spans.back().end();
  const std::uint64_t total = inner_.text_.size();
  // With spans ending at 3 and 5 bytes of text, the new span starts at 3 with length 2. Without
  // new text nothing is added, so repeated style changes leave no empty spans.
  if (total != closed) {
    if (!spans.empty() && spans.back().style == current_style_) {
      spans.back().len += total - closed;
    } else {
      spans.push_back(StyledSpan{closed, total - closed, current_style_});
    }
  }
  current_style_ = style;
  if (current_style_.fg && current_style_.fg->kind() == ColorSpec::Kind::Indexed) {
    current_style_.fg = normalize_color(*current_style_.fg);
  }
  if (current_style_.bg && current_style_.bg->kind() == ColorSpec::Kind::Indexed) {
    current_style_.bg = normalize_color(*current_style_.bg);
  }
}

StyledString StyledStringBuilder::build() && {
  set_style(TextStyle{});
  return std::move(inner_);
}

std::string debug_form(const StyledStringBuilder& builder) {
  return fmt::format("StyledStringBuilder {{ inner: {}, current_style: {} }}", to_rich(builder.inner().as_str()),
                     debug_form(builder.current_style()));
}

}  // namespace styled_text
