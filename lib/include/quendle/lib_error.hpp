#pragma once
// The library's error, returned by the building of template data.

#include <string>
#include <variant>

#include <error_chain/error.hpp>

#include "quendle/io_error.hpp"
#include "styled_text/ansi_error.hpp"

namespace quendle {

class LibError {
 public:
  enum class Kind { Ansi, Io, FontEmbedding };

  LibError(styled_text::AnsiError error) : payload_(std::move(error)) {}  // NOLINT: a conversion, as for `?`
  LibError(IoError error) : payload_(std::move(error)) {}                 // NOLINT
  // The font embedder's error: any error value with its causes.
  static LibError font_embedding(error_chain::Error error) { return LibError(std::move(error)); }

  Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
  const styled_text::AnsiError* ansi() const noexcept { return std::get_if<styled_text::AnsiError>(&payload_); }
  const IoError* io() const noexcept { return std::get_if<IoError>(&payload_); }
  const error_chain::Error* font_embedding() const noexcept { return std::get_if<error_chain::Error>(&payload_); }

  // "ANSI escape sequence parsing error: ...", "I/O error: ..." or "font embedding error: ...".
  std::string message() const;

 private:
  explicit LibError(error_chain::Error error) : payload_(std::move(error)) {}
  std::variant<styled_text::AnsiError, IoError, error_chain::Error> payload_;
};

// The variant's name with its payload's debug form: `Ansi(UnfinishedSequence)`, `Io(IoError { .. })`,
// `FontEmbedding("message")`.
std::string debug_form(const LibError& error);
// The message over the payload, which is the first cause.
error_chain::Error to_error_chain(const LibError& error);

}  // namespace quendle
