#pragma once

// Reading JSON text into a value (nlohmann::json; its objects keep keys in ascending order).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/read_error.hpp"

namespace json {

/// Reads one JSON value that makes up the whole text (surrounding whitespace allowed). Never
/// throws.
std::expected<nlohmann::json, ReadError> read(std::string_view text);

}  // namespace json
