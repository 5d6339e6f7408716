#pragma once
// The I/O error of capture and of the commands: a kind, a fixed display message and, for errors that
// wrap another error, that error's own causes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <error_chain/error.hpp>

namespace quendle {

enum class IoErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  InvalidInput,
  InvalidData,
  TimedOut,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  NotADirectory,
  IsADirectory,
  StorageFull,
  Other,
};

std::string_view kind_name(IoErrorKind kind);
std::string debug_form(IoErrorKind kind);

// The kind the operating system's error number belongs to.
IoErrorKind kind_from_errno(int err);

class IoError {
 public:
  IoError(IoErrorKind kind, std::string message);
  // Wraps `payload`: the message is the payload's outermost message, the payload's causes stay causes.
  IoError(IoErrorKind kind, const error_chain::Error& payload);

  // "No such file or directory (os error 2)", with the kind of the error number.
  static IoError from_errno(int err);
  static IoError last_os_error();
  // An allocation that failed, as a value: "out of memory" (short enough to need no allocation).
  static IoError out_of_memory() { return IoError(IoErrorKind::OutOfMemory, "out of memory"); }

  IoErrorKind kind() const { return kind_; }
  std::string message() const { return message_; }
  std::optional<int> raw_os_error() const { return os_error_; }
  // The wrapped error's first cause, or null.
  const error_chain::Error* cause() const { return cause_.get(); }

  friend bool operator==(const IoError& a, const IoError& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_ && a.os_error_ == b.os_error_;
  }

 private:
  IoErrorKind kind_;
  std::string message_;
  std::optional<int> os_error_;
  std::shared_ptr<const error_chain::Error> cause_;
};

// `IoError { kind: BrokenPipe, message: "..." }`, with `os_error: N` for operating-system errors.
std::string debug_form(const IoError& error);
error_chain::Error to_error_chain(const IoError& error);

}  // namespace quendle
