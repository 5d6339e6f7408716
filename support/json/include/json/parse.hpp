#pragma once

// Reading JSON text (RFC 8259, UTF-8) into the value model. Integers become unsigned or negative
// integers when they fit in 64 bits and doubles otherwise; a number beyond the range of doubles is
// an error, one too small for it is 0. Strings must be well-formed UTF-8 (escapes included: a lone
// surrogate is an error). For a key given twice in an object the last value wins.

#include <expected>
#include <string_view>

#include "json/document.hpp"
#include "json/read_error.hpp"
#include "json/value.hpp"

namespace json {

/// Reads one value that makes up the whole text (whitespace around it allowed) into a value that
/// owns its memory. Arrays and objects nest at most `MAX_NESTING` deep. Never throws.
std::expected<Value, ReadError> parse(std::string_view text);

/// The same into a document.
std::expected<Document, ReadError> parse_document(std::string_view text);

}  // namespace json
