#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.hpp>

#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"

namespace styled_text::testing {

inline TextStyle fg(ColorSpec color) { return TextStyle{.fg = color}; }
inline TextStyle red() { return fg(ColorSpec::ansi(1)); }
inline TextStyle blue() { return fg(ColorSpec::ansi(4)); }
inline TextStyle bold() { return TextStyle{.effects = EffectFlags::BOLD}; }

// A styled string from (text, style) runs, built the ordinary way.
inline StyledString styled(std::initializer_list<std::pair<std::string_view, TextStyle>> runs) {
  StyledStringBuilder builder;
  for (const auto& [text, style] : runs) {
    builder.set_style(style);
    (void)builder.push_text(text);
  }
  return std::move(builder).build();
}

// The style of every byte of a view, for comparing styled text without caring how it is cut into spans.
inline std::vector<TextStyle> byte_styles(StyledStr view) {
  std::vector<TextStyle> out;
  for (const StyledSpan span : view.spans()) out.insert(out.end(), span.len, span.style);
  return out;
}

// The invariants of every built string: spans from byte 0 without gaps up to the end of the text, none empty,
// no equal neighbours, boundaries on characters, no indexed foreground or background.
inline ::testing::AssertionResult satisfies_invariants(const StyledString& s) {
  std::uint64_t at = 0;
  const auto& spans = s.spans();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const StyledSpan& span = spans[i];
    if (span.start != at) return ::testing::AssertionFailure() << "gap before span " << i;
    if (span.len == 0) return ::testing::AssertionFailure() << "empty span " << i;
    if (i > 0 && span.style == spans[i - 1].style) return ::testing::AssertionFailure() << "equal neighbours " << i;
    if ((span.style.fg && span.style.fg->as_indexed()) || (span.style.bg && span.style.bg->as_indexed())) {
      return ::testing::AssertionFailure() << "indexed colour in span " << i;
    }
    if (span.start < s.text().size() && unicode::is_continuation_byte(s.text()[span.start])) {
      return ::testing::AssertionFailure() << "span " << i << " starts inside a character";
    }
    at = span.end();
  }
  if (at != s.text().size()) return ::testing::AssertionFailure() << "spans end at " << at << " of " << s.text().size();
  return ::testing::AssertionSuccess();
}

}  // namespace styled_text::testing
