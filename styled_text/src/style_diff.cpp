#include "styled_text/style_diff.hpp"

#include <cstddef>
#include <string_view>

#include <fmt/format.h>
#include <debug_text/debug_struct.hpp>
#include <unicode/control_pictures.hpp>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

#include "precondition.hpp"
#include "styled_text/ansi_writer.hpp"

namespace styled_text {

namespace {

// Resets all attributes at once, so every styled piece has to write its full style start again.
constexpr std::string_view STYLE_END = "\x1b[0m";

bool is_line_break(char32_t c) noexcept { return c == U'\r' || c == U'\n'; }

// Blank text under a background, an underline, an inverse or a strikethrough shows, so only line breaks may go.
bool blanks_show(const TextStyle& style) noexcept {
  constexpr EffectFlags visible = EffectFlags::UNDERLINE | EffectFlags::INVERT | EffectFlags::STRIKETHROUGH;
  return style.bg.has_value() || !(style.effects & visible).is_empty();
}

// The piece without the characters at its ends that `trimmed` accepts: (bytes cut at the front, length left).
template <class Trimmed>
std::pair<std::size_t, std::size_t> trim(std::string_view piece, Trimmed trimmed) noexcept {
  // Both offsets move by whole characters, so the result never cuts one apart. A piece made only
  // of accepted characters ends with front == back and length 0.
  std::size_t front = 0;
  std::size_t back = piece.size();
  while (front < back) {
    const unicode::CodePoint c = unicode::decode(piece, front, unicode::Utf8Policy::Strict);
    if (!trimmed(c.value)) break;
    front += c.length;
  }
  while (back > front) {
    // Decoding only what lies behind `front` keeps the backward scan from counting bytes that the
    // forward scan has already cut.
    const unicode::CodePoint c = unicode::decode_last(piece.substr(front, back - front));
    if (!trimmed(c.value)) break;
    back -= c.length;
  }
  return {front, back - front};
}

void put_style_start(const TextStyle& style, std::string& out) {
  // The sequence is built on the stack, and the returned length says how many bytes of the buffer
  // to append.
  char buffer[detail::MAX_ANSI_STYLE_START];
  out.append(buffer, detail::ansi_style_start(style, buffer));
}

// Text with the style's start before it and its end after it (plain text goes bare), as the ANSI form writes it,
// its control characters shown rather than acted on.
void put_styled(const TextStyle& style, std::string_view text, std::string& out) {
  if (style.is_plain()) {
    unicode::append_visible_controls(out, text);
    return;
  }
  put_style_start(style, out);
  unicode::append_visible_controls(out, text);
  out += STYLE_END;
}

// White on red goes with '^' and black on yellow with '!', so neighbouring ranges differ in colour
// as well as in character.
const TextStyle FIRST_MARKER_STYLE{.fg = ColorSpec::ansi(7), .bg = ColorSpec::ansi(1)};
const TextStyle SECOND_MARKER_STYLE{.fg = ColorSpec::ansi(0), .bg = ColorSpec::ansi(3)};
constexpr std::string_view LINE_PREFIX = "= ";
// Takes two columns on screen, as LINE_PREFIX does, because the colour sequences have no width.
// Text and marks therefore line up.
constexpr std::string_view MARKED_LINE_PREFIX = "\x1b[31m> \x1b[0m";

// Writes the left text's bytes [from, to) with their styles; `span` is the index of the first span that may
// overlap them and is moved on past the spans that end before `to`.
void put_styled_range(StyledStr text, std::uint64_t from, std::uint64_t to, std::size_t& span, std::string& out) {
  const ViewSpans spans = text.spans();
  while (span < spans.size() && spans[span].end() <= from) ++span;
  // A separate index is used because a span that crosses `to` is needed again for the next line;
  // `span` itself skips only those that end at or before `from`. Successive calls must therefore
  // pass rising ranges.
  for (std::size_t k = span; k < spans.size() && spans[k].start < to; ++k) {
    const StyledSpan s = spans[k];
    // The span is clipped to the range: a span 3..9 with from 5 and to 8 gives 5..8. On an empty
    // line a equals b, and the check below avoids writing a style around no text.
    const std::uint64_t a = std::max(s.start, from);
    const std::uint64_t b = std::min(s.end(), to);
    if (a < b) put_styled(s.style, text.text().substr(a, b - a), out);
  }
}

constexpr std::size_t POSITION_WIDTH = 10;
constexpr std::size_t STYLE_WIDTH = 25;

// Terminal columns of a text as put_styled shows it: wide characters take two, combining ones none, a control
// character's picture one.
std::size_t columns(std::string_view text) {
  const std::string shown = unicode::visible_controls(text);
  std::size_t width = 0;
  for (const unicode::CodePoint c : unicode::code_points(shown, unicode::Utf8Policy::Strict)) {
    width += static_cast<std::size_t>(unicode::display_width(c.value));
  }
  return width;
}

// Half of the filling blanks (rounded down) go on the left; a longer text is written whole.
void put_centred(std::string_view text, std::size_t width, std::string& out) {
  const std::size_t n = unicode::count_code_points(text);
  // The comparison comes first because the unsigned subtraction would wrap for a longer text.
  // "Left style" has 10 characters, so a width of 25 leaves 15 blanks: 7 on the left and 8 on the
  // right.
  const std::size_t fill = n < width ? width - n : 0;
  out.append(fill / 2, ' ');
  out += text;
  out.append(fill - fill / 2, ' ');
}

// The style's words packed greedily into lines of at most style_width bytes; "(none)" for the plain style.
std::vector<std::string> style_lines(const TextStyle& style) {
  std::vector<std::string> lines;
  for (const std::string& word : style.rich_tokens()) {
    if (lines.empty()) {
      lines.push_back(word);
    } else if (lines.back().size() + 1 + word.size() <= STYLE_WIDTH) {
      // The 1 in the test counts this blank. "bold italic dim underline" is exactly 25 bytes and
      // stays on one line; a following "strike" starts the next. A word that is too long by itself
      // still gets a line, uncut.
      lines.back() += ' ';
      lines.back() += word;
    } else {
      lines.push_back(word);
    }
  }
  if (lines.empty()) lines.emplace_back("(none)");
  return lines;
}

void put_style_cell(const TextStyle& style, std::string_view line, std::string& out) {
  // The style also wraps the filling blanks, so a background colours the cell over its full width,
  // even on a row without words.
  if (!style.is_plain()) put_style_start(style, out);
  put_centred(line, STYLE_WIDTH, out);
  if (!style.is_plain()) out += STYLE_END;
}

}  // namespace

// Sizes are in bytes. They must match because the offsets of both span lists are compared directly
// and the left text is cut at ends taken from either side.
StyleDiff::StyleDiff(StyledStr lhs, StyledStr rhs) : lhs_{lhs} {
  if (lhs.size() != rhs.size()) detail::precondition_failed("Compared strings must have same length");
  const ViewSpans left = lhs.spans();
  const ViewSpans right = rhs.spans();
  const std::string_view text = lhs.text();
  std::size_t i = 0;
  std::size_t j = 0;
  std::uint64_t at = 0;
  // Each step ends at the nearer of the two span ends, so both styles are constant from `at` to
  // `end`. With left spans ending at 3 and 8 and right ones at 5 and 8, the steps are 0..3, 3..5
  // and 5..8. Ranges are thus stored in rising order without overlap, as append_annotated needs.
  while (i < left.size() && j < right.size()) {
    const StyledSpan l = left[i];
    const StyledSpan r = right[j];
    const std::uint64_t end = std::min(l.end(), r.end());
    if (l.style != r.style && end > at) {
      const std::string_view piece = text.substr(at, end - at);
      // One style that shows blanks is enough to keep them. For "  ab\n" at offset 4, two styles
      // that differ only in foreground give the range 6..8, but a background on either side gives
      // 4..8.
      const auto [front, len] = blanks_show(l.style) || blanks_show(r.style) ? trim(piece, is_line_break)
                                                                             : trim(piece, unicode::is_white_space);
      // A piece of nothing but trimmed characters leaves no range, so a style difference on a lone
      // line feed is not reported.
      if (len > 0) differing_spans_.push_back(DiffStyleSpan{at + front, len, l.style, r.style});
    }
    at = end;
    // When both spans end here, both indices move on, which avoids an empty step.
    if (l.end() == end) ++i;
    if (r.end() == end) ++j;
  }
}

void StyleDiff::append_annotated(std::string& out) const {
  const std::string_view text = lhs_.text();
  const std::vector<DiffStyleSpan>& ranges = differing_spans_;
  // Within a run of touching ranges the markers alternate, so that the ranges stay apart.
  std::vector<bool> second_marker(ranges.size(), false);
  for (std::size_t k = 1; k < ranges.size(); ++k) {
    // Ranges 0..2, 2..5, 5..6 and 8..9 get '^', '!', '^' and '^': the gap before the last one
    // starts the pattern anew.
    if (ranges[k - 1].end() == ranges[k].start) second_marker[k] = !second_marker[k - 1];
  }

  // `current` is the first range not yet marked to its end, and `span` is the cursor of
  // put_styled_range. Both only move forward, which works because the lines are visited in order.
  std::size_t current = 0;
  std::size_t span = 0;
  std::uint64_t line_start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', line_start);
    const std::uint64_t line_end = lf == std::string_view::npos ? text.size() : lf;
    if (current == ranges.size() || ranges[current].start > line_end) {
      out += LINE_PREFIX;
      put_styled_range(lhs_, line_start, line_end, span, out);
      out += '\n';
    } else {
      out += MARKED_LINE_PREFIX;
      put_styled_range(lhs_, line_start, line_end, span, out);
      out += '\n';
      out += MARKED_LINE_PREFIX;
      std::uint64_t column_from = line_start;
      while (current < ranges.size() && ranges[current].start < line_end) {
        const DiffStyleSpan& range = ranges[current];
        const std::uint64_t from = std::max(range.start, line_start);
        const std::uint64_t to = std::min(range.end(), line_end);
        // The gap is measured in terminal columns, not bytes: a wide character before the range
        // takes two blanks, a two-byte "é" only one.
        out.append(columns(text.substr(column_from, from - column_from)), ' ');
        put_style_start(second_marker[current] ? SECOND_MARKER_STYLE : FIRST_MARKER_STYLE, out);
        out.append(columns(text.substr(from, to - from)), second_marker[current] ? '!' : '^');
        out += STYLE_END;
        column_from = to;
        // A range that runs past this line stays current, so the next line marks its remainder
        // from the line's start.
        if (range.end() > line_end) break;
        ++current;
      }
      out += '\n';
    }
    // The test comes after the line is written, so an empty text, or the empty rest after a final
    // line feed, still gives a line with its prefix.
    if (lf == std::string_view::npos) break;
    line_start = lf + 1;
  }
}

