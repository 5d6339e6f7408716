/*
 * Writes a coloured line-by-line comparison of two texts. append_line_diff splits both into lines,
 * numbers them and lets longest_common_subsequence find the common runs; the lines between the
 * runs are the removed and added ones. Where one removed line faces one added line,
 * put_replaced_line repeats the search on their characters and highlights those not shared. Both
 * searches get the same table_cell_limit.
 */
#include "styled_text/detail/line_diff.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/control_pictures.hpp>
#include <unicode/utf8.hpp>

namespace styled_text::detail {

namespace {

constexpr std::string_view HEADER = "\x1b[1mDiff\x1b[0m \x1b[31m< left\x1b[0m / \x1b[32mright >\x1b[0m :\n";
constexpr std::string_view REMOVED_START = "\x1b[31m<";
constexpr std::string_view ADDED_START = "\x1b[32m>";
constexpr std::string_view LINE_END = "\x1b[0m\n";
// Inside a removed or added line, which stays red or green around them.
constexpr std::string_view REMOVED_CHARS_START = "\x1b[1;48;5;52m";
constexpr std::string_view ADDED_CHARS_START = "\x1b[1;48;5;22m";
// Ends only bold (22) and the background (49). A full reset here would also drop the red or green
// for the rest of the line.
constexpr std::string_view CHANGED_CHARS_END = "\x1b[22;49m";

// Each line with its "\n", when it has one; no empty line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    // The line feed stays in the line, so a last line "b" and a line "b\n" count as different.
    // "a\nb" gives "a\n" and "b"; empty text gives no lines.
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A line without its line feed, its control characters shown rather than acted on.
void put_shown(std::string_view line, std::string& out) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  unicode::append_visible_controls(out, line);
}

std::string_view without_line_feed(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

// Equal lines get equal numbers, so that the comparison compares numbers.
void number_lines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                  std::vector<std::uint32_t>& na, std::vector<std::uint32_t>& nb) {
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  numbers.reserve(a.size() + b.size());
  const auto number = [&numbers](std::string_view line) {
    // The size is taken before the insertion, so new lines get 0, 1, 2 and so on, and a known line
    // keeps its first number: "x\ny\nx\n" gives 0, 1, 0. The numbers stay dense, which matters
    // because the search may size a table by the largest one.
    return numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second;
  };
  na.reserve(a.size());
  nb.reserve(b.size());
  // Both sides must go through the same map, or their numbers could not be compared.
  for (const std::string_view line : a) na.push_back(number(line));
  for (const std::string_view line : b) nb.push_back(number(line));
}

// A character of a line: its code point (a byte that is not UTF-8 stands for itself above the code points),
// and its bytes.
struct Char {
  std::uint32_t key;
  std::size_t at;
  std::size_t len;
};

std::vector<Char> chars_of(std::string_view line) {
  std::vector<Char> chars;
  for (const unicode::CodePoint c : unicode::code_points(line, unicode::Utf8Policy::Strict)) {
    // Code points end at 0x10ffff, so a stray byte 0xff gets 0x1100ff and can equal only the same
    // stray byte, never a real character.
    const std::uint32_t key =
        c.well_formed ? static_cast<std::uint32_t>(c.value) : 0x110000u + static_cast<unsigned char>(line[c.offset]);
    chars.push_back(Char{key, c.offset, c.length});
  }
  return chars;
}

// One side of a replaced line: the marker, then its characters, those it does not share highlighted.
void put_changed_line(std::string_view marker_start, std::string_view changed_start, std::string_view line,
                      const std::vector<Char>& chars, const std::vector<bool>& shared, std::string& out) {
  out += marker_start;
  bool in_change = false;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    // True only where a highlighted stretch begins or ends, so neighbouring changed characters
    // share one pair of sequences.
    if (!shared[k] != in_change) {
      in_change = !shared[k];
      out += in_change ? changed_start : CHANGED_CHARS_END;
    }
    unicode::append_visible_controls(out, line.substr(chars[k].at, chars[k].len));
  }
  if (in_change) out += CHANGED_CHARS_END;
  out += LINE_END;
}

void put_replaced_line(std::string_view left, std::string_view right, std::size_t table_cell_limit, std::string& out) {
  const std::vector<Char> a = chars_of(left);
  const std::vector<Char> b = chars_of(right);
  std::vector<std::uint32_t> ka;
  std::vector<std::uint32_t> kb;
  ka.reserve(a.size());
  kb.reserve(b.size());
  for (const Char& c : a) ka.push_back(c.key);
  for (const Char& c : b) kb.push_back(c.key);
  std::vector<bool> shared_a(a.size(), false);
  std::vector<bool> shared_b(b.size(), false);
  // Marks what both sides share. For "cat" and "cart" the runs are "ca" and "t", so nothing is
  // highlighted on the left and only the "r" on the right.
  for (const CommonRun& run : longest_common_subsequence(ka, kb, table_cell_limit)) {
    for (std::size_t k = 0; k < run.len; ++k) {
      shared_a[run.a_start + k] = true;
      shared_b[run.b_start + k] = true;
    }
  }
  put_changed_line(REMOVED_START, REMOVED_CHARS_START, left, a, shared_a, out);
  put_changed_line(ADDED_START, ADDED_CHARS_START, right, b, shared_b, out);
}

}  // namespace

void append_line_diff(std::string_view left, std::string_view right, std::string& out, std::size_t table_cell_limit) {
  const std::vector<std::string_view> a = split_lines(left);
  const std::vector<std::string_view> b = split_lines(right);
  std::vector<std::uint32_t> na;
  std::vector<std::uint32_t> nb;
  number_lines(a, b, na, nb);
  std::vector<CommonRun> runs = longest_common_subsequence(na, nb, table_cell_limit);
  // An empty run at both ends makes the loop below also write the lines after the last common run,
  // or all lines when nothing is common.
  runs.push_back(CommonRun{a.size(), b.size(), 0});

  out += HEADER;
  std::size_t i = 0;
  std::size_t j = 0;
  for (const CommonRun& run : runs) {
    // Runs come in order, and i and j stand at the end of the previous one, so the subtractions
    // cannot wrap. For "x\ny\n" and "x\nz\n" the first run writes " x"; the closing run at (2, 2)
    // then finds one line on each side and pairs "y" with "z".
    if (run.a_start - i == 1 && run.b_start - j == 1) {
      put_replaced_line(without_line_feed(a[i]), without_line_feed(b[j]), table_cell_limit, out);
    } else {
      // Uneven gaps are not paired: all removed lines come first, then all added ones.
      for (; i < run.a_start; ++i) {
        out += REMOVED_START;
        put_shown(a[i], out);
        out += LINE_END;
      }
      for (; j < run.b_start; ++j) {
        out += ADDED_START;
        put_shown(b[j], out);
        out += LINE_END;
      }
    }
    for (std::size_t k = 0; k < run.len; ++k) {
      out += ' ';
      put_shown(a[run.a_start + k], out);
      out += '\n';
    }
    // Sets both positions from the run itself, since the branch for a replaced line does not
    // advance them.
    i = run.a_start + run.len;
    j = run.b_start + run.len;
  }
}

}  // namespace styled_text::detail
