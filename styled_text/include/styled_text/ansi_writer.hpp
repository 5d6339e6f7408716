#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "styled_text/styled_str.hpp"
#include "styled_text/styled_string.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

namespace detail {

// Longest style start: eight effects and three "\x1b[38;2;255;255;255m" colours.
inline constexpr std::size_t MAX_ANSI_STYLE_START = 8 * 4 + 3 * 19;

// Writes the SGR sequences that start `style` into `out` (at least MAX_ANSI_STYLE_START bytes); returns the
// number of bytes written.
std::size_t ansi_style_start(const TextStyle& style, char* out) noexcept;

// Calls `emit` with each piece of the ANSI form until it returns false.
template <class Emit>
void for_each_ansi_piece(StyledStr view, Emit&& emit) {
  char start[MAX_ANSI_STYLE_START];
  const std::string_view text = view.text();
  for (const StyledSpan span : view.spans()) {
    const std::string_view piece = text.substr(span.start, span.len);
    if (span.style.is_plain()) {
      if (!emit(piece)) return;
      continue;
    }
    const std::size_t n = ansi_style_start(span.style, start);
    if (!emit(std::string_view{start, n}) || !emit(piece) || !emit(std::string_view{"\x1b[0m"})) return;
  }
}

template <class Sink>
using sink_result_t = std::invoke_result_t<Sink&, std::string_view>;

}  // namespace detail

// Writes the ANSI form of a view to a text sink: per span its SGR start, its text and "\x1b[0m" (plain spans
// as bare text). A sink is callable with std::string_view and returns void (cannot fail) or a
// std::expected<void, E>; the first failure stops the writing and is returned unchanged.
template <class Sink>
auto write_ansi(StyledStr view, Sink&& sink) -> detail::sink_result_t<Sink> {
  using R = detail::sink_result_t<Sink>;
  if constexpr (std::is_void_v<R>) {
    detail::for_each_ansi_piece(view, [&](std::string_view piece) {
      sink(piece);
      return true;
    });
  } else {
    R result{};
    detail::for_each_ansi_piece(view, [&](std::string_view piece) {
      result = sink(piece);
      return static_cast<bool>(result);
    });
    return result;
  }
}

// Appends the ANSI form to `out`.
void append_ansi(StyledStr view, std::string& out);
std::string to_ansi(StyledStr view);
// The ANSI form for a person at a terminal: as append_ansi, with the control characters of the text other than
// tab and line feed written visibly (unicode::append_visible_controls), so that the terminal shows them instead
// of acting on them.
void append_ansi_visible(StyledStr view, std::string& out);

}  // namespace styled_text

// The display form of styled text is its ANSI form.
template <>
struct fmt::formatter<styled_text::StyledStr> : fmt::formatter<std::string_view> {
  auto format(const styled_text::StyledStr& view, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(styled_text::to_ansi(view), ctx);
  }
};

template <>
struct fmt::formatter<styled_text::StyledString> : fmt::formatter<styled_text::StyledStr> {
  auto format(const styled_text::StyledString& string, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<styled_text::StyledStr>::format(string.as_str(), ctx);
  }
};
