/*
 * Checks the common subsequence search and the line diff against answers reached in other ways: a
 * plain quadratic table for short sequences and the `diff` command for whole texts. Sequences of
 * small numbers are drawn at random, and text_of turns them into lines where text is needed. The
 * generators have fixed seeds and the random rounds stop at the first failing one, so a failure
 * repeats and its output stays short. The tests that compare with `diff` need that command and a
 * writable temporary directory.
 */
#include "styled_text/detail/lcs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff_support.hpp"
#include "styled_text/detail/line_diff.hpp"

using namespace styled_text;
using namespace styled_text::detail;
using styled_text::testing::sides_of;
using styled_text::testing::strip_escapes;

namespace {

using Seq = std::vector<std::uint32_t>;

// Length of a longest common subsequence, by the textbook recurrence over prefixes.
std::size_t lcs_length(const Seq& a, const Seq& b) {
  // Row 0 and column 0 stand for an empty prefix and stay 0. For {1,2,3} and {1,3}, t[1][1] is 1,
  // t[2][1] keeps it, and t[3][2] = t[2][1] + 1 = 2.
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    }
  }
  return t[a.size()][b.size()];
}

// The runs pair equal elements, increase in both sequences and are merged where they touch; returns their
// total length.
std::size_t checked_length(const std::vector<CommonRun>& runs, const Seq& a, const Seq& b) {
  std::size_t total = 0;
  std::size_t a_end = 0;
  std::size_t b_end = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const CommonRun& run = runs[r];
    EXPECT_GT(run.len, 0u);
    EXPECT_TRUE(run.a_start >= a_end && run.b_start >= b_end);
    // The first run is exempt: one that starts at 0 in both sequences equals the initial a_end and
    // b_end without touching an earlier run.
    if (r > 0) {
      EXPECT_FALSE(run.a_start == a_end && run.b_start == b_end) << "touching runs not merged";
    }
    EXPECT_LE(run.a_start + run.len, a.size());
    EXPECT_LE(run.b_start + run.len, b.size());
    // The bounds are tested again because a failed EXPECT_LE does not stop the function, and a run
    // that is too long would read past the end.
    for (std::size_t k = 0; k < run.len && run.a_start + k < a.size() && run.b_start + k < b.size(); ++k) {
      EXPECT_EQ(a[run.a_start + k], b[run.b_start + k]);
    }
    a_end = run.a_start + run.len;
    b_end = run.b_start + run.len;
    total += run.len;
  }
  return total;
}

Seq random_seq(std::mt19937& rng, std::size_t max_len, std::uint32_t letters) {
  Seq s(rng() % (max_len + 1));
  for (auto& x : s) x = rng() % letters;
  return s;
}

// `base` with a few elements inserted, deleted or replaced.
Seq mutated(std::mt19937& rng, Seq s, std::uint32_t letters, int edits) {
  for (int e = 0; e < edits; ++e) {
    const auto kind = rng() % 3;
    // An empty sequence can only take an insertion, since the other two kinds would compute rng()
    // % 0. A replacement may draw the value already there, so `edits` is an upper limit on the
    // changes.
    if (kind == 0 || s.empty()) {
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(rng() % (s.size() + 1)), rng() % letters);
    } else if (kind == 1) {
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(rng() % s.size()));
    } else {
      s[rng() % s.size()] = rng() % letters;
    }
  }
  return s;
}

std::string text_of(const Seq& lines, const std::vector<std::string>& words) {
  std::string text;
  for (const std::uint32_t w : lines) (text += words[w]) += '\n';
  return text;
}

// Lines the left text shares with the right one, by GNU diff's minimal comparison.
std::size_t gnu_common_lines(const std::filesystem::path& dir, const std::string& left, const std::string& right) {
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the command reads them.
  std::ofstream{dir / "left"} << left;
  std::ofstream{dir / "right"} << right;
  const std::string command =
      "diff -d '" + (dir / "left").string() + "' '" + (dir / "right").string() + "' > '" + (dir / "out").string() + "'";
  const int status = std::system(command.c_str());
  // `diff` exits with 0 for equal files and 1 for different ones; a higher status means that it
  // could not compare them.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << command;
  std::ifstream out{dir / "out"};
  std::size_t removed = 0;
  // Lines found only in the left file are printed after "< ". The rest of the left text is shared:
  // five lines with two of them printed this way leave three.
  for (std::string line; std::getline(out, line);) removed += line.starts_with("< ") ? 1 : 0;
  const auto lines = static_cast<std::size_t>(std::count(left.begin(), left.end(), '\n'));
  return lines - removed;
}

// Counts the report's lines that start with a blank once the escapes are gone. The header is read
// first so that it can't be counted.
std::size_t shared_lines_in(const std::string& report) {
  std::istringstream lines{strip_escapes(report)};
  std::size_t shared = 0;
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) shared += line.starts_with(' ') ? 1 : 0;
  return shared;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lcs_test.XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a writable
    // string of its own.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

