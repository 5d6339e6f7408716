/*
 * Builds a styled string from text and style changes. inner_ holds the text and the closed spans,
 * while current_style_ applies to the text pushed since the last of them. Changing the style
 * closes that text into a span, and build does so a last time before it gives inner_ away.
 */
#include "styled_text/builder.hpp"

#include <fmt/format.h>

#include "styled_text/rich_writer.hpp"

namespace styled_text {

std::string debug_form(const EscapeCharError&) { return "EscapeCharError"; }

// Text with an escape character is refused whole: the check comes before the append, so a failed
// call leaves the builder as it was.
std::expected<void, EscapeCharError> StyledStringBuilder::push_text(std::string_view text) {
  if (text.find('\x1b') != std::string_view::npos) return std::unexpected{EscapeCharError{}};
  inner_.text_.append(text);
  return {};
}

void StyledStringBuilder::set_style(const TextStyle& style) { set_style_at(style, inner_.text_.size()); }

void StyledStringBuilder::set_style_at(const TextStyle& style, std::uint64_t text_end) {
  // The pending text is closed with the old style before the new one replaces it. Styles of one string have
  // one word each, so equal words are equal styles.
  std::vector<detail::PackedSpan>& spans = inner_.spans_;
  const std::uint64_t closed = spans.empty() ? 0 : spans.back().end;
  const std::uint64_t total = text_end;
  // With no pending text no span is made, so a style that is replaced before any text arrives
  // leaves no trace and no span is empty.
  if (total != closed) {
    const std::uint64_t word = word_of(current_style_);
    if (!spans.empty() && spans.back().style == word) {
      // A span stores only its end and begins where the one before it ends, so moving the end is
      // enough to join: 0..5 becomes 0..8 when three more bytes have the same style.
      spans.back().end = total;
    } else {
      spans.push_back(detail::PackedSpan{total, word});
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

std::uint64_t StyledStringBuilder::side_word(const TextStyle& style) {
  namespace word = detail::style_word;
  const detail::SideStyleKey key{
      .colors = word::pack_color(style.fg) | word::pack_color(style.bg) << word::BG_SHIFT,
      .rest = word::pack_color(style.underline_color) | std::uint64_t{style.effects.bits()} << word::BG_SHIFT};
  // The size before the push is the index the new style will have. A known key keeps its earlier
  // index and nothing is pushed, which keeps the index map and side_styles_ in step.
  const auto [at, added] = side_index_.try_emplace(key, inner_.side_styles_.size());
  if (added) inner_.side_styles_.push_back(style);
  return word::side(at->second);
}

StyledString StyledStringBuilder::build() && {
  // Closes the pending text; without it the text after the last style change would have no span.
  set_style(TextStyle{});
  return std::move(inner_);
}

std::string debug_form(const StyledStringBuilder& builder) {
  return fmt::format("StyledStringBuilder {{ inner: {}, current_style: {} }}", to_rich(builder.inner().as_str()),
                     debug_form(builder.current_style()));
}

}  // namespace styled_text
