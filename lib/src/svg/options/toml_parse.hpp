#pragma once

// Parsing a TOML document: its syntax errors (an unclosed table, a repeated key, text that is not
// UTF-8) come back as a TomlError at the parser's position, with the text attached.

#include <expected>
#include <string_view>

#include <toml++/toml.h>

#include "quendle/svg/options/toml_error.hpp"

namespace quendle::svg::detail {

std::expected<toml::table, TomlError> parse_toml(std::string_view text);

}  // namespace quendle::svg::detail
