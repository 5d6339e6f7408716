#pragma once

// Reading JSON text into a value (nlohmann::json; its objects keep keys in ascending order).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json {

/// Arrays and objects may nest this deep; one more level is an error.
inline constexpr std::size_t MAX_NESTING = 128;

class ReadError {
 public:
  ReadError(std::string message, std::size_t position) : message_(std::move(message)), position_(position) {}
  /// The display text, such as "syntax error while parsing value - unexpected end of input; ...".
  std::string message() const { return message_; }
  /// The byte offset in the text at which reading stopped.
  std::size_t position() const { return position_; }

 private:
  std::string message_;
  std::size_t position_;
};

std::string debug_form(const ReadError& error);

/// Reads one JSON value that makes up the whole text (surrounding whitespace allowed). Never
/// throws.
std::expected<nlohmann::json, ReadError> read(std::string_view text);

}  // namespace json
