/*
 * Builds reading errors and turns them into text. Error::io keeps the source's code beside its
 * message, message() puts the kind's prefix before the detail, and debug_form prints the fields
 * with kind_name's spelling.
 */
#include "xml/error.hpp"

#include <debug_text/debug_struct.hpp>

namespace xml {

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io: return "Io";
    case ErrorKind::Syntax: return "Syntax";
    case ErrorKind::IllFormed: return "IllFormed";
    case ErrorKind::Attribute: return "Attribute";
    case ErrorKind::Encoding: return "Encoding";
    case ErrorKind::Escape: return "Escape";
    case ErrorKind::Limit: return "Limit";
    case ErrorKind::OutOfMemory: return "OutOfMemory";
  }
  return "?";
}

// The code's message becomes the detail, while the code itself stays available through io_error();
// the constructor alone leaves io_ empty.
Error Error::io(std::error_code code, std::uint64_t position) {
  Error error(ErrorKind::Io, code.message(), position);
  error.io_ = code;
  return error;
}

std::string Error::message() const {
  std::string_view prefix;
  switch (kind_) {
    case ErrorKind::Io: prefix = "I/O error: "; break;
    case ErrorKind::Syntax: prefix = "syntax error: "; break;
    case ErrorKind::IllFormed: prefix = "ill-formed document: "; break;
    case ErrorKind::Attribute: prefix = "attribute error: "; break;
    case ErrorKind::Encoding: prefix = "encoding error: "; break;
    case ErrorKind::Escape: prefix = "escape error: "; break;
    case ErrorKind::Limit: prefix = "limit exceeded: "; break;
    // Returned at once, so neither a colon nor a detail follows.
    case ErrorKind::OutOfMemory: return "out of memory";
  }
  std::string out(prefix);
  out += detail_;
  return out;
}

std::string debug_form(const Error& error) {
  debug_text::DebugStruct out("Error");
  out.text_field("kind", kind_name(error.kind()));
  out.field("detail", error.detail());
  out.field("position", error.position());
  // Present for errors made by Error::io, absent for the rest.
  if (const auto io = error.io_error()) out.field("os_error", io->value());
  return out.finish();
}

}  // namespace xml
