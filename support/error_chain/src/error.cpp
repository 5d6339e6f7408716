#include "error_chain/error.hpp"

namespace error_chain {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_unique<Error>(std::move(cause))) {}

// Copies the chain link by link so a very long chain cannot exhaust the stack.
Error::Error(const Error& other) : message_(other.message_) {
  std::unique_ptr<Error>* slot = &cause_;
  for (const Error* from = other.cause(); from != nullptr; from = from->cause()) {
    *slot = std::make_unique<Error>(from->message_);
    slot = &(*slot)->cause_;
  }
}

Error& Error::operator=(const Error& other) {
  if (this != &other) {
    Error copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Unlinks the chain iteratively so a very long chain cannot exhaust the stack.
Error::~Error() {
  std::unique_ptr<Error> next = std::move(cause_);
  while (next) {
    next = std::move(next->cause_);
  }
}

Error Error::context(std::string message) && { return Error(std::move(message), std::move(*this)); }

Error Error::context(std::string message) const& { return Error(std::move(message), Error(*this)); }

std::size_t Error::cause_count() const noexcept {
  std::size_t n = 0;
  for (const Error* e = cause(); e != nullptr; e = e->cause()) {
    ++n;
  }
  return n;
}

namespace {

// Continuation lines of a multi-line message line up under its first line.
void append_indented(std::string& out, std::string_view prefix, std::string_view message) {
  out += prefix;
  const std::string pad(prefix.size(), ' ');
  std::size_t pos = 0;
  while (true) {
    const auto nl = message.find('\n', pos);
    out += message.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (nl == std::string_view::npos) {
      break;
    }
    out += '\n';
    pos = nl + 1;
    if (pos < message.size()) {
      out += pad;
    }
  }
}

}  // namespace

std::string Error::report() const {
  std::string out = message_;
  const std::size_t count = cause_count();
  if (count == 0) {
    return out;
  }
  out += "\n\nCaused by:";
  std::size_t index = 0;
  for (const Error& cause : causes()) {
    out += '\n';
    const std::string prefix = count == 1 ? std::string("    ") : "    " + std::to_string(index) + ": ";
    append_indented(out, prefix, cause.message());
    ++index;
  }
  return out;
}

}  // namespace error_chain
