// TEMPORARY STUB until the error-chain library lands on main.
#pragma once
#include <memory>
#include <string>
#include <utility>
namespace error_chain {
class Error {
 public:
  explicit Error(std::string m) : msg_(std::move(m)) {}
  Error(std::string m, Error cause) : msg_(std::move(m)), cause_(std::make_shared<Error>(std::move(cause))) {}
  Error context(std::string m) && { return Error(std::move(m), std::move(*this)); }
  const std::string& message() const { return msg_; }
  const Error* cause() const { return cause_.get(); }
  template <class T> static Error from(const T& e) { if constexpr (requires { to_error_chain(e); }) return to_error_chain(e); else return Error(e.message()); }
 private:
  std::string msg_;
  std::shared_ptr<Error> cause_;
};
}
