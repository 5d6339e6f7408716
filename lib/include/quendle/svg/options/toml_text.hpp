#pragma once

// The text of a TOML configuration document must be UTF-8 before it is parsed. A caller that reads
// it from a file checks it here first and reports a failure as a failure to read the file, not as
// a fault of the document.

#include <expected>
#include <string_view>

#include <unicode/utf8.hpp>

namespace quendle::svg {

inline std::expected<void, unicode::Utf8Error> validate_toml_text(std::string_view text) noexcept {
  return unicode::validate_utf8(text);
}

}  // namespace quendle::svg
