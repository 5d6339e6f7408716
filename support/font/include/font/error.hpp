#pragma once

// The one error of the font library: what went wrong, as a fixed-form message.

#include <string>
#include <utility>

namespace font {

/// A failure to read, subset or write a font; `message()` tells what was wrong with the data.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
};

/// `Error("message")`.
std::string debug_form(const Error& error);

}  // namespace font
