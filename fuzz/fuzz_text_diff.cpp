// The line diff of two texts (the input cut at its first NUL byte) names every line of both texts in order,
// and the table and the linear-space search find as many shared lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/control_pictures.hpp>

#include "diff_support.hpp"
#include "styled_text/detail/line_diff.hpp"

namespace {

std::size_t shared_lines(const std::string& report) {
  const std::string plain = styled_text::testing::strip_escapes(report);
  std::size_t shared = 0;
  // Every line of the report, the header included, ends with "\n".
  for (std::size_t at = plain.find('\n') + 1; at < plain.size(); at = plain.find('\n', at) + 1) {
    shared += plain[at] == ' ' ? 1 : 0;
  }
  return shared;
}

// The text as the report gives it back: every line ended by "\n", its control characters shown.
std::string as_reported(std::string text) {
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  return unicode::visible_controls(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input{reinterpret_cast<const char*>(data), size};
  // Escapes in the texts would be taken for the report's own.
  std::replace(input.begin(), input.end(), '\x1b', '?');
  const std::size_t cut = std::min(input.find('\0'), input.size());
  const std::string left = input.substr(0, cut);
  const std::string right = cut < input.size() ? input.substr(cut + 1) : std::string{};

  std::size_t shared[2] = {0, 0};
  const std::size_t limits[2] = {styled_text::detail::LCS_TABLE_CELL_LIMIT, 0};
  for (int k = 0; k < 2; ++k) {
    std::string report;
    styled_text::detail::append_line_diff(left, right, report, limits[k]);
    const auto sides = styled_text::testing::sides_of(report);
    if (sides.left != as_reported(left) || sides.right != as_reported(right)) std::abort();
    shared[k] = shared_lines(report);
  }
  if (shared[0] != shared[1]) std::abort();
  return 0;
}
