#pragma once

// The one error of the font library: what went wrong, as a fixed-form message, and what caused it
// where that is another failure (such as the font engine that could not be loaded).

#include <memory>
#include <string>
#include <utility>

namespace font {

/// A failure to read, subset or write a font; `message()` tells what was wrong with the data,
/// `cause()` the failure beneath it, if any.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}
  const std::string& message() const noexcept { return message_; }
  /// Null when the failure has no cause of its own.
  const Error* cause() const noexcept { return cause_.get(); }

  friend bool operator==(const Error& a, const Error& b) {
    if (a.message_ != b.message_ || (a.cause_ == nullptr) != (b.cause_ == nullptr)) return false;
    return a.cause_ == nullptr || *a.cause_ == *b.cause_;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

/// `Error("message")`, and `Error("message", cause: Error("…"))` with a cause.
std::string debug_form(const Error& error);

}  // namespace font
