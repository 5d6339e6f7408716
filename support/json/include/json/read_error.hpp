#pragma once

// The error of reading JSON text, and the nesting limit of the readers.

#include <cstddef>
#include <string>
#include <utility>

namespace json {

/// Arrays and objects may nest this deep; one more level is an error.
inline constexpr std::size_t MAX_NESTING = 128;

class ReadError {
 public:
  ReadError(std::string message, std::size_t position) : message_(std::move(message)), position_(position) {}
  /// The display text, such as "expected a value at line 1, column 4".
  std::string message() const { return message_; }
  /// The byte offset in the text at which reading stopped.
  std::size_t position() const { return position_; }

 private:
  std::string message_;
  std::size_t position_;
};

std::string debug_form(const ReadError& error);

}  // namespace json
