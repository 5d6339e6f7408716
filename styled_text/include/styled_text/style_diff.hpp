#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "styled_text/styled_str.hpp"
#include "styled_text/text_style.hpp"

namespace styled_text {

// One byte range of the left text, trimmed, over which the two texts' styles differ.
struct DiffStyleSpan {
  std::uint64_t start = 0;
  // At least 1.
  std::uint64_t len = 0;
  TextStyle lhs_style;
  TextStyle rhs_style;

  constexpr std::uint64_t end() const noexcept { return start + len; }

  friend constexpr bool operator==(const DiffStyleSpan&, const DiffStyleSpan&) = default;
};

// "DiffStyleSpan { start: 0, len: 3, lhs_style: TextStyle { .. }, rhs_style: TextStyle { .. } }"
std::string debug_form(const DiffStyleSpan& span);

// Where the styles of two texts with the same bytes differ. A difference is not counted on white space at the
// ends of a differing piece when neither style shows there (no background, underline, inverse or strikethrough);
// where one does, only line breaks at the ends are left out. Borrows the left text.
class StyleDiff {
 public:
  // Both texts must have the same length in bytes (callers compare styles only of equal texts); anything else
  // is a programming error and aborts.
  StyleDiff(StyledStr lhs, StyledStr rhs);

  StyledStr lhs() const noexcept { return lhs_; }
  // In text order, not overlapping; neighbouring differences are kept apart.
  const std::vector<DiffStyleSpan>& differing_spans() const noexcept { return differing_spans_; }
  // The styles match: no range differs.
  bool matches() const noexcept { return differing_spans_.empty(); }

  // Every line of the left text, as ANSI, after "= ", or after a red "> " and followed by a red "> " line of
  // markers under the differing ranges ("^", and "!" for every second one of touching ranges). Control
  // characters other than tab and line feed are written visibly (unicode::append_visible_controls).
  void append_annotated(std::string& out) const;
  // A table of the ranges with both styles in words, one row (or several, when the words wrap) per range.
  void append_table(std::string& out) const;

  // Write the reports to a text sink (see write_ansi for what a sink is).
  template <class Sink>
  auto write_annotated(Sink&& sink) const -> std::invoke_result_t<Sink&, std::string_view> {
    std::string out;
    append_annotated(out);
    return sink(std::string_view{out});
  }
  template <class Sink>
  auto write_table(Sink&& sink) const -> std::invoke_result_t<Sink&, std::string_view> {
    std::string out;
    append_table(out);
    return sink(std::string_view{out});
  }

 private:
  StyledStr lhs_;
  std::vector<DiffStyleSpan> differing_spans_;
};

// "StyleDiff { lhs: \"..\" (rich markup), differing_spans: [..] }"
std::string debug_form(const StyleDiff& diff);

}  // namespace styled_text

// "{}" writes the annotated report, "{:#}" the table; neither takes a width.
template <>
struct fmt::formatter<styled_text::StyleDiff> {
  bool table = false;

  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      table = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for StyleDiff");
    return it;
  }

  auto format(const styled_text::StyleDiff& diff, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    std::string out;
    if (table) {
      diff.append_table(out);
    } else {
      diff.append_annotated(out);
    }
    return std::copy(out.begin(), out.end(), ctx.out());
  }
};
