// Every input either fails with an error or gives a string that keeps the builder's invariants, parses the
// same when handed over, and survives being written as ANSI and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/utf8.hpp>

#include "styled_text/ansi_writer.hpp"
#include "styled_text/rich_writer.hpp"
#include "styled_text/styled_string.hpp"

namespace {

// Aborting is what makes the fuzzer keep the input. Since this never returns, callers may
// dereference a result right after checking it.
[[noreturn]] void broken(const char* what, const styled_text::StyledString& s) {
  std::fprintf(stderr, "%s: %s\n", what, styled_text::to_rich(s).c_str());
  std::abort();
}

// Walks the spans with `at` as the expected start of the next one. Lengths 2 and 1 over "abc" move
// it from 0 to 2 to 3, the text's size. An empty text needs no spans.
void check_invariants(const styled_text::StyledString& s) {
  std::uint64_t at = 0;
  const auto& spans = s.spans();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start != at) broken("gap between spans", s);
    if (spans[i].len == 0) broken("empty span", s);
    if (i > 0 && spans[i].style == spans[i - 1].style) broken("equal neighbouring spans", s);
    const auto& style = spans[i].style;
    if ((style.fg && style.fg->as_indexed()) || (style.bg && style.bg->as_indexed()) || style.underline_color) {
      broken("colour the parser must not produce", s);
    }
    // The size test comes first because a faulty span could already end past the text.
    if (at < s.text().size() && unicode::is_continuation_byte(s.text()[at])) {
      broken("span boundary inside a character", s);
    }
    at = spans[i].end();
  }
  if (at != s.text().size()) broken("spans do not cover the text", s);
  if (s.text().find_first_of("\r\x1b") != std::string_view::npos) broken("CR or ESC left in the text", s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input{reinterpret_cast<const char*>(data), size};
  const auto parsed = styled_text::StyledString::from_ansi(input);
  if (!parsed) {
    // A refused input is fine, but only with a message.
    if (parsed.error().message().empty()) std::abort();
    return 0;
  }
  check_invariants(*parsed);
  const auto owned = styled_text::StyledString::from_owned_ansi(std::string{input});
  // `owned` is dereferenced only after it is known to hold a value.
  if (!owned || *owned != *parsed) broken("an owned input parses differently", *parsed);
  // The strings are compared, not the bytes, because different escape sequences can describe the
  // same styled text.
  const auto again = styled_text::StyledString::from_ansi(styled_text::to_ansi(*parsed));
  if (!again) broken("written ANSI does not parse", *parsed);
  if (*again != *parsed) broken("round trip changed the string", *parsed);
  // The debug form must cope with anything the parser accepts.
  (void)styled_text::to_rich(*parsed);
  return 0;
}
