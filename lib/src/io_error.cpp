/*
 * Turns errno values and other failures into one error type with a portable kind, a message and,
 * for system errors, the raw code. System failures go through from_errno, which picks the kind and
 * builds the text; last_os_error feeds it the current errno. The result can be rendered for logs
 * or turned into an error chain that keeps the underlying cause.
 */
#include "quendle/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include <tracing/tracing.hpp>

namespace quendle {

std::string_view kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::ConnectionRefused: return "ConnectionRefused";
    case IoErrorKind::ConnectionReset: return "ConnectionReset";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
    case IoErrorKind::NotADirectory: return "NotADirectory";
    case IoErrorKind::IsADirectory: return "IsADirectory";
    case IoErrorKind::StorageFull: return "StorageFull";
    case IoErrorKind::Other: return "Other";
  }
  return "Other";
}

std::string debug_form(IoErrorKind kind) { return std::string(kind_name(kind)); }

// Several codes can share one kind, and codes without a case, such as EIO, become Other. Callers
// that must tell those apart compare the raw code that from_errno stores.
IoErrorKind kind_from_errno(int err) {
  switch (err) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case ECONNREFUSED: return IoErrorKind::ConnectionRefused;
    case ECONNRESET: return IoErrorKind::ConnectionReset;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EEXIST: return IoErrorKind::AlreadyExists;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a case of its own would be a duplicate
    // label.
    case EAGAIN: return IoErrorKind::WouldBlock;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return IoErrorKind::Unsupported;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ENOSPC: return IoErrorKind::StorageFull;
    default: return IoErrorKind::Other;
  }
}

IoError::IoError(IoErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

// Takes the payload's message as its own and copies only what lies beneath it, so the chain does
// not repeat the top message and nothing refers to the payload afterwards.
IoError::IoError(IoErrorKind kind, const error_chain::Error& payload) : kind_(kind), message_(payload.message()) {
  if (const error_chain::Error* cause = payload.cause()) {
    cause_ = std::make_shared<const error_chain::Error>(*cause);
  }
}

IoError IoError::from_errno(int err) {
  char buffer[256];
  // GNU strerror_r returns the text, which need not be in the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  IoError error(kind_from_errno(err), fmt::format("{} (os error {})", text, err));
  error.os_error_ = err;
  return error;
}

// Call this straight after the failing call, as a library call in between may overwrite errno.
IoError IoError::last_os_error() { return from_errno(errno); }

std::string debug_form(const IoError& error) {
  // Doubled braces print as single ones. On Linux, ENOENT gives `IoError { kind: NotFound,
  // os_error: 2, message: ...`, and an error without a code omits the os_error field.
  std::string out = fmt::format("IoError {{ kind: {}", kind_name(error.kind()));
  if (auto code = error.raw_os_error()) out += fmt::format(", os_error: {}", *code);
  out += fmt::format(", message: {} }}", debug_text::debug_string(error.message()));
  return out;
}

error_chain::Error to_error_chain(const IoError& error) {
  if (const error_chain::Error* cause = error.cause()) return error_chain::Error(error.message(), *cause);
  return error_chain::Error(error.message());
}

}  // namespace quendle
