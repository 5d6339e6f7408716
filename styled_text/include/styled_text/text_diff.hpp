#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace styled_text {

// Where a caller's formatting puts a text diff: a width and how it is aligned ("{:>4}" gives 4, right).
struct TextDiffLayout {
  enum class Align { Unspecified, Left, Center, Right };

  std::optional<std::size_t> width = std::nullopt;
  Align align = Align::Unspecified;

  // Every diffed line goes width - 1 blanks in (so that it sits under the width's last column), when the
  // width is right aligned or not aligned at all; otherwise, or without a width, none.
  std::size_t indent() const noexcept {
    if (!width || align == Align::Left || align == Align::Center) return 0;
    return *width == 0 ? 0 : *width - 1;
  }
};

// Two plain texts shown for a person as a coloured line diff: the left one as "left" (its own lines red,
// after "<"), the right one as "right" (green, after ">"), shared lines after a blank; a single line replaced
// by a single line shows its changed characters too. Control characters other than tab and line feed are
// written visibly (unicode::append_visible_controls), never for the terminal to act on. Borrows both texts.
struct TextDiff {
  std::string_view lhs;
  std::string_view rhs;

  void append_to(std::string& out, TextDiffLayout layout = {}) const;

  // Writes the diff to a text sink (see write_ansi for what a sink is).
  template <class Sink>
  auto write(Sink&& sink, TextDiffLayout layout = {}) const -> std::invoke_result_t<Sink&, std::string_view> {
    std::string out;
    append_to(out, layout);
    return sink(std::string_view{out});
  }
};

}  // namespace styled_text

// "{:>4}" and "{:4}" indent every line by three blanks; "{}", "{:<4}" and "{:^4}" not at all. A fill is accepted
// and has no effect.
template <>
struct fmt::formatter<styled_text::TextDiff> {
  styled_text::TextDiffLayout layout;

  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    using Align = styled_text::TextDiffLayout::Align;
    const auto align_of = [](char c) {
      return c == '<' ? Align::Left : c == '^' ? Align::Center : c == '>' ? Align::Right : Align::Unspecified;
    };
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it != end && *it != '}' && it + 1 != end && align_of(*(it + 1)) != Align::Unspecified) ++it;
    if (it != end && align_of(*it) != Align::Unspecified) layout.align = align_of(*it++);
    if (it != end && *it >= '0' && *it <= '9') {
      std::size_t width = 0;
      for (; it != end && *it >= '0' && *it <= '9'; ++it) width = width * 10 + static_cast<std::size_t>(*it - '0');
      layout.width = width;
    }
    if (it != end && *it != '}') throw fmt::format_error("invalid format for TextDiff");
    return it;
  }

  auto format(const styled_text::TextDiff& diff, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    std::string out;
    diff.append_to(out, layout);
    return std::copy(out.begin(), out.end(), ctx.out());
  }
};
