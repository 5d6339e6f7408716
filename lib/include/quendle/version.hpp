#pragma once

#include <string_view>

namespace quendle {

/// The version of the library and of `quendle-cli`.
std::string_view version();

}  // namespace quendle