TEST(Lcs, LengthOverRandomShortSequencesThroughTheTableAndTheLinearSearch) {
  std::mt19937 rng{23};
  for (int round = 0; round < 20000; ++round) {
    const std::uint32_t letters = std::array<std::uint32_t, 5>{1, 2, 3, 4, 26}[rng() % 5];
    const Seq a = random_seq(rng, 14, letters);
    // About a third of the pairs are near copies, which gives long common runs that two unrelated
    // sequences would seldom have.
    const Seq b = rng() % 3 == 0 ? mutated(rng, a, letters, static_cast<int>(rng() % 4)) : random_seq(rng, 14, letters);
    const std::size_t expected = lcs_length(a, b);
    EXPECT_EQ(checked_length(longest_common_subsequence(a, b), a, b), expected);
    EXPECT_EQ(checked_length(longest_common_subsequence(a, b, 0), a, b), expected);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Lcs, LinesSharedAgreeWithGnuDiffAndTheReportKeepsBothTexts) {
  const TempDir dir;
  std::mt19937 rng{5};
  std::vector<std::string> words;
  // Word 0 is empty, so the texts also contain blank lines. The vocabulary below is at most 40,
  // which keeps each number a valid index into the 40 words.
  for (int w = 0; w < 40; ++w) words.push_back(w == 0 ? "" : "line " + std::to_string(w));
  for (int round = 0; round < 150; ++round) {
    const std::uint32_t vocabulary = 2 + rng() % 39;
    const Seq a = random_seq(rng, 120, vocabulary);
    const Seq b =
        rng() % 4 == 0 ? random_seq(rng, 120, vocabulary) : mutated(rng, a, vocabulary, static_cast<int>(rng() % 30));
    const std::string left = text_of(a, words);
    const std::string right = text_of(b, words);
    const std::size_t expected = gnu_common_lines(dir.path(), left, right);
    // The same pair goes through both cell limits, and the count from `diff` must hold for each.
    // Several longest subsequences may exist, so only their number of lines is compared, not which
    // lines were chosen.
    for (const std::size_t limit : {LCS_TABLE_CELL_LIMIT, std::size_t{0}}) {
      std::string report;
      append_line_diff(left, right, report, limit);
      EXPECT_EQ(shared_lines_in(report), expected) << "cell limit " << limit << "\n" << left << "--\n" << right;
      const auto sides = sides_of(report);
      EXPECT_EQ(sides.left, left);
      EXPECT_EQ(sides.right, right);
    }
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Lcs, ReplacedLinesShowTheirSharedCharacters) {
  std::mt19937 rng{11};
  for (int round = 0; round < 2000; ++round) {
    // Two different lines, neither empty (an empty text has no line to pair).
    Seq a = random_seq(rng, 12, 3);
    Seq b = random_seq(rng, 12, 3);
    a.push_back(rng() % 3);
    // Adding a.back() + 1 makes b differ from a in both cases: equal lines get different lengths,
    // and an empty b becomes one character that is not the last one of a. For example, "c" against
    // nothing becomes "c" against "d".
    if (a == b || b.empty()) b.push_back(a.back() + 1);
    std::string left(a.size(), ' ');
    std::string right(b.size(), ' ');
    std::transform(a.begin(), a.end(), left.begin(), [](std::uint32_t c) { return static_cast<char>('a' + c); });
    std::transform(b.begin(), b.end(), right.begin(), [](std::uint32_t c) { return static_cast<char>('a' + c); });
    std::string report;
    append_line_diff(left, right, report);
    // The removed line's characters outside the highlights are the shared ones.
    const std::size_t start = report.find("\x1b[31m<", report.find('\n')) + 6;
    // The line ends at a reset followed by a line feed, so a reset within the line does not cut it
    // short.
    const std::string_view line{report.data() + start, report.find("\x1b[0m\n", start) - start};
    std::size_t shared = 0;
    bool highlighted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b') {
        // An escape that starts with "1;" opens a highlight and any other closes it. The search
        // for "m" finds the end of the escape, because the text itself has only the letters a to
        // c.
        highlighted = line.substr(i).starts_with("\x1b[1;");
        i = line.find('m', i);
        continue;
      }
      shared += highlighted ? 0 : 1;
    }
    EXPECT_EQ(shared, lcs_length(a, b)) << left << " / " << right;
    if (::testing::Test::HasFailure()) break;
  }
}

// Large enough for the table to be set aside: the linear search must find as many shared lines.
TEST(Lcs, LargeTextsTakeTheLinearSearch) {
  const TempDir dir;
  std::mt19937 rng{99};
  std::vector<std::string> words;
  for (int w = 0; w < 3000; ++w) words.push_back("output line " + std::to_string(w % 1000) + (w % 7 == 0 ? "" : " x"));
  Seq a(4500);
  for (auto& x : a) x = rng() % 3000;
  const Seq b = mutated(rng, a, 3000, 120);
  // Stops the test if the limit is ever raised above this size, since the default limit used below
  // would then no longer rule out the table.
  ASSERT_GT(a.size() * b.size(), LCS_TABLE_CELL_LIMIT);
  const std::string left = text_of(a, words);
  const std::string right = text_of(b, words);
  std::string report;
  append_line_diff(left, right, report);
  EXPECT_EQ(shared_lines_in(report), gnu_common_lines(dir.path(), left, right));
  const auto sides = sides_of(report);
  EXPECT_EQ(sides.left, left);
  EXPECT_EQ(sides.right, right);
}
