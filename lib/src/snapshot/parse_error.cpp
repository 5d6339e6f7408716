/*
 * Parses signed 32-bit integers and renders the errors of transcript parsing. Each error has a
 * message, a debug form that names its kind, and, for the parse errors, an error chain whose cause
 * is the XML or integer error inside. A LocatedParseError adds the input range to the message and
 * debug form of the ParseError it wraps.
 */
#include "quendle/snapshot/parse_error.hpp"

#include <limits>
#include <optional>

#include <debug_text/debug_struct.hpp>
#include <debug_text/debug_string.hpp>

namespace quendle::test {

std::string ParseIntError::message() const {
  switch (kind_) {
    case Kind::Empty: return "cannot parse integer from empty string";
    case Kind::InvalidDigit: return "invalid digit found in string";
    case Kind::PosOverflow: return "number too large to fit in target type";
    case Kind::NegOverflow: return "number too small to fit in target type";
    case Kind::Zero: return "number would be zero for non-zero type";
  }
  return {};
}

std::string debug_form(const ParseIntError& error) {
  std::string_view kind;
  switch (error.kind()) {
    case ParseIntError::Kind::Empty: kind = "Empty"; break;
    case ParseIntError::Kind::InvalidDigit: kind = "InvalidDigit"; break;
    case ParseIntError::Kind::PosOverflow: kind = "PosOverflow"; break;
    case ParseIntError::Kind::NegOverflow: kind = "NegOverflow"; break;
    case ParseIntError::Kind::Zero: kind = "Zero"; break;
  }
  return debug_text::DebugStruct("ParseIntError").text_field("kind", kind).finish();
}

// Takes an optional sign and decimal digits, with no blanks around them. An empty text is Empty,
// but a sign alone is InvalidDigit.
std::expected<std::int32_t, ParseIntError> parse_i32(std::string_view text) noexcept {
  using Kind = ParseIntError::Kind;
  if (text.empty()) return std::unexpected(ParseIntError(Kind::Empty));
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::unexpected(ParseIntError(Kind::InvalidDigit));
  }
  // Accumulated towards the sign so that the most negative value fits.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected(ParseIntError(Kind::InvalidDigit));
    // Digits are subtracted for a negative number: "-12" goes 0, -1, -12.
    value = value * 10 + (negative ? -(c - '0') : (c - '0'));
    // Checking after every digit keeps the 64-bit sum from overflowing on long input: a step
    // starts within the 32-bit range, so it reaches at most 2147483647 * 10 + 9 = 21474836479. It
    // also means that "99999999999x" is reported as PosOverflow, before the 'x' is seen.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::unexpected(ParseIntError(Kind::PosOverflow));
    if (value < std::numeric_limits<std::int32_t>::min()) return std::unexpected(ParseIntError(Kind::NegOverflow));
  }
  return static_cast<std::int32_t>(value);
}

// The root name and the inner errors are dereferenced unchecked, so an error of those kinds must
// carry its value.
std::string ParseError::message() const {
  switch (kind_) {
    case Kind::UnexpectedRoot: return fmt::format("unexpected root XML tag: <{}>; expected <svg>", *root_name());
    case Kind::InvalidContainer: return "invalid transcript container";
    case Kind::InvalidExitStatus: return "invalid exit status: " + int_error()->message();
    case Kind::UnexpectedEof: return "unexpected EOF";
    case Kind::InvalidHardBreak: return "invalid hard line break";
    case Kind::Xml: return "error parsing XML: " + xml_error()->message();
    case Kind::UnexpectedEscapeChar: return "Text contains 0x1b escape char";
  }
  return {};
}

// Nests the debug form of the inner error, where message() nests its message.
std::string debug_form(const ParseError& error) {
  switch (error.kind()) {
    case ParseError::Kind::UnexpectedRoot: return "UnexpectedRoot(" + debug_text::quoted(*error.root_name()) + ")";
    case ParseError::Kind::InvalidContainer: return "InvalidContainer";
    case ParseError::Kind::InvalidExitStatus: return "InvalidExitStatus(" + debug_form(*error.int_error()) + ")";
    case ParseError::Kind::UnexpectedEof: return "UnexpectedEof";
    case ParseError::Kind::InvalidHardBreak: return "InvalidHardBreak";
    case ParseError::Kind::Xml: return "Xml(" + xml::debug_form(*error.xml_error()) + ")";
    case ParseError::Kind::UnexpectedEscapeChar: return "UnexpectedEscapeChar";
  }
  return {};
}

namespace {

// The message of the error the inner error carries, if any.
std::optional<std::string> cause_message(const ParseError& error) {
  // Kinds that hold neither an XML nor an integer error have no cause.
  if (const auto* e = error.xml_error()) return e->message();
  if (const auto* e = error.int_error()) return e->message();
  return std::nullopt;
}

// The caller supplies the outer message, so plain and located errors share this step. The cause is
// linked as a separate error although the outer message already ends with its text.
error_chain::Error with_cause(std::string message, const ParseError& inner) {
  if (auto cause = cause_message(inner)) return error_chain::Error(std::move(message), error_chain::Error(*cause));
  return error_chain::Error(std::move(message));
}

}  // namespace

error_chain::Error to_error_chain(const ParseError& error) { return with_cause(error.message(), error); }

// An unexpected end at position 120 reads "at 120-120: unexpected EOF".
std::string LocatedParseError::message() const {
  return fmt::format("at {}-{}: {}", location.start, location.end, inner.message());
}

std::string debug_form(const LocatedParseError& error) {
  return debug_text::DebugStruct("LocatedParseError")
      .text_field("inner", debug_form(error.inner))
      .text_field("location", xml::debug_form(error.location))
      .finish();
}

// The chain goes straight from the located message to the XML or integer error; the ParseError
// between them gets no link of its own, as its message is already part of the located one.
error_chain::Error to_error_chain(const LocatedParseError& error) { return with_cause(error.message(), error.inner); }

}  // namespace quendle::test
