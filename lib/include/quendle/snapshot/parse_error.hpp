#pragma once
// The errors of reading an SVG snapshot: what went wrong (ParseError) and where (LocatedParseError).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <error_chain/error.hpp>
#include <fmt/format.h>
#include <integer/parse.hpp>
#include <xml/error.hpp>
#include <xml/range.hpp>

namespace quendle::test {

// Why a `data-exit-status` value is not a signed 32-bit decimal integer (never Zero).
using ExitStatusError = integer::ParseIntError;

// What ended the reading of a snapshot.
class ParseError {
 public:
  enum class Kind : std::uint8_t {
    UnexpectedRoot,
    InvalidContainer,
    InvalidExitStatus,
    UnexpectedEof,
    InvalidHardBreak,
    Xml,
    UnexpectedEscapeChar,
  };

  // The first element is not `svg`; `name` is its name, made valid UTF-8.
  static ParseError unexpected_root(std::string name) { return ParseError(Kind::UnexpectedRoot, std::move(name)); }
  static ParseError invalid_container() { return ParseError(Kind::InvalidContainer, std::monostate{}); }
  static ParseError invalid_exit_status(ExitStatusError e) { return ParseError(Kind::InvalidExitStatus, e); }
  static ParseError unexpected_eof() { return ParseError(Kind::UnexpectedEof, std::monostate{}); }
  static ParseError invalid_hard_break() { return ParseError(Kind::InvalidHardBreak, std::monostate{}); }
  static ParseError xml(xml::Error e) { return ParseError(Kind::Xml, std::move(e)); }
  static ParseError unexpected_escape_char() { return ParseError(Kind::UnexpectedEscapeChar, std::monostate{}); }

  Kind kind() const noexcept { return kind_; }
  // The payloads, or null for the other kinds.
  const std::string* root_name() const noexcept { return std::get_if<std::string>(&payload_); }
  const ExitStatusError* int_error() const noexcept { return std::get_if<ExitStatusError>(&payload_); }
  const xml::Error* xml_error() const noexcept { return std::get_if<xml::Error>(&payload_); }

  // "unexpected root XML tag: <html>; expected <svg>", "invalid transcript container",
  // "invalid exit status: ...", "unexpected EOF", "invalid hard line break", "error parsing XML: ...",
  // "Text contains 0x1b escape char".
  std::string message() const;

  friend bool operator==(const ParseError&, const ParseError&) = default;

 private:
  using Payload = std::variant<std::monostate, std::string, ExitStatusError, xml::Error>;
  ParseError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

// `UnexpectedRoot("html")`, `InvalidContainer`, `InvalidExitStatus(ParseIntError { kind: Empty })`,
// `Xml(Error { .. })`
std::string debug_form(const ParseError& error);
// The message over the cause: the reader's error for Xml, the integer error for InvalidExitStatus.
error_chain::Error to_error_chain(const ParseError& error);

// A ParseError with the byte range of the event at fault.
struct LocatedParseError {
  ParseError inner;
  xml::Range location;

  // "at 0-6: unexpected root XML tag: <html>; expected <svg>"
  std::string message() const;

  friend bool operator==(const LocatedParseError&, const LocatedParseError&) = default;
};

// "LocatedParseError { inner: UnexpectedRoot(\"html\"), location: 0..6 }"
std::string debug_form(const LocatedParseError& error);
// The located message over the inner error's cause.
error_chain::Error to_error_chain(const LocatedParseError& error);

}  // namespace quendle::test

template <>
struct fmt::formatter<quendle::test::ParseError> : fmt::formatter<std::string_view> {
  auto format(const quendle::test::ParseError& e, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
template <>
struct fmt::formatter<quendle::test::LocatedParseError> : fmt::formatter<std::string_view> {
  auto format(const quendle::test::LocatedParseError& e, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
