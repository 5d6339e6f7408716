#pragma once
// Texts in messages and help.

#include <string>
#include <string_view>

namespace cli_args::detail {

// The bytes as UTF-8 text: every unit that is not a well-formed character becomes U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace cli_args::detail