void StyleDiff::append_table(std::string& out) const {
  // Bold stays on for both header lines, until the reset after the row of '='.
  out += "\x1b[1m";
  put_centred("Positions", POSITION_WIDTH, out);
  out += ' ';
  put_centred("Left style", STYLE_WIDTH, out);
  out += ' ';
  put_centred("Right style", STYLE_WIDTH, out);
  out += '\n';
  out.append(POSITION_WIDTH, '=');
  out += ' ';
  out.append(STYLE_WIDTH, '=');
  out += ' ';
  out.append(STYLE_WIDTH, '=');
  out += STYLE_END;
  out += '\n';

  for (const DiffStyleSpan& range : differing_spans_) {
    std::vector<std::string> left = style_lines(range.lhs_style);
    std::vector<std::string> right = style_lines(range.rhs_style);
    const std::size_t rows = std::max(left.size(), right.size());
    // Padding the shorter list with empty lines gives every row two cells, which keeps the columns
    // aligned.
    left.resize(rows);
    right.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      if (row == 0) {
        // The width is a minimum: 100000..100005 has 14 characters, is written whole and pushes
        // its row to the right.
        fmt::format_to(std::back_inserter(out), "{:>{}}", fmt::format("{}..{}", range.start, range.end()),
                       POSITION_WIDTH);
      } else {
        out.append(POSITION_WIDTH, ' ');
      }
      out += ' ';
      put_style_cell(range.lhs_style, left[row], out);
      out += ' ';
      put_style_cell(range.rhs_style, right[row], out);
      out += '\n';
    }
  }
}

std::string debug_form(const DiffStyleSpan& span) {
  return debug_text::DebugStruct{"DiffStyleSpan"}
      .field("start", span.start)
      .field("len", span.len)
      .field("lhs_style", span.lhs_style)
      .field("rhs_style", span.rhs_style)
      .finish();
}

std::string debug_form(const StyleDiff& diff) {
  return debug_text::DebugStruct{"StyleDiff"}
      .text_field("lhs", debug_form(diff.lhs()))
      .field("differing_spans", diff.differing_spans())
      .finish();
}

}  // namespace styled_text
